// The rules of each level as a table: a row names a rewrite, the tests its line 1 and line 2 must
// pass, and the rule that makes it. The dispatcher tries the rows in order and writes the first
// rewrite that applies; a row that declines falls back on the next. The level is which table a
// run uses. The scan's quick tests, which let it copy most lines without a turn, are made from
// the rows' line tests.
#pragma once

#include "rules/address_prefix.h"
#include "rules/patterns.h"
#include "rules/rules.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

// The rewrites a run makes: the default set, or at -O2 also those proved from the lines
// themselves. Chosen once per run.
enum class Level : unsigned char { DEFAULT, O2 };

// The longest line a rewrite may write at `level`: at the default level one character more than
// the reader takes whole, as the negated constant folded into an 80-character load needs; at -O2
// what the reader takes whole, so that the output, read again, is read as it was written.
constexpr std::size_t longestLineAt(Level level) {
    return level == Level::O2 ? MAX_LINE_CHARS : MAX_WRITTEN_LINE_CHARS;
}

// A test of a line: the whole line, or its first characters (and then a digit), as the text. An
// empty text is no test, or with START any line.
enum class TestKind : unsigned char { WHOLE, START, START_DIGIT };
struct LineTest {
    std::string_view text;
    TestKind kind = TestKind::WHOLE;
};

using RuleFunction = Rewrite (*)(const Turn& turn, Replacement& out);

// At -O2, a test of a line as the instruction model decodes it (decoded_lines.h): like a line
// test, a condition without which the rule cannot apply, found once for each distinct text.
struct DecodedLine;
using LineShape = bool (*)(const DecodedLine& line);

// A set of rows of a table: bit r for row r.
using RowMask = uint64_t;

using FrontTests = std::array<LineTest, 4>;
using SecondTests = std::array<LineTest, 6>;

struct RuleRow {
    std::string_view name; // what velm-diff calls the rewrite
    FrontTests front;      // line 1 passes one of these ...
    SecondTests second;    // ... and line 2 one of these, or the rule cannot apply
    RuleFunction apply;
    LineShape firstShape = nullptr;  // at -O2, line 1 decoded passes this ...
    LineShape secondShape = nullptr; // ... and line 2 this, or the rule cannot apply
};

// True when `line` passes `test`.
inline bool passes(const LineTest& test, std::string_view line) {
    if (test.text.empty())
        return test.kind == TestKind::START;
    switch (test.kind) {
    case TestKind::WHOLE:
        return equals(line, test.text);
    case TestKind::START:
        return beginsWith(line, test.text);
    case TestKind::START_DIGIT:
        return line.size() > test.text.size() && beginsWith(line, test.text) &&
               line[test.text.size()] >= '0' && line[test.text.size()] <= '9';
    }
    return false;
}

// True when `line` passes one of `tests`.
template <std::size_t N>
bool passesOne(const std::array<LineTest, N>& tests, std::string_view line) {
    for (const LineTest& test : tests) {
        if (passes(test, line))
            return true;
    }
    return false;
}

// True when the row's tests let line 1 and line 2 through to its rule.
inline bool rowMayApply(const RuleRow& row, std::string_view line1, std::string_view line2) {
    return passesOne(row.front, line1) && passesOne(row.second, line2);
}

