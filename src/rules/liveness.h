// The proof behind the -O2 rewrites that drop a register's value: "register r is dead after
// line L" holds when, reading on from the line after L, a line that sets r without reading it
// comes before any line that reads r (directly, as an address, or through register 10, which
// points at registers 8 and 9), may transfer control, or is not understood. Comment lines and
// labels alone are passed over: control that reaches a label from elsewhere does not change what
// happens after L.
#pragma once

// Lines read at most; a proof that needs more fails.
inline constexpr int PROOF_LOOKAHEAD = 32;

enum class Proof : unsigned char {
    VALUE,            // the register's value only
    VALUE_AND_STATUS, // also the status bits that a dropped load set: the line that sets the
                      // register sets them too, and no line before it reads them (STST)
};

// Reads forward from the peek position, which stands on the line after L, and returns whether
// `reg` is dead there. Moves the peek position; the end of the input or of the window's reach
// ends the proof unproved.
bool isDeadAhead(int reg, Proof proof);
