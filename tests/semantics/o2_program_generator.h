// A seeded generator of programs for the rewrites of -O2: stores of random value bodies (see
// value_body_generator.h) with every prefix, push and store, the folds that -O2 proves (a load
// and its store made one move, a reload after INC or DEC dropped, a cleared register stored to
// memory), and after each of them statements that decide the liveness proof the rewrite rests on
// or keep it from deciding: registers 8 and 9 set or read, register 10 read through, transfers,
// directives, lines the instruction model does not understand, comment runs up to and past the
// proof's lookahead and the window's reach, and the end of the program. Every line is noted with
// what it does to registers 8 and 9, so that each proof can be worked out from the program alone.
#pragma once

#include "program_generator.h"
#include "value_body_generator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace semantics {

enum class SiteKind : unsigned char {
    Store,   // a store into a stack slot: the general store rule
    Combine, // MOV src,8 / MOV 8,dst
    Reload,  // INC|DEC @x / MOV @y,8
    Clear,   // S 8,8 / MOV 8,@x
};

// Why a fold must be declined whatever the proof says.
enum FoldDecline {
    foldNone,
    foldThrough8,       // the store's destination is based on register 8
    foldThrough10,      // the store's destination is based on register 10
    foldByteMove,       // MOVB in place of MOV
    foldRegisterSource, // the load's source is a register
    kFoldDeclineCount
};

const char* foldDeclineName(int decline);

// A place where an -O2 rule may apply.
struct O2Site {
    SiteKind kind = SiteKind::Store;
    std::size_t first = 0; // the pattern's first line, where the turn that may rewrite it starts
    std::size_t last = 0;  // its last line: the store, or the fold's second line
    int decline = 0;       // a BodyDecline for a store, a FoldDecline for a fold
    std::vector<std::string> forms; // a store's prefix, push and store, and its value lines' forms
    bool mayMerge = false;          // a word store whose last value line is MOV <memory>,8
    bool namesSlot = false;         // a value line names the slot (through R8 or as @d(14))
};

struct O2Program {
    GeneratedProgram program;     // its lines, constraints and cut points
    std::vector<NotedLine> notes; // one per line
    std::vector<O2Site> sites;
};

O2Program generateO2Program(std::uint64_t seed);

// The liveness proof's limits: lines read after the pattern, and lines a turn sees from its first.
inline constexpr int kProofLookahead = 32;
inline constexpr int kWindowReach = 64;

struct ProofVerdict {
    bool dead = false;
    std::string decider; // the label of the line that decided, or why nothing did
};

// Whether register `reg` (8 or 9) is dead after the site, worked out from the notes as the
// liveness proof works it out: `withStatus` also requires the line that sets it to set the
// status bits, with no STST before it. The proof sees the lines of a turn that begins at line
// `reachFirst` (the site's first line when it is -1).
ProofVerdict proveDead(const O2Program& program, const O2Site& site, int reg, bool withStatus,
                       long reachFirst = -1);

// The deciders the generator places after stores for register 9 and after folds and stores for
// register 8, each of which the programs must reach.
const std::vector<std::string>& placedDeciders(int reg);

} // namespace semantics
