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

// A test of a line: the whole line, or its first characters (and then a digit), as the text.
enum class TestKind : unsigned char { WHOLE, START, START_DIGIT };
struct LineTest {
    std::string_view text; // empty: no test
    TestKind kind = TestKind::WHOLE;
};

using RuleFunction = Rewrite (*)(const Turn& turn, Replacement& out);

struct RuleRow {
    std::string_view name;          // what velm-diff calls the rewrite
    std::array<LineTest, 2> front;  // line 1 passes one of these ...
    std::array<LineTest, 4> second; // ... and line 2 one of these, or the rule cannot apply
    RuleFunction apply;
};

// True when `line` passes `test`.
inline bool passes(const LineTest& test, std::string_view line) {
    if (test.text.empty())
        return false;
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
constexpr std::array<LineTest, 2> STACK_ADDRESS = {{{MOV_14_8}}};
constexpr std::array<LineTest, 2> MEMORY_LOAD = {{{MOV_MEMORY, START}}};
constexpr std::array<LineTest, 2> ANY_LOAD = {{{MOV_MEMORY, START}, {MOV_POINTER, START}}};
constexpr std::array<LineTest, 2> INC_OR_DEC = {{{INC_MEMORY, START}, {DEC_MEMORY, START}}};
constexpr std::array<LineTest, 2> CLEAR_8 = {{{S_8_8}}};
constexpr std::array<LineTest, 2> DECIMAL_CONSTANT = {{{LI_8_COMMA, START_DIGIT}}};

// Line 2 of the rules.
constexpr std::array<LineTest, 4> PREFIX_PUSH = {{{BL_15}, {INCT_8}, {AI_8_COMMA, START}}};
constexpr std::array<LineTest, 4> ANY_PREFIX_PUSH = {
    {{BL_15}, {INCT_8}, {AI_8_COMMA, START}, {DECT_14}}};
constexpr std::array<LineTest, 4> COPY_TO_9 = {{{MOV_8_9}}};
constexpr std::array<LineTest, 4> RELOAD = {{{MOV_MEMORY, START}}};
constexpr std::array<LineTest, 4> STORE_TO_MEMORY = {{{MOV_8_TO_MEMORY, START}}};
constexpr std::array<LineTest, 4> STORE_OF_8 = {{{MOV_8_COMMA, START}, {COMMENT_START, START}}};
constexpr std::array<LineTest, 4> NEGATION = {{{NEG_8}}};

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
constexpr RuleRow MOVE_COMBINED = {"load and store combined into one move", ANY_LOAD, STORE_OF_8,
                                   ruleCombineLoadAndStore};
constexpr RuleRow DROP_DEAD_RELOAD = {"reload dropped, register 8 proved dead", INC_OR_DEC, RELOAD,
                                      ruleDropDeadReload};
constexpr RuleRow FOLD_DEAD_CLEAR_STORE = {"clear stored as CLR, register 8 proved dead", CLEAR_8,
                                           STORE_TO_MEMORY, ruleFoldDeadClearStore};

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
    rule_lines::FOLD_REGISTER_COPY,    rule_lines::MOVE_COMBINED,
    rule_lines::DROP_DEAD_RELOAD,      rule_lines::DROP_RELOAD,
    rule_lines::FOLD_DEAD_CLEAR_STORE, rule_lines::FOLD_CLEAR_STORE,
    rule_lines::FOLD_NEGATED_CONSTANT, rule_lines::STORE_DIRECT,
    rule_lines::STORE_COMPUTED_VALUE,  rule_lines::STORE_IMMEDIATE_OP,
    rule_lines::STORE_MEMORY_OP,       rule_lines::STORE_BYTE_POST_INCREMENT,
    rule_lines::STORE_WORD_INDEXED,    rule_lines::STORE_BYTE_INDEXED,
    rule_lines::STORE_CONSTANT_OFFSET, rule_lines::STORE_CONSTANT,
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

template <std::size_t N>
struct Patterns {
    std::array<Pattern, 4 * N> list{};
    std::array<uint32_t, 4 * N> rows{}; // the rows whose test a pattern is
    std::size_t count = 0;
};

// The distinct tests of `rows` of line 1 (`second` false) or line 2 (true), with their rows.
// A test is at most nine characters long, and at most eight when it is followed by a digit.
template <std::size_t N>
constexpr Patterns<N> patternsOf(const std::array<RuleRow, N>& rows, bool second) {
    static_assert(N <= 32, "a row is a bit of a 32-bit mask");
    Patterns<N> patterns;
    for (std::size_t r = 0; r < N; ++r) {
        const LineTest* tests = second ? rows[r].second.data() : rows[r].front.data();
        std::size_t testCount = second ? rows[r].second.size() : rows[r].front.size();
        for (std::size_t t = 0; t < testCount; ++t) {
            const LineTest& test = tests[t];
            if (test.text.empty())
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
            patterns.rows[i] |= uint32_t{1} << r;
        }
    }
    return patterns;
}

// The rows of test P when the line passes it, else 0, made with P's constants and no branch.
template <Pattern P, uint32_t ROWS>
[[gnu::always_inline]] inline uint32_t rowsIfPassed(uint64_t word, const char* text,
                                                    std::size_t length) {
    auto match = static_cast<uint32_t>((word & P.mask) == P.word);
    if constexpr (P.ninth != 0)
        match &= static_cast<uint32_t>(text[8] == P.ninth);
    if constexpr (P.kind == TestKind::WHOLE) {
        match &= static_cast<uint32_t>(length == P.length);
    } else if constexpr (P.kind == TestKind::START) {
        match &= static_cast<uint32_t>(length >= P.length);
    } else {
        match &= static_cast<uint32_t>(length > P.length) &
                 static_cast<uint32_t>(static_cast<unsigned char>(text[P.length] - '0') < 10);
    }
    return ROWS & (0u - match);
}

// The rows of the patterns the line passes.
template <const auto& PATTERNS, std::size_t... I>
[[gnu::always_inline]] inline uint32_t rowsPassing(const char* text, std::size_t length,
                                                   std::index_sequence<I...>) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    // Most lines begin as no test's text does: one comparison each settles that, and only a
    // test whose text begins the line looks at its length.
    return ((((word & PATTERNS.list[I].mask) == PATTERNS.list[I].word)
                 ? rowsIfPassed<PATTERNS.list[I], PATTERNS.rows[I]>(word, text, length)
                 : 0u) |
            ... | 0u);
}

template <const auto& ROWS, bool SECOND>
inline constexpr auto PATTERNS_OF = patternsOf(ROWS, SECOND);

} // namespace quick_test

// The rows of ROWS, as a mask (bit r for ROWS[r]), whose line-1 tests the line passes: a line
// whose text stands at `text` where at least nine bytes can be read. Answers as `passesOne`.
template <const auto& ROWS>
[[gnu::always_inline]] inline uint32_t frontRows(const char* text, std::size_t length) {
    constexpr auto& PATTERNS = quick_test::PATTERNS_OF<ROWS, false>;
    return quick_test::rowsPassing<PATTERNS>(text, length,
                                             std::make_index_sequence<PATTERNS.count>());
}

// The rows of ROWS whose line-2 tests the line passes, as frontRows.
template <const auto& ROWS>
[[gnu::always_inline]] inline uint32_t secondRows(const char* text, std::size_t length) {
    constexpr auto& PATTERNS = quick_test::PATTERNS_OF<ROWS, true>;
    return quick_test::rowsPassing<PATTERNS>(text, length,
                                             std::make_index_sequence<PATTERNS.count>());
}
