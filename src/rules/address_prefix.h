// The stack-slot address prefix and the re-basing of stack operands, shared by the store rules.
//
// The compiler stores into a stack variable by building the slot's address in register 8 and
// pushing it (the prefix: MOV 14,8 [/ INCT 8 | / AI 8,n] / BL 15), computing the value, popping
// the address into register 9 and storing through it. The store rules build the address in
// register 9 at once and drop the push and the pop; the stack pointer then stays 2 bytes higher
// than the value lines assumed, so their stack operands are re-based.
#pragma once

#include "rules/replacement.h"
#include "rules/turn.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The pushes a prefix may end with.
enum class PrefixPush : unsigned char {
    CALL,           // BL 15 only, as the default rules take it
    CALL_OR_INLINE, // also the inline push DECT 14 / MOV 8,*14, which -O2 drops as well
};

// The prefix at the front of the turn, whose line 1 is MOV 14,8, or nullptr. Read once per turn
// and kept in it.
const AddressPrefix* readAddressPrefix(const Turn& turn, PrefixPush push);

// Bytes of code of the prefix, and of the prefix for register 9 that replaces it.
int prefixBytes(const AddressPrefix& prefix);
int prefixFor9Bytes(const AddressPrefix& prefix);

// The offset of the slot from the stack pointer: 0, 2, or the AI line's immediate when that is a
// plain number (readPlainOffset), else nothing.
std::optional<int32_t> prefixOffset(const AddressPrefix& prefix);

// The offset as written: "0", "2", or the AI line's immediate up to a blank.
std::string_view prefixOffsetText(const AddressPrefix& prefix);

// Adds the prefix for register 9 (MOV 14,9 [/ INCT 9 | / the AI line for register 9]) to `out`.
void writePrefixFor9(const AddressPrefix& prefix, Replacement& out);

// Adds the prefix for register 9 to `out` (writePrefixFor9) and returns prefixOffset.
std::optional<int32_t> writeAddressPrefix(const AddressPrefix& prefix, Replacement& out);

// Adds `line` to `out` with its stack operand "@n(14)" re-based for the stack pointer 2 bytes
// higher: "*9" when n-2 is `slotOffset` (the stored slot, whose address is in register 9), else
// "*14" when n-2 is 0, else "@<n-2>(14)". The text before the "@" and after the "(14)" is kept.
// A line without such an operand (no displacement, -1, or another base register) is added
// unchanged. Returns the bytes saved: 2 for the "*9" and "*14" forms, else 0. Without a slot
// offset the "*9" form is never used.
int32_t rebaseOperand(std::string_view line, std::optional<int32_t> slotOffset, Replacement& out);
