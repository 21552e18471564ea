/*
 * Turns rewrite names into option names and finds the table rows they select. Option names are
 * matched against O2_RULES first; that mask is then carried to a level's own table by comparing
 * full rule names.
 */
#include "rules/rule_names.h"

#include <cstddef>

namespace {

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the default level's table has a row named `name`.
bool isDefaultRewrite(std::string_view name) {
    for (const RuleRow& row : DEFAULT_RULES) {
        if (row.name == name)
            return true;
    }
    return false;
}

} // namespace

std::string optionName(std::string_view ruleName) {
    std::string option;
    bool gap = false; // characters other than letters and digits since the last one kept
    for (char c : ruleName) {
        if (!isLetterOrDigit(c)) {
            gap = true;
            continue;
        }
        // The dash waits for the next kept character, so a trailing run adds none: "pop of 4 bytes
        // made C *14+,*14+" gives "pop-of-4-bytes-made-c-14-14".
        if (gap && !option.empty())
            option += '-';
        gap = false;
        option += lowerCase(c);
    }
    return option;
}

RowMask rowsNamed(std::string_view name) {
    RowMask rows = 0;
    for (std::size_t r = 0; r < O2_RULES.size(); ++r) {
        // The shifted 1 must be a RowMask: with 33 rows, r reaches 32, too far for a 32-bit int.
        if (optionName(O2_RULES[r].name) == name)
            rows |= RowMask{1} << r;
    }
    return rows;
}

RowMask levelRowsNamedAs(Level level, RowMask o2Rows) {
    std::span<const RuleRow> rows = rulesOf(level);
    RowMask named = 0;
    for (std::size_t o = 0; o < O2_RULES.size(); ++o) {
        if ((o2Rows >> o & 1) == 0)
            continue;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Bits differ between tables: STORE_IMMEDIATE_OP is bit 2 in O2_RULES but bit 4 in
            // DEFAULT_RULES.
            if (rows[r].name == O2_RULES[o].name)
                named |= RowMask{1} << r;
        }
    }
    return named;
}

std::string optionNameList(std::string_view indent, std::string_view lineEnd) {
    std::string list;
    for (const RuleRow& row : O2_RULES) {
        list += indent;
        list += optionName(row.name);
        if (isDefaultRewrite(row.name))
            list += " (also -O1)";
        list += lineEnd;
    }
    return list;
}
