// The rewrites' names as command-line options take them (-fno-NAME): one place for both programs.
#pragma once

#include "rules/rule_tables.h"

#include <string>
#include <string_view>

// The options of both programs that change the rules: -fno-NAME turns the rewrite NAME off.
inline constexpr std::string_view TURN_OFF_OPTION = "-fno-";
inline constexpr std::string_view CALLING_CONVENTION_OPTION = "-fcalling-convention";

// The option name of a rewrite named `ruleName`: in lower case, every run of characters other
// than letters and digits made one '-', none at either end ("immediate of 1 or 2 made INC, ..."
// gives "immediate-of-1-or-2-made-inc-...").
std::string optionName(std::string_view ruleName);

// The rows of O2_RULES (bit r for O2_RULES[r]) whose option name is `name`; 0 when no rewrite
// has it. Every rewrite of the default level is also a row of O2_RULES.
RowMask rowsNamed(std::string_view name);

// The rows of `level`'s table that bear the name of one of `o2Rows`, rows of O2_RULES: the mask
// for RuleSettings::disabled. A rewrite that only -O2 makes turns off nothing at the default
// level.
RowMask levelRowsNamedAs(Level level, RowMask o2Rows);

// One line per rewrite of O2_RULES, in the table's order: `indent`, its option name, " (also
// -O1)" for one the default level makes too, and `lineEnd`.
std::string optionNameList(std::string_view indent, std::string_view lineEnd);
