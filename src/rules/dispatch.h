// The rule dispatcher: once per turn of the scan, tries the rows of the level's table on the lines
// at the front of the window, and writes and counts the first rewrite that applies.
#pragma once

#include "rules/rule_tables.h"

#include <span>

// Tries the rows in `candidates` (a mask of `rows`, bit r for rows[r]: those whose tests lines 1
// and 2 pass) in order on `turn`: the first rule that applies has its lines written to
// outputChannel, the lines it replaces consumed, and its rewrite counted (and logged, when there
// is a log). Returns false when none applies: nothing is written, consumed or counted.
bool dispatchRules(std::span<const RuleRow> rows, uint32_t candidates, const Turn& turn,
                   Replacement& out);

// The mask of the rows whose tests let `line1` and `line2` through, by the rows' own tests.
uint32_t rowsTaking(std::span<const RuleRow> rows, std::string_view line1, std::string_view line2);
