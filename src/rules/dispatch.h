// The rule dispatcher: once per turn of the scan, tries the rows of the level's table on the lines
// at the front of the window, and names the first rewrite that applies.
#pragma once

#include "rules/rule_tables.h"

#include <span>

// Tries the rows in `candidates` (a mask of `rows`, bit r for rows[r]: those whose tests lines 1
// and 2 pass) in order on `turn`, and returns the row of the first rule that applies, with its
// lines in `out` and its rewrite in `rewrite`; nullptr when none applies. A rule that writes
// more lines than it consumes, or a line longer than `longestLine` (longestLineAt), is taken to
// decline.
const RuleRow* applyFirstRule(std::span<const RuleRow> rows, RowMask candidates, const Turn& turn,
                              std::size_t longestLine, Replacement& out, Rewrite& rewrite);

// The mask of the rows whose tests let `line1` and `line2` through, by the rows' own tests.
RowMask rowsTaking(std::span<const RuleRow> rows, std::string_view line1, std::string_view line2);