namespace rule_lines {

using enum TestKind;

// Line 1 of the rules.
constexpr FrontTests STACK_ADDRESS = {{{MOV_14_8}}};
constexpr FrontTests MEMORY_LOAD = {{{MOV_MEMORY, START}}};
constexpr FrontTests ANY_LOAD = {{{MOV_MEMORY, START}, {MOV_POINTER, START}}};
constexpr FrontTests INC_OR_DEC = {{{INC_MEMORY, START}, {DEC_MEMORY, START}}};
constexpr FrontTests CLEAR_8 = {{{S_8_8}}};
constexpr FrontTests DECIMAL_CONSTANT = {{{LI_8_COMMA, START_DIGIT}}};
constexpr FrontTests ANY_INSTRUCTION = {{{" ", START}}};
constexpr FrontTests ANY_MOVE = {{{" MOV ", START}}};
constexpr FrontTests BYTE_MOVE = {{{" MOVB ", START}}};
constexpr FrontTests CONSTANT_8 = {{{LI_8_COMMA, START}}};
constexpr FrontTests ADD_IMMEDIATE = {{{" AI ", START}}};
constexpr FrontTests ADD_TO_8 = {{{AI_8_COMMA, START}}};
constexpr FrontTests POP_4 = {{{" AI 14,4"}}};
constexpr FrontTests STORE_8 = {{{MOV_8_COMMA, START}}};
constexpr FrontTests POINTER_LOAD = {{{" MOV ", START}, {LI_8_COMMA, START}}};
constexpr FrontTests LOAD_OF_8 = {{{" MOV", START}, {LI_8_COMMA, START}, {S_8_8}, {" CLR 8"}}};

// Line 2 of the rules.
constexpr SecondTests ANY_LINE = {{{"", START}}};
// The lines a proof that a load is dead gets past or ends with at once: comments and labels, and
// the loads of register 8 that follow each other.
constexpr SecondTests LOAD_OR_PASS = {{{COMMENT_START, START},
                                       {LABEL_START, START},
                                       {LI_8_COMMA, START},
                                       {" MOV", START},
                                       {S_8_8},
                                       {" CLR 8"}}};
constexpr SecondTests PREFIX_PUSH = {{{BL_15}, {INCT_8}, {AI_8_COMMA, START}}};
constexpr SecondTests ANY_PREFIX_PUSH = {{{BL_15}, {INCT_8}, {AI_8_COMMA, START}, {DECT_14}}};
constexpr SecondTests COPY_TO_9 = {{{MOV_8_9}}};
constexpr SecondTests RELOAD = {{{MOV_MEMORY, START}}};
constexpr SecondTests STORE_TO_MEMORY = {{{MOV_8_TO_MEMORY, START}}};
constexpr SecondTests STORE_OF_8 = {{{MOV_8_COMMA, START}, {COMMENT_START, START}}};
constexpr SecondTests NEGATION = {{{NEG_8}}};
constexpr SecondTests TEST_OF_8 = {{{" CI 8,0"}}};
constexpr SecondTests PUSH_OF_8 = {{{BL_15}}};
constexpr SecondTests ANY_PUSH_OF_8 = {{{BL_15}, {DECT_14}}};

constexpr SecondTests ADD_TO_8_AFTER = {{{AI_8_COMMA, START}}};
constexpr SecondTests READ_THROUGH_8 = {{{" MOV *8,", START}, {" MOVB *8,", START}}};
constexpr SecondTests ADDITION_TO_8 = {{{" A ", START}}};
constexpr SecondTests OPERATION = {
    {{" A ", START}, {" S ", START}, {" SOC ", START}, {" SZC ", START}}};
constexpr SecondTests ONE_OPERAND = {
    {{" INC", START}, {" DEC", START}, {NEG_8}, {" INV 8"}, {AI_8_COMMA, START}}};
constexpr SecondTests BYTE_SHIFT = {{{SHIFT_BYTE}}};
constexpr SecondTests ANY_LOAD_AFTER = {{{" MOV ", START}}};
// The default level's rewrites and those -O2 shares with it.
constexpr RuleRow FOLD_REGISTER_COPY = {"register copy folded into the load", MEMORY_LOAD,
                                        COPY_TO_9, ruleFoldRegisterCopy};
constexpr RuleRow DROP_RELOAD = {"reload after INC or DEC dropped", INC_OR_DEC, RELOAD,
                                 ruleDropReloadAfterIncDec};
constexpr RuleRow FOLD_CLEAR_STORE = {"store of a cleared register made CLR", CLEAR_8,
                                      STORE_TO_MEMORY, ruleFoldClearStore};
constexpr RuleRow FOLD_NEGATED_CONSTANT = {"negated constant folded into its load",
                                           DECIMAL_CONSTANT, NEGATION, ruleFoldNegatedConstant};
constexpr RuleRow STORE_IMMEDIATE_OP = {"store of a memory operand with an immediate",
                                        STACK_ADDRESS, PREFIX_PUSH, ruleStoreImmediateOp};
constexpr RuleRow STORE_MEMORY_OP = {"store of two memory operands combined", STACK_ADDRESS,
                                     PREFIX_PUSH, ruleStoreMemoryOp};
constexpr RuleRow STORE_BYTE_POST_INCREMENT = {
    "store of a byte read through a post-incremented pointer", STACK_ADDRESS, PREFIX_PUSH,
    ruleStoreBytePostIncrement};
constexpr RuleRow STORE_WORD_INDEXED = {"store of a word-indexed table entry", STACK_ADDRESS,
                                        PREFIX_PUSH, ruleStoreWordIndexed};
constexpr RuleRow STORE_BYTE_INDEXED = {"store of a byte-indexed table entry", STACK_ADDRESS,
                                        PREFIX_PUSH, ruleStoreByteIndexed};
constexpr RuleRow STORE_CONSTANT_OFFSET = {"store of a constant plus an offset", STACK_ADDRESS,
                                           PREFIX_PUSH, ruleStoreConstantOffset};
constexpr RuleRow STORE_CONSTANT = {"store of a constant", STACK_ADDRESS, PREFIX_PUSH,
                                    ruleStoreConstant};

// -O2's own.
constexpr RuleRow STORE_DIRECT = {"store written directly to its slot", STACK_ADDRESS,
                                  ANY_PREFIX_PUSH, ruleStoreDirect};
constexpr RuleRow STORE_COMPUTED_VALUE = {"store of a computed value", STACK_ADDRESS,
                                          ANY_PREFIX_PUSH, ruleStoreComputedValue};
constexpr RuleRow STORE_THROUGH_POINTER = {"store through a pointer loaded into register 9",
                                           POINTER_LOAD,
                                           ANY_LINE,
                                           ruleStoreThroughPointer,
                                           shapePointerLoad,
                                           shapePushOrPointerLine};
constexpr RuleRow MOVE_COMBINED = {"load and store combined into one move",
                                   ANY_LOAD,
                                   STORE_OF_8,
                                   ruleCombineLoadAndStore,
                                   shapeMemoryLoad,
                                   shapeMemoryStoreOrComment};
constexpr RuleRow DROP_DEAD_RELOAD = {"reload dropped, register 8 proved dead", INC_OR_DEC, RELOAD,
                                      ruleDropDeadReload};
constexpr RuleRow FOLD_DEAD_CLEAR_STORE = {"clear stored as CLR, register 8 proved dead", CLEAR_8,
                                           STORE_TO_MEMORY, ruleFoldDeadClearStore};
constexpr RuleRow SHORT_IMMEDIATE = {"immediate of 1 or 2 made INC, INCT, DEC or DECT",
                                     ADD_IMMEDIATE, ANY_LINE, ruleShortImmediate,
                                     shapeShortImmediate};
constexpr RuleRow DROP_REDUNDANT_TEST = {"test of the value just set dropped", ANY_INSTRUCTION,
                                         TEST_OF_8, ruleDropRedundantTest, shapeComparesWithZero};
constexpr RuleRow POP_FOUR_BYTES = {"pop of 4 bytes made C *14+,*14+", POP_4, ANY_LINE,
                                    rulePopFourBytes};
constexpr RuleRow FOLD_NEGATION = {"negation folded into the constant", DECIMAL_CONSTANT, NEGATION,
                                   ruleFoldNegation, shapeDecimalConstant};
constexpr RuleRow FOLD_CONSTANT_OFFSET = {"offset folded into the constant", CONSTANT_8,
                                          ADD_TO_8_AFTER, ruleFoldConstantOffset};
constexpr RuleRow CONSTANT_ADDRESS = {"constant address made the operand", CONSTANT_8,
                                      READ_THROUGH_8, ruleConstantAddress};
constexpr RuleRow INDEX_WITHOUT_PUSHED_BASE = {"table address added without its push", CONSTANT_8,
                                               PUSH_OF_8, ruleIndexWithoutPushedBase};
constexpr RuleRow PUSHED_OPERAND = {"pushed operand used where it is popped", POINTER_LOAD,
                                    ANY_PUSH_OF_8, rulePushedOperand, shapePushedOperand};
constexpr RuleRow INDEXED_OFFSET = {"added offset made an indexed operand", ADD_TO_8,
                                    READ_THROUGH_8, ruleIndexedOffset};
constexpr RuleRow INDEXED_TABLE = {"table address made an indexed operand",
                                   CONSTANT_8,
                                   ADDITION_TO_8,
                                   ruleIndexedTable,
                                   nullptr,
                                   shapeAdditionTo8};
constexpr RuleRow READ_MODIFY_WRITE = {"operation made on the variable itself",
                                       ANY_MOVE,
                                       OPERATION,
                                       ruleReadModifyWrite,
                                       shapeSteadyLoad,
                                       shapeSteadyOperation};
constexpr RuleRow MODIFY_IN_MEMORY = {"increment made on the variable itself",
                                      ANY_MOVE,
                                      ONE_OPERAND,
                                      ruleModifyInMemory,
                                      shapeSteadyLoad,
                                      shapeOneOperandOn8};
constexpr RuleRow MOVE_BYTE = {"byte moved at once", BYTE_MOVE, BYTE_SHIFT, ruleMoveByte,
                               shapeByteLoad};
constexpr RuleRow DROP_STORED_RELOAD = {"reload of the word just stored dropped",
                                        STORE_8,
                                        ANY_LOAD_AFTER,
                                        ruleDropStoredReload,
                                        shapeStoreOf8,
                                        shapeLoadOf8};
constexpr RuleRow ADDRESS_INTO_9 = {"load made into register 9 at once", ANY_MOVE, COPY_TO_9,
                                    ruleAddressInto9, shapeLoadOf8};
constexpr RuleRow DROP_DEAD_LOAD = {"load of register 8 that is never read dropped",
                                    LOAD_OF_8,
                                    LOAD_OR_PASS,
                                    ruleDropDeadLoad,
                                    shapeLoneLoadOf8,
                                    shapeMayPass8};

} // namespace rule_lines

