// The proof behind the -O2 rewrites that drop a register's value: "register r is dead from line
// i on" holds when, on every path from line i of the turn, a line that sets r without reading it
// comes before any line that reads r (directly, as an address, or through register 10, which
// points at registers 8 and 9), may transfer control elsewhere, or is not understood. Comment
// lines and labels alone are passed over: control that reaches a label from elsewhere does not
// change what happens on the paths from line i. A jump to a label further on in the turn is
// followed there (and a conditional one also to the next line); a jump back, or beyond the
// turn's lines, ends the proof unproved.
#pragma once

#include "rules/instruction_model.h"
#include "rules/turn.h"

// Lines read at most; a proof that needs more fails.
inline constexpr int PROOF_LOOKAHEAD = 32;

enum class Proof : unsigned char {
    VALUE,            // the register's value only
    VALUE_AND_STATUS, // also the status bits that a dropped line set: the line that sets the
                      // register sets L>, A> and EQ too, and no line before it reads them (STST)
};

// Whether `reg` is dead from line `from` of the turn on, as `proof` asks. The end of the input
// or of the turn's lines ends the proof unproved. Where the turn assumes the compiler's calling
// convention, register 9 is dead at a call (BL to a routine) or a return (B *11, RT).
bool isDeadFrom(const Turn& turn, int from, int reg, Proof proof);

// Whether the status bits `bits` are dead from line `from` of the turn on: reading on, lines that
// set them all come before any line that reads the status (STST), may transfer control (every
// jump reads it) or is not understood. Comment lines and labels are passed over. Where the turn
// assumes the compiler's calling convention, the status bits are dead at a call or a return.
bool areStatusBitsDeadFrom(const Turn& turn, int from, StatusBits bits);

// True when the line calls a routine (BL, but the runtime's push BL 15) or returns (B *11, RT).
bool isCallOrReturn(const Instruction& ins);
