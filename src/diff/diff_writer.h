// Writes velm-diff's output: the summary of the rewrites, then the unified diff.
#pragma once

#include "diff/hunks.h"
#include "diff/line_table.h"
#include "io/run_counters.h"
#include "rules/rule_tables.h"

#include <cstdio>
#include <span>
#include <string_view>

// Writes one line per kind of rewrite that occurred in `plan` (its count and the bytes it saved,
// in the order of `rules`, the table of the level that made them) and the three totals of
// `counters` in the optimizer's own words. Every line starts with a blank or a digit, so patch
// takes the summary for leading text.
void writeSummary(std::FILE* out, const DiffPlan& plan, const RunCounters& counters,
                  std::span<const RuleRow> rules);

// Writes the file header lines for `name` and every hunk of `plan`, the hunk header naming the
// rewrite and its saving. With `color`, removed, added, hunk-header and file-header lines carry
// the terminal colours that GNU diff uses by default.
void writeUnifiedDiff(std::FILE* out, const DiffPlan& plan, const LineTable& before,
                      const LineTable& after, std::string_view name, bool color);
