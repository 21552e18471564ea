// The source operand of a line, and the checks that make a rewrite safe whatever the operands:
// a rule keeps, drops or re-bases a line only when what that line reads and writes is provably
// the same after the rewrite.
#pragma once

#include "rules/patterns.h"

#include <cstdint>
#include <string_view>

// The text from a line's first "@" up to the first "(", "," or blank, plus a "(r)" base when one
// follows, and what comes after it.
struct SourceOperand {
    std::string_view displacement; // after the "@": a name, a number or an expression
    std::string_view base;         // r of "(r)", empty when there is no base
    bool hasBase = false;
    bool baseClosed = false; // the "(" of the base has its ")"
    std::string_view rest;   // the line after the operand (after the ")" of a base)
};

// The register a base names when it is a plain register number (0 to 15, no leading zero).
inline constexpr int NO_BASE = -1;
inline constexpr int ODD_BASE = -2; // anything else: a name, an expression, an unclosed "("

// Finds the source operand of `line`. Returns false when the line has no "@", or when a quote
// stands between it and the next blank (a character constant, read otherwise by an assembler).
bool findSourceOperand(std::string_view line, SourceOperand& operand);

// NO_BASE, ODD_BASE or the register number of the operand's base.
int baseRegister(const SourceOperand& operand);

// True when `rest` begins with `text` and the line ends there or goes on with a blank.
bool isFollowedBy(std::string_view rest, std::string_view text);

// Lowest stack displacement a value line may name: the words below it are the push that the
// rewrite drops (and, in the word-indexed store, the pushed constant).
inline constexpr int32_t ABOVE_PUSHED_ADDRESS = 2;
inline constexpr int32_t ABOVE_PUSHED_CONSTANT = 4;

// How a value line of a store may read register 8: `Register8::SAME` where register 8 holds the
// same value in the input and the rewrite, `Register8::DIFFERS` on the first line after the
// prefix, where the input still has the slot address in it.
enum class Register8 { SAME, DIFFERS };

// A value line of a store whose push and pop are dropped: after its source operand comes
// `destination` (",8", or "" for an INC), then the end or a blank; its base, if any, is a plain
// register that holds the same value after the rewrite (not 9, whose value the rewrite sets
// early, nor 10, which points into the workspace at registers 8 and 9, nor 11, which the dropped
// push sets); a stack operand (base 14) has a plain displacement from `minStack` to 32767, so it
// never names what the rewrite no longer pushes; and no value depends on the line's address,
// which the dropped push moves (usesLineAddress).
bool isSafeValueLine(std::string_view line, std::string_view destination, int32_t minStack,
                     Register8 register8);

// MOV @...,8: its source operand is followed by ",8", then the end or a blank.
bool isMemoryLoadOf8(std::string_view line, SourceOperand& operand);

// MOV 8,@x whose target CLR @x addresses alike: not through register 8, which is 0 in the
// input and not after the fold, nor through a base that is not a plain number, nor by the
// address of its line.
bool isClearableStore(std::string_view line);

// INC @... or DEC @...: an increment of a variable in memory.
inline bool isIncOrDecOfMemory(std::string_view line) {
    return beginsWith(line, INC_MEMORY) || beginsWith(line, DEC_MEMORY);
}