// The default level: the register and static-variable folds, then the stores through a pushed
// stack address. No two families share a line 1, so their order is that of the summary.
inline constexpr std::array DEFAULT_RULES = {
    rule_lines::FOLD_REGISTER_COPY,
    rule_lines::DROP_RELOAD,
    rule_lines::FOLD_CLEAR_STORE,
    rule_lines::FOLD_NEGATED_CONSTANT,
    rule_lines::STORE_IMMEDIATE_OP,
    rule_lines::STORE_MEMORY_OP,
    rule_lines::STORE_BYTE_POST_INCREMENT,
    rule_lines::STORE_WORD_INDEXED,
    rule_lines::STORE_BYTE_INDEXED,
    rule_lines::STORE_CONSTANT_OFFSET,
    rule_lines::STORE_CONSTANT,
};

// -O2: within a family its own rows first, each falling back on the next, so that -O2 rewrites
// whatever the default level does.
inline constexpr std::array O2_RULES = {
    // Stores through a pushed stack address.
    rule_lines::STORE_DIRECT,
    rule_lines::STORE_COMPUTED_VALUE,
    rule_lines::STORE_IMMEDIATE_OP,
    rule_lines::STORE_MEMORY_OP,
    rule_lines::STORE_BYTE_POST_INCREMENT,
    rule_lines::STORE_WORD_INDEXED,
    rule_lines::STORE_BYTE_INDEXED,
    rule_lines::STORE_CONSTANT_OFFSET,
    rule_lines::STORE_CONSTANT,
    rule_lines::STORE_THROUGH_POINTER,
    // Register and static-variable folds.
    rule_lines::FOLD_REGISTER_COPY,
    rule_lines::READ_MODIFY_WRITE,
    rule_lines::MODIFY_IN_MEMORY,
    rule_lines::MOVE_COMBINED,
    rule_lines::MOVE_BYTE,
    rule_lines::ADDRESS_INTO_9,
    rule_lines::DROP_STORED_RELOAD,
    rule_lines::DROP_DEAD_RELOAD,
    rule_lines::DROP_RELOAD,
    rule_lines::FOLD_DEAD_CLEAR_STORE,
    rule_lines::FOLD_CLEAR_STORE,
    rule_lines::FOLD_NEGATED_CONSTANT,
    rule_lines::FOLD_NEGATION,
    // Table addresses, constants and short forms.
    rule_lines::INDEX_WITHOUT_PUSHED_BASE,
    rule_lines::PUSHED_OPERAND,
    rule_lines::INDEXED_TABLE,
    rule_lines::INDEXED_OFFSET,
    rule_lines::CONSTANT_ADDRESS,
    rule_lines::FOLD_CONSTANT_OFFSET,
    rule_lines::SHORT_IMMEDIATE,
    rule_lines::POP_FOUR_BYTES,
    rule_lines::DROP_REDUNDANT_TEST,
    // Lines whose work nothing sees.
    rule_lines::DROP_DEAD_LOAD,
};

