// A seeded generator of the value bodies of stores into stack variables: the straight-line lines
// that compute register 8 between the push of the slot's address and its pop. Bodies use every
// instruction and operand form the -O2 instruction model understands, inner pushes and pops,
// stack operands at every depth and reads through the slot's address in register 8, and stay in
// the compiler's world: a pointer reaches the heap or a table, an index stays below kIndexLimit,
// a stack operand names a live local or temporary, and no line writes through an address that
// could reach the stack below the locals, the workspace or the code. A body either keeps every
// condition of the general store rule or carries one feature for which the rule must decline.
#pragma once

#include "rng.h"

#include <string>
#include <vector>

namespace semantics {

// How a line bears on a proof that register 8 or 9 is dead after an earlier line.
enum class Bearing : unsigned char {
    Unknown,    // not worked out: no proof may need it
    Pass,       // neither reads nor sets the register, and does not transfer control
    Set,        // sets the register without reading it, and sets L>, A> and EQ
    SetQuietly, // sets it without reading it, but not those status bits (CLR, SETO, STWP, MPY)
    ReadStatus, // passes the register but reads the status register (STST)
    Read,       // reads it: as a value, as an address, or through register 10
    Stop,       // may transfer control, or is a line the instruction model does not understand
};

// What a line does to the carry and overflow bits in every output of the tool.
enum class Carry : unsigned char {
    Keeps,  // leaves both, or sets one of them the same way in every output
    Sets,   // sets both, and every output keeps the line
    Breaks, // sets both, but an output may drop the line or replace it by one that does not
};

// A generated line and what the generator knows of it.
struct NotedLine {
    std::string text;
    Bearing r8 = Bearing::Unknown;
    Bearing r9 = Bearing::Unknown;
    Carry carry = Carry::Keeps;
    std::string label; // the kind of line, where it decides a proof
};

// What `line` does to the carry and overflow bits, read from its mnemonic: S 8,8 and NEG 8
// break them (the clear-store and negated-constant folds replace them by CLR and LI).
Carry carryOf(const std::string& line);

// Why the general store rule must decline a body.
enum BodyDecline {
    declineNone,
    declineReads8,        // register 8 read as a value while it holds the slot's address
    declineNoValue,       // no line writes register 8
    declineUses9,         // register 9 read or written, directly or through register 10
    declineReads11,       // register 11 read after a BL 15 push
    declineStackValue,    // register 14 used as a value
    declineUnbalanced,    // a stack move the rule does not follow
    declineDroppedWord,   // the dropped push read or popped
    declineStackText,     // a stack displacement not a plain number from 0 to 32767
    declineStatus,        // STST
    declineLabel,         // a label alone among the value lines
    declineTransfer,      // a jump, a call, a return or X
    declineNotUnderstood, // a directive, a label with an instruction, a leading zero, a tab
    declineSlotRead,      // a read through the slot's address not known to reach at or above the
                          // stack pointer before the push (a name, below it, the offset unknown)
    kBodyDeclineCount
};

// The reason's name, for the report.
const char* bodyDeclineName(int decline);

// The store around a body. Offsets count bytes from the stack pointer the program started with.
struct StoreFrame {
    int programDepth = 0;     // bytes of temporaries the program has pushed before the store
    int slotOffset = 0;       // the slot's offset from the stack pointer before the prefix's push
    bool offsetKnown = true;  // the prefix writes the offset as a plain number (not a name, hex)
    bool pushByCall = true;   // the prefix pushes with BL 15, which sets register 11
    bool r11Readable = false; // register 11 holds the same value in every output
    bool endWithLoad = false; // the last value line loads register 8 from memory
};

struct ValueBody {
    std::vector<NotedLine> lines;    // register 9 noted on each, register 8 not
    std::vector<std::string> forms;  // its value lines' mnemonics, operand forms and stack uses
    bool endsWithMemoryLoad = false; // the last value line is MOV <memory>,8
    bool pushesByCall = false;       // an inner BL 15 sets register 11 in every output
};

// A body for `frame` of `steps` value lines or so (more where pushes must be popped and register
// 8 written), with `comments` comment lines among them, carrying `decline`.
ValueBody generateValueBody(Rng& rng, const StoreFrame& frame, int decline, int steps,
                            int comments);

} // namespace semantics
