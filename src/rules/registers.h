// The registers the compiler gives a meaning to, each named once for the whole program, and the
// size of a word. A register is a plain number from 0 to 15.
#pragma once

inline constexpr int SHIFT_COUNT = 0;      // a shift by 0 takes its count from this register
inline constexpr int VALUE_REGISTER = 8;   // holds the value being computed
inline constexpr int ADDRESS_REGISTER = 9; // receives a popped address before a store through it
inline constexpr int BYTE_POINTER = 10;    // points at register 8's low byte: *10 is that byte,
                                           // @1(10) register 9's high byte
inline constexpr int RETURN_REGISTER = 11; // BL leaves its return address here
inline constexpr int CRU_BASE = 12;        // the CRU instructions address bits from it
inline constexpr int STACK_POINTER = 14;   // the stack grows down; locals lie at @n(14), n >= 0
inline constexpr int PUSH_ROUTINE = 15;    // BL 15 calls the runtime's push of register 8
inline constexpr int LAST_REGISTER = 15;

inline constexpr int WORD = 2; // bytes of a word: a stack slot, an instruction or an operand word
