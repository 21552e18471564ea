// The stack-slot address prefix and the re-basing of stack operands, shared by the store rules.
//
// The compiler stores into a stack variable by building the slot's address in register 8 and
// pushing it (the prefix: MOV 14,8 [/ INCT 8 | / AI 8,n] / BL 15), computing the value, popping
// the address into register 9 and storing through it. The store rules build the address in
// register 9 at once and drop the push and the pop; the stack pointer then stays 2 bytes higher
// than the value lines assumed, so their stack operands are re-based.
#pragma once

#include "rules/patterns.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The form of the prefix recognised in this turn: 0 none, 1 bare (MOV 14,8 / BL 15), 2 INCT
// form, 3 AI form. Reset to 0 at the start of every turn.
extern int addressPrefixKind;

// With line 1 equal to MOV_14_8 and the peek position at line 2: recognises the prefix, sets
// addressPrefixKind and leaves the peek position on the first line after the prefix. Returns
// false when there is no prefix.
bool recognizeAddressPrefix();

// As recognizeAddressPrefix, and also with the inline push (DECT 14 / MOV 8,*14) in place of
// BL 15, which -O2 drops as well.
bool recognizeAnyAddressPrefix();

// True when the recognised prefix pushes with BL 15, which also sets register 11.
bool prefixCallsPush();

// The number of lines of the recognised prefix: 2 for kind 1, 3 for kinds 2 and 3, one more
// with the inline push.
int prefixLength();

// Bytes of code of the recognised prefix, and of the prefix for register 9 that replaces it.
int prefixBytes();
int prefixFor9Bytes();

// The offset of the slot from the stack pointer: 0, 2, or the rest of the AI line when that is
// a plain number (digits, -digits or digits-digits), else none: a name or an expression is not
// known here.
std::optional<int32_t> prefixOffset();

// The offset as written: "0", "2", or the AI line's immediate up to a blank.
std::string_view prefixOffsetText();

// The value of `immediate` when it is a plain number (digits, -digits or digits-digits).
std::optional<int32_t> plainOffset(std::string_view immediate);

// Writes the prefix again for register 9 (MOV 14,9 [/ INCT 9 | / the AI line for register 9])
// and returns prefixOffset().
std::optional<int32_t> emitAddressPrefix();

// Reads a number from the start of `text` up to its first "(" or ",": digits build a number,
// a "-" starts a new one and the result is the number before the last "-" minus the one after
// it; other characters are skipped. Computed modulo 2^32, read as signed 32-bit.
int32_t readOffset(std::string_view text);

// The displacement after the line's first "@" when it starts with a digit, else -1.
int32_t readDisplacement(std::string_view line);

// Writes `line` with its stack operand "@n(14)" re-based for the stack pointer 2 bytes higher:
// "*9" when n-2 is `slotOffset` (the stored slot, whose address is in register 9), else "*14"
// when n-2 is 0, else "@<n-2>(14)". The text before the "@" and after the "(14)" is kept. A line
// without such an operand (no displacement, -1, or another base register) is written unchanged.
// Returns the bytes saved: 2 for the "*9" and "*14" forms, else 0. Without a slot offset the
// "*9" form is never used.
int32_t rebaseOperand(std::string_view line, std::optional<int32_t> slotOffset);