// What a run asks of the rules: the level, the rows of its table turned off, and whether the
// compiler's calling convention may be assumed (the rules and proofs that rely on it say so).
struct RuleSettings {
    Level level = Level::DEFAULT;
    RowMask disabled = 0; // bit r: row r of the level's table is not tried
    bool callingConvention = false;
};

// The rows of `level`.
inline std::span<const RuleRow> rulesOf(Level level) {
    if (level == Level::O2)
        return O2_RULES;
    return DEFAULT_RULES;
}

// The scan's quick line tests: one comparison of eight characters per distinct test of the rows,
// made without a branch, where a cascade of tests would guess wrong on every other line. They
// read nine bytes from the line's start whatever its length (a line in the input block has room
// behind it).
namespace quick_test {

struct Pattern {
    uint64_t word = 0; // the text's first eight characters as a load from memory gives them
    uint64_t mask = 0;
    uint8_t length = 0;
    char ninth = 0; // the ninth character of a nine-character text, else 0
    TestKind kind = TestKind::WHOLE;
};

constexpr Pattern patternOf(const LineTest& test) {
    Pattern p;
    for (std::size_t i = 0; i < 8 && i < test.text.size(); ++i) {
        auto byte = static_cast<uint64_t>(static_cast<unsigned char>(test.text[i]));
        int shift = std::endian::native == std::endian::little ? 8 * static_cast<int>(i)
                                                               : 56 - 8 * static_cast<int>(i);
        p.word |= byte << shift;
        p.mask |= uint64_t{0xff} << shift;
    }
    p.length = static_cast<uint8_t>(test.text.size());
    p.ninth = test.text.size() > 8 ? test.text[8] : 0;
    p.kind = test.kind;
    return p;
}

// Room for the distinct tests of a table of N rows: each row has at most this many per line.
inline constexpr std::size_t MOST_TESTS_PER_ROW = 10;

template <std::size_t N>
struct Patterns {
    std::array<Pattern, MOST_TESTS_PER_ROW * N> list{};
    std::array<RowMask, MOST_TESTS_PER_ROW * N> rows{}; // the rows whose test a pattern is
    std::size_t count = 0;
};

// The distinct tests of `rows` of line 1 (`second` false) or line 2 (true), with their rows.
// A test is at most nine characters long, and at most eight when it is followed by a digit.
template <std::size_t N>
constexpr Patterns<N> patternsOf(const std::array<RuleRow, N>& rows, bool second) {
    static_assert(N <= 64, "a row is a bit of a 64-bit mask");
    Patterns<N> patterns;
    for (std::size_t r = 0; r < N; ++r) {
        const LineTest* tests = second ? rows[r].second.data() : rows[r].front.data();
        std::size_t testCount = second ? rows[r].second.size() : rows[r].front.size();
        for (std::size_t t = 0; t < testCount; ++t) {
            const LineTest& test = tests[t];
            if (test.text.empty() && test.kind != TestKind::START)
                continue;
            if (test.text.size() > (test.kind == TestKind::START_DIGIT ? 8 : 9))
                throw "a line test too long for the quick test";
            Pattern p = patternOf(test);
            std::size_t i = 0;
            while (i < patterns.count &&
                   (patterns.list[i].word != p.word || patterns.list[i].length != p.length ||
                    patterns.list[i].ninth != p.ninth || patterns.list[i].kind != p.kind))
                ++i;
            if (i == patterns.count)
                patterns.list[patterns.count++] = p;
            patterns.rows[i] |= RowMask{1} << r;
        }
    }
    return patterns;
}

// The rows of test P when the line passes it, else 0, made with P's constants and no branch.
template <Pattern P, RowMask ROWS>
[[gnu::always_inline]] inline RowMask rowsIfPassed(uint64_t word, const char* text,
                                                   std::size_t length) {
    auto match = static_cast<RowMask>((word & P.mask) == P.word);
    if constexpr (P.ninth != 0)
        match &= static_cast<RowMask>(text[8] == P.ninth);
    if constexpr (P.kind == TestKind::WHOLE) {
        match &= static_cast<RowMask>(length == P.length);
    } else if constexpr (P.kind == TestKind::START) {
        match &= static_cast<RowMask>(length >= P.length);
    } else {
        match &= static_cast<RowMask>(length > P.length) &
                 static_cast<RowMask>(static_cast<unsigned char>(text[P.length] - '0') < 10);
    }
    return ROWS & (RowMask{0} - match);
}

// The rows of the patterns the line passes.
template <const auto& PATTERNS, std::size_t... I>
[[gnu::always_inline]] inline RowMask rowsPassing(const char* text, std::size_t length,
                                                  std::index_sequence<I...>) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    // Most lines begin as no test's text does: one comparison each settles that, and only a
    // test whose text begins the line looks at its length.
    return ((((word & PATTERNS.list[I].mask) == PATTERNS.list[I].word)
                 ? rowsIfPassed<PATTERNS.list[I], PATTERNS.rows[I]>(word, text, length)
                 : RowMask{0}) |
            ... | RowMask{0});
}

