// The rule dispatcher: once per turn of the scan, chooses at most one rule family by the front
// line of the window and lets it try to rewrite the lines at the front.
#pragma once

#include "rules/patterns.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// The rewrites a run makes: the default set, or at -O2 also those proved from the lines
// themselves. Chosen once per run.
enum class Level : unsigned char { DEFAULT, O2 };

// The rule families, each chosen by the front line alone.
enum class Family : unsigned char {
    NONE,             // no rule starts with this line: it is copied
    STACK_STORE,      // MOV 14,8: a store through a pushed stack address
    REGISTER_COPY,    // MOV @... (at -O2 also MOV *...): a load copied to register 9 or stored
    RELOAD,           // INC @... or DEC @...: a reload after it
    CLEAR_STORE,      // S 8,8: a cleared register stored to memory
    NEGATED_CONSTANT, // LI 8,<digit>...: a constant negated and pushed
};

// The family that `line1` selects, by the tests on the front line in their fixed order.
inline Family selectFamily(std::string_view line1) {
    // Every front-line pattern begins with a blank: most lines (comments, labels) stop here.
    if (line1.size() < S_8_8.size() || line1[0] != ' ')
        return Family::NONE;
    if (equals(line1, MOV_14_8))
        return Family::STACK_STORE;
    if (beginsWith(line1, MOV_MEMORY))
        return Family::REGISTER_COPY;
    if (beginsWith(line1, INC_MEMORY) || beginsWith(line1, DEC_MEMORY))
        return Family::RELOAD;
    if (equals(line1, S_8_8))
        return Family::CLEAR_STORE;
    if (beginsWith(line1, LI_8_COMMA) && line1.size() > LI_CONSTANT_START &&
        isDigit(line1[LI_CONSTANT_START]))
        return Family::NEGATED_CONSTANT;
    return Family::NONE;
}

inline constexpr std::string_view MOV_POINTER = " MOV *"; // at -O2, a load through a register

// The family that `line1` selects at -O2: as at the default level, and MOV *... too.
inline Family selectFamilyO2(std::string_view line1) {
    Family family = selectFamily(line1);
    if (family == Family::NONE && beginsWith(line1, MOV_POINTER))
        return Family::REGISTER_COPY;
    return family;
}

namespace dispatch_detail {

// The first eight characters of a pattern as one number, as a load from memory gives them.
constexpr std::uint64_t packed(std::string_view text) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
        auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]));
        word |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (56 - 8 * i);
    }
    return word;
}

inline constexpr std::uint64_t SIX_BYTES = packed("\xff\xff\xff\xff\xff\xff");
inline constexpr std::uint64_t MOV_14_WORD = packed(MOV_14_8); // its first eight characters
inline constexpr std::uint64_t MOV_MEMORY_WORD = packed(MOV_MEMORY);
inline constexpr std::uint64_t INC_MEMORY_WORD = packed(INC_MEMORY);
inline constexpr std::uint64_t DEC_MEMORY_WORD = packed(DEC_MEMORY);
inline constexpr std::uint64_t S_8_8_WORD = packed(S_8_8);
inline constexpr std::uint64_t LI_8_COMMA_WORD = packed(LI_8_COMMA);
inline constexpr std::uint64_t MOV_POINTER_WORD = packed(MOV_POINTER);

} // namespace dispatch_detail

// selectFamily(text) != Family::NONE for a line whose text stands where at least nine bytes
// can be read from its start (a line in the input block, which has room behind it). The scan
// asks it of nearly every line: it compares eight characters at once and decides without a
// branch, where a cascade of tests would guess wrong on every other line.
inline bool startsRule(const char* text, std::size_t length) {
    using namespace dispatch_detail;
    std::uint64_t word;
    std::memcpy(&word, text, 8);
    std::uint64_t six = word & SIX_BYTES;
    bool longEnough = length >= S_8_8.size();
    bool stackStore = (length == MOV_14_8.size()) & (word == MOV_14_WORD) & (text[8] == '8');
    bool memory = (six == MOV_MEMORY_WORD) | (six == INC_MEMORY_WORD) | (six == DEC_MEMORY_WORD);
    bool clear = (length == S_8_8.size()) & (six == S_8_8_WORD);
    bool constant = (six == LI_8_COMMA_WORD) & (length > LI_CONSTANT_START) &
                    (static_cast<unsigned char>(text[LI_CONSTANT_START] - '0') < 10);
    return longEnough & (stackStore | memory | clear | constant);
}

// startsRule for the families as -O2 has them: also MOV *...
inline bool startsRuleO2(const char* text, std::size_t length) {
    using namespace dispatch_detail;
    std::uint64_t word;
    std::memcpy(&word, text, 8);
    bool pointer = (length >= MOV_POINTER.size()) & ((word & SIX_BYTES) == MOV_POINTER_WORD);
    return startsRule(text, length) | pointer;
}

// The first test that every rule of `family` makes on line 2 (a necessary condition for any of
// them to apply). The scan copies a front line whose line 2 fails it without giving it a turn:
// the rule would decline it.
inline bool line2Fits(Family family, std::string_view line2) {
    switch (family) {
    case Family::STACK_STORE:
        return equals(line2, BL_15) || equals(line2, INCT_8) || beginsWith(line2, AI_8_COMMA);
    case Family::REGISTER_COPY:
        return equals(line2, MOV_8_9);
    case Family::RELOAD:
        return beginsWith(line2, MOV_MEMORY);
    case Family::CLEAR_STORE:
        return beginsWith(line2, MOV_8_TO_MEMORY);
    case Family::NEGATED_CONSTANT:
        return equals(line2, NEG_8);
    case Family::NONE:
        break;
    }
    return false;
}

inline constexpr std::string_view DECT_14 = " DECT 14";
inline constexpr std::string_view MOV_8_TO_POINTER = " MOV 8,*";

// line2Fits for the families as -O2 has them: a stack store may push inline (DECT 14 / MOV
// 8,*14), and a load of register 8 may be stored to memory.
inline bool line2FitsO2(Family family, std::string_view line2) {
    if (family == Family::STACK_STORE && equals(line2, DECT_14))
        return true;
    if (family == Family::REGISTER_COPY)
        return equals(line2, MOV_8_9) || beginsWith(line2, MOV_8_TO_MEMORY) ||
               beginsWith(line2, MOV_8_TO_POINTER);
    return line2Fits(family, line2);
}

// Tests `line1`, the front line just taken with peekLine, and hands the turn to the family it
// selects. Returns true when a rule applied: it has written its lines, consumed the lines it
// replaces and counted itself. Returns false when none did: nothing was written, consumed or
// counted, and the caller copies line 1 unchanged.
bool dispatchRules(std::string_view line1);

// dispatchRules at -O2: each family tries its -O2 rule first and, when that declines, the
// default rule on the same lines, so that -O2 rewrites whatever the default does.
bool dispatchRulesO2(std::string_view line1);
