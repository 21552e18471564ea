// The text operations beneath the store rules: reading offsets, displacements and source
// operands, and the re-basing of stack operands as written to the output.
#include "rules/address_prefix.h"
#include "rules/numbers.h"
#include "rules/operands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct OffsetCase {
    std::string text;
    int32_t expected;
};

TEST(ReadOffset, ReadsDigitsAndOneSubtraction) {
    const std::vector<OffsetCase> cases = {
        {"6(14),8", 6},
        {"10-4", 6},
        {"-4", -4},
        {"0-4", -4},
        {"5-", 5},
        {"1a2", 12},
        {"", 0},
        {"12,8", 12},
        {"+5", 5},
        {"10-4-2", 2}, // the number before the last "-"
                       // minus the one after it
        {"X", 0},
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(readOffset(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ReadOffset, WrapsModulo2To32LikeA32BitMachine) {
    const std::vector<OffsetCase> cases = {
        {"2147483647", INT32_MAX},   {"2147483648", INT32_MIN},
        {"4294967295", -1},          {"4294967296", 0},
        {"4294967298", 2},           {"99999999999", 1215752191},
        {"0-2147483648", INT32_MIN}, {"2147483647-4294967295", INT32_MIN},
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(readOffset(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ReadDisplacement, NeedsADigitRightAfterTheFirstAt) {
    const std::vector<OffsetCase> cases = {
        {" MOV @6(14),8", 6},
        {" MOV @10-4(14),8", 6},
        {" MOV @X,8", -1},
        {" MOV 8,9", -1},
        {" MOV @", -1},
        {" A @-4(14),8", -1},
        {" MOV @X,@6(14)", -1}, // only the first "@"
                                // counts
        {"@12", 12},
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(readDisplacement(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ReadRegister, ReadsZeroToFifteenWrittenPlainly) {
    const std::vector<OffsetCase> cases = {
        {"0", 0},   {"9", 9},   {"10", 10}, {"15", 15}, {"16", -1},  {"19", -1}, {"20", -1},
        {"99", -1}, {"08", -1}, {"00", -1}, {"", -1},   {"100", -1}, {"1 ", -1}, {"+1", -1},
        {"1+", -1}, {"R1", -1}, {"a", -1},  {"1a", -1}, {"-1", -1},
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(readRegister(c.text), c.expected) << '"' << c.text << '"';
}

// A line and its source operand as findSourceOperand reads it: a displacement of "-" when it
// finds none, and the base's text after "(" when it has one.
struct SourceCase {
    std::string line;
    std::string displacement;
    std::optional<std::string> base;
    bool baseClosed;
    std::string rest;
};

TEST(SourceOperand, ReadsTheFirstAtUpToTheFieldsBlank) {
    const std::vector<SourceCase> cases = {
        {" MOV @X,8", "X", std::nullopt, false, ",8"},
        {" MOV @6(14),8", "6", "14", true, ",8"},
        {" A @X+2(8),@Y", "X+2", "8", true, ",@Y"},
        {" MOV @X,@6(14)", "X", std::nullopt, false, ",@6(14)"}, // only the first "@"
        {" MOV 8,@X", "X", std::nullopt, false, ""},
        {" MOV @X 8", "X", std::nullopt, false, " 8"},
        {" MOV @", "", std::nullopt, false, ""},
        // A base runs to its ")", blanks and all, or to the end of the line.
        {" MOV @6(14", "6", "14", false, ""},
        {" MOV @6(1 4),8", "6", "1 4", true, ",8"},
        {" MOV @6(),8", "6", "", true, ",8"},
        // A quote anywhere in the field, before or after the displacement's end, is a
        // character constant; one after the field's blank is not in the field.
        {" MOV @' ',8", "-", std::nullopt, false, ""},
        {" MOV @X,'A'", "-", std::nullopt, false, ""},
        {" MOV @X(1'),8", "-", std::nullopt, false, ""},
        {" MOV @X,8 'A'", "X", std::nullopt, false, ",8 'A'"},
        {" MOV 8,9", "-", std::nullopt, false, ""},
        {"", "-", std::nullopt, false, ""},
    };
    for (const SourceCase& c : cases) {
        SourceOperand operand;
        bool found = findSourceOperand(c.line, operand);
        EXPECT_EQ(found, c.displacement != "-") << '"' << c.line << '"';
        if (!found)
            continue;
        EXPECT_EQ(operand.displacement, c.displacement) << '"' << c.line << '"';
        EXPECT_EQ(operand.hasBase, c.base.has_value()) << '"' << c.line << '"';
        EXPECT_EQ(operand.base, c.base.value_or("")) << '"' << c.line << '"';
        EXPECT_EQ(operand.baseClosed, c.baseClosed) << '"' << c.line << '"';
        EXPECT_EQ(operand.rest, c.rest) << '"' << c.line << '"';
    }
}

TEST(SourceOperand, LoadsAndClearableStoresByTheirFirstCharacters) {
    const std::vector<std::pair<std::string, bool>> loads = {
        {" MOV @X,8", true},    {" MOV @X,8 c", true},  {" MOV @6(14),8", true},
        {" MOV @X,89", false},  {" MOV @X,9", false},   {" MOV @X", false},
        {" MOV @'X',8", false}, {"  MOV @X,8", false},  {" MOV *X,8", false},
        {" MOVB @X,8", false},  {" MOV @X(8),8", true}, {" MOV @X,@Y,8", false},
    };
    for (const auto& [line, load] : loads) {
        SourceOperand operand;
        EXPECT_EQ(isMemoryLoadOf8(line, operand), load) << '"' << line << '"';
    }
    const std::vector<std::pair<std::string, bool>> stores = {
        {" MOV 8,@X", true},     {" MOV 8,@X(3)", true},   {" MOV 8,@X(3) c", true},
        {" MOV 8,@X(8)", false}, {" MOV 8,@X(R3)", false}, {" MOV 8,@X(3", false},
        {" MOV 8,@'A'", false},  {" MOV 8,*9", false},     {" MOV 9,@X", false},
        {" MOV 8,@X(10)", true},
    };
    for (const auto& [line, clearable] : stores)
        EXPECT_EQ(isClearableStore(line), clearable) << '"' << line << '"';
}

// A text and, for each "$" in it in turn, whether that one is the location counter.
struct DollarCase {
    std::string text;
    std::vector<bool> counters;
};

TEST(LocationCounter, IsEveryDollarThatIsNoPartOfAName) {
    const std::vector<DollarCase> cases = {
        {"$", {true}},
        {"$+4", {true}},
        {"2+$", {true}},
        {"C$1", {false}},
        {"A1$", {false}},
        {"_$", {false}},
        {"C$$", {false, false}},
        {"z9$9$", {false, false}},
        {"1$", {true}},
        {"$$", {true, true}},
        {"X+1$", {true}},
        {"C$1+$", {false, true}},
        {"@C$1(14)", {false}},
        {"", {}},
        {"L1", {}},
    };
    for (const DollarCase& c : cases) {
        std::vector<bool> counters;
        for (std::size_t at = 0; at < c.text.size(); ++at) {
            if (c.text[at] == '$')
                counters.push_back(isLocationCounter(c.text, at));
        }
        EXPECT_EQ(counters, c.counters) << '"' << c.text << '"';
        bool any = std::find(c.counters.begin(), c.counters.end(), true) != c.counters.end();
        EXPECT_EQ(hasLocationCounter(c.text), any) << '"' << c.text << '"';
    }
}

// A text depends on its line's address where its "$" terms do not take each other away.
TEST(LocationCounter, ALineAddressIsUsedUnlessTakenAwayAgain) {
    const std::pair<std::string_view, bool> cases[] = {
        {" MOV @$+4,8", true},
        {" LI 8,$", true},
        {" AI 8,$-C$1", true},
        {" MOV @$-$+X,8", false},
        {" MOV @X+$-$,8", false},
        {" MOV @2-$+$(14),8", false},
        {" MOV @$-$,@$+2", true}, // the expressions of two operands apart
        {" MOV @$-$-$,8", true},  // one "$" left
        {" LI 8,2*$", true},      // multiplied
        {" LI 8,$$", true},       // run together
        {" MOV @C$1,8", false},   // a name
        {" JMP C$43501", false},
        {" MOV @X,8 costs $5", true}, // a comment cannot be told from an operand
        {" MOV @X,8", false},
    };
    for (const auto& [text, uses] : cases)
        EXPECT_EQ(usesLineAddress(text), uses) << '"' << text << '"';
}

struct RebaseCase {
    std::string line;
    std::optional<int32_t> slotOffset;
    std::string written;
    int32_t saved;
};

// Runs rebaseOperand and returns the line it added.
std::string rebaseAndCapture(const RebaseCase& c, int32_t& saved) {
    Replacement out;
    out.clear();
    saved = rebaseOperand(c.line, c.slotOffset, out);
    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(out.failed());
    return std::string(out.line(0));
}

TEST(RebaseOperand, RebasesTheStackOperandAndKeepsTheRestOfTheLine) {
    const std::vector<RebaseCase> cases = {
        // Lines in the compiler's form.
        {" MOV @6(14),8", 4, " MOV *9,8", 2},
        {" MOV @2(14),8", 4, " MOV *14,8", 2},
        {" MOV @8(14),8", 4, " MOV @6(14),8", 0},
        {" MOV @X,8", 4, " MOV @X,8", 0},
        {" MOV @2(14),8", 0, " MOV *9,8", 2}, // the stored slot comes before the stack top
        {" SOC @12(14),8", 2, " SOC @10(14),8", 0},
        {" SOC @12(14),8", 10, " SOC *9,8", 2},
        {" MOV @1002(14),8", 0, " MOV @1000(14),8", 0},
        {" MOV @0(14),8", 4, " MOV @-2(14),8", 0},
        {" A @10-4(14),8", 0, " A @4(14),8", 0},
        // The destination and anything after the operand stay as they were.
        {" A @4(14),5", 9, " A @2(14),5", 0},
        {" MOV @6(14),8 X", 4, " MOV *9,8 X", 2},
        {" MOV @6(14)", 4, " MOV *9", 2},
        // Only an operand based on register 14 is a stack slot.
        {" MOV @6(13),8", 4, " MOV @6(13),8", 0},
        {" MOV @6,8", 4, " MOV @6,8", 0},
        {" MOV @6(14 ),8", 4, " MOV @6(14 ),8", 0},
        {" MOV @6(141),8", 4, " MOV @6(141),8", 0},
        // A displacement that reads as -1 counts as none.
        {" MOV @10-11(14),8", 4, " MOV @10-11(14),8", 0},
        // Without a slot offset the "*9" form is never used.
        {" MOV @1(14),8", std::nullopt, " MOV @-1(14),8", 0},
        {" MOV @6(14),8", std::nullopt, " MOV @4(14),8", 0},
        {" INC @2(14)", std::nullopt, " INC *14", 2},
        // Displacements beyond 32 bits wrap, and so does n - 2.
        {" MOV @4294967298(14),8", 4, " MOV *14,8", 2},
        {" MOV @2147483648(14),8", 4, " MOV @2147483646(14),8", 0},
    };
    for (const RebaseCase& c : cases) {
        int32_t saved = -1;
        EXPECT_EQ(rebaseAndCapture(c, saved), c.written) << '"' << c.line << '"';
        EXPECT_EQ(saved, c.saved) << '"' << c.line << '"';
    }
}

} // namespace