template <const auto& ROWS, bool SECOND>
inline constexpr auto PATTERNS_OF = patternsOf(ROWS, SECOND);

// The patterns by the line's second character: a pattern of two or more characters can pass
// only lines whose second character is its own, one of fewer characters any line. The groups
// are the distinct sets of patterns that a second character leaves, so a line is tested against
// its group alone.
template <std::size_t N>
struct Groups {
    std::array<uint8_t, 256> ofCharacter{}; // the group of a second character
    std::array<std::array<uint8_t, MOST_TESTS_PER_ROW * N>, 256> members{}; // by index
    std::array<uint8_t, 256> sizes{}; // how many patterns each has
    std::size_t count = 0;
};

template <std::size_t N>
constexpr Groups<N> groupsOf(const Patterns<N>& patterns) {
    Groups<N> groups;
    for (std::size_t c = 0; c < 256; ++c) {
        std::array<uint8_t, MOST_TESTS_PER_ROW * N> members{};
        std::size_t size = 0;
        for (std::size_t i = 0; i < patterns.count; ++i) {
            const Pattern& p = patterns.list[i];
            int shift = std::endian::native == std::endian::little ? 8 : 48;
            if (p.length < 2 || ((p.word >> shift) & 0xff) == c)
                members[size++] = static_cast<uint8_t>(i);
        }
        std::size_t g = 0;
        while (g < groups.count && (groups.sizes[g] != size || groups.members[g] != members))
            ++g;
        if (g == groups.count) {
            groups.members[g] = members;
            groups.sizes[g] = static_cast<uint8_t>(size);
            ++groups.count;
        }
        groups.ofCharacter[c] = static_cast<uint8_t>(g);
    }
    return groups;
}

