// The rewrites' option names: the form -fno-NAME takes, and the rows a name turns off.
#include "rules/rule_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(RuleNames, OptionNameForm) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"immediate of 1 or 2 made INC, INCT, DEC or DECT",
         "immediate-of-1-or-2-made-inc-inct-dec-or-dect"},
        {"pop of 4 bytes made C *14+,*14+", "pop-of-4-bytes-made-c-14-14"},
        {"  (leading) and trailing...  ", "leading-and-trailing"},
        {"MiXeD_case--9", "mixed-case-9"},
        {"\xc3\xa9t\xc3\xa9 \x7f", "t"}, // bytes beyond ASCII are no letters
        {"", ""},
    };
    for (const auto& [name, option] : cases)
        EXPECT_EQ(optionName(name), option) << name;
}

// The rows bearing `name` in `rows`, as a mask.
template <std::size_t N>
RowMask rowsWithName(const std::array<RuleRow, N>& rows, std::string_view name) {
    RowMask mask = 0;
    for (std::size_t r = 0; r < N; ++r) {
        if (rows[r].name == name)
            mask |= RowMask{1} << r;
    }
    return mask;
}

// Two rewrites of different names never share an option name, every rewrite of the default level
// has its name in -O2's table, and a name turns off the rows of each level's table that bear it.
TEST(RuleNames, AnOptionNameTurnsOffTheRowsOfItsRewrite) {
    std::map<std::string, std::string_view> rewriteOf; // option name -> rewrite name
    for (const RuleRow& row : O2_RULES) {
        std::string option = optionName(row.name);
        auto [known, added] = rewriteOf.emplace(option, row.name);
        EXPECT_EQ(known->second, row.name) << option;
        EXPECT_EQ(rowsNamed(option), rowsWithName(O2_RULES, row.name)) << option;
        EXPECT_EQ(levelRowsNamedAs(Level::O2, rowsNamed(option)), rowsWithName(O2_RULES, row.name))
            << option;
    }
    for (const RuleRow& row : DEFAULT_RULES) {
        std::string option = optionName(row.name);
        EXPECT_NE(rowsNamed(option), 0U) << option;
        EXPECT_EQ(levelRowsNamedAs(Level::DEFAULT, rowsNamed(option)),
                  rowsWithName(DEFAULT_RULES, row.name))
            << option;
    }
    // Two names at once, and names that are no rewrite's.
    RowMask two = rowsNamed("register-copy-folded-into-the-load") |
                  rowsNamed("negated-constant-folded-into-its-load");
    EXPECT_EQ(levelRowsNamedAs(Level::DEFAULT, two),
              rowsWithName(DEFAULT_RULES, "register copy folded into the load") |
                  rowsWithName(DEFAULT_RULES, "negated constant folded into its load"));
    EXPECT_EQ(rowsNamed("store-written-directly"), 0U);
    EXPECT_EQ(rowsNamed("Store-written-directly-to-its-slot"), 0U);
    EXPECT_EQ(rowsNamed(""), 0U);
    EXPECT_EQ(levelRowsNamedAs(Level::DEFAULT, rowsNamed("store-written-directly-to-its-slot")),
              0U);
}

} // namespace