template <const auto& ROWS, bool SECOND>
inline constexpr auto GROUPS_OF = groupsOf(PATTERNS_OF<ROWS, SECOND>);

// The rows of the patterns of group G that the line passes.
template <const auto& PATTERNS, const auto& GROUPS, std::size_t G, std::size_t... K>
RowMask rowsPassingGroup(const char* text, [[maybe_unused]] std::size_t length,
                         std::index_sequence<K...>) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    constexpr auto& MEMBERS = GROUPS.members[G];
    return ((((word & PATTERNS.list[MEMBERS[K]].mask) == PATTERNS.list[MEMBERS[K]].word)
                 ? rowsIfPassed<PATTERNS.list[MEMBERS[K]], PATTERNS.rows[MEMBERS[K]]>(word, text,
                                                                                      length)
                 : RowMask{0}) |
            ... | RowMask{0});
}

template <const auto& PATTERNS, const auto& GROUPS, std::size_t G>
RowMask rowsOfGroup(const char* text, std::size_t length) {
    return rowsPassingGroup<PATTERNS, GROUPS, G>(text, length,
                                                 std::make_index_sequence<GROUPS.sizes[G]>());
}

using GroupTest = RowMask (*)(const char* text, std::size_t length);

template <const auto& PATTERNS, const auto& GROUPS, std::size_t... G>
constexpr std::array<GroupTest, sizeof...(G)> groupTests(std::index_sequence<G...>) {
    return {&rowsOfGroup<PATTERNS, GROUPS, G>...};
}

template <const auto& ROWS, bool SECOND>
inline constexpr auto GROUP_TESTS = groupTests<PATTERNS_OF<ROWS, SECOND>, GROUPS_OF<ROWS, SECOND>>(
    std::make_index_sequence<GROUPS_OF<ROWS, SECOND>.count>());

// The group of each second character, the one table of the groups read as the tool runs.
template <const auto& ROWS, bool SECOND>
inline constexpr std::array<uint8_t, 256> GROUP_OF_CHARACTER = GROUPS_OF<ROWS, SECOND>.ofCharacter;

// The rows of the patterns of ROWS the line passes, by its group.
template <const auto& ROWS, bool SECOND>
[[gnu::always_inline]] inline RowMask rowsByGroup(const char* text, std::size_t length) {
    uint8_t group = GROUP_OF_CHARACTER<ROWS, SECOND>[static_cast<unsigned char>(text[1])];
    return GROUP_TESTS<ROWS, SECOND>[group](text, length);
}

} // namespace quick_test

// Whether the quick tests of ROWS of line 1 (`SECOND` false) or line 2 go by the line's second
// character (quick_test::Groups): where the table has many distinct tests of that line, as -O2's
// has, which most lines would otherwise meet one by one. A few tests, as the default level has,
// cost less than the indirect call that picks a group.
inline constexpr std::size_t GROUPED_ABOVE = 12; // tests: the default level has 6 and 7, -O2 17, 28
template <const auto& ROWS, bool SECOND>
inline constexpr bool GROUPED_QUICK_TESTS =
    quick_test::PATTERNS_OF<ROWS, SECOND>.count > GROUPED_ABOVE;

// The rows of ROWS, as a mask (bit r for ROWS[r]), whose line-1 tests the line passes: a line
// whose text stands at `text` where at least nine bytes can be read. Answers as `passesOne`.
template <const auto& ROWS>
[[gnu::always_inline]] inline RowMask frontRows(const char* text, std::size_t length) {
    if constexpr (GROUPED_QUICK_TESTS<ROWS, false>)
        return quick_test::rowsByGroup<ROWS, false>(text, length);
    constexpr auto& PATTERNS = quick_test::PATTERNS_OF<ROWS, false>;
    return quick_test::rowsPassing<PATTERNS>(text, length,
                                             std::make_index_sequence<PATTERNS.count>());
}

// The rows of ROWS whose line-2 tests the line passes, as frontRows.
template <const auto& ROWS>
[[gnu::always_inline]] inline RowMask secondRows(const char* text, std::size_t length) {
    if constexpr (GROUPED_QUICK_TESTS<ROWS, true>)
        return quick_test::rowsByGroup<ROWS, true>(text, length);
    constexpr auto& PATTERNS = quick_test::PATTERNS_OF<ROWS, true>;
    return quick_test::rowsPassing<PATTERNS>(text, length,
                                             std::make_index_sequence<PATTERNS.count>());
}
