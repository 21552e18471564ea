// The lines of a turn as the instruction model reads them, each decoded at most once while it is
// in the window: the -O2 rules and their proofs read the lines of a statement, and the next turn's
// rule reads the statement that a proof has read.
#pragma once

#include "rules/instruction_model.h"
#include "rules/turn.h"

#include <string_view>

struct DecodedLine {
    LineKind kind = LineKind::NOT_UNDERSTOOD;
    Instruction ins;       // its operand views point into `text`
    std::string_view text; // a copy of the line decoded
};

// Line `i` of the turn decoded, or a NOT_UNDERSTOOD line with an empty text past the turn's last
// line. Its text is a copy of the line (a comment's is "*"), which its views point into; valid
// for the turn.
const DecodedLine& decodedLine(const Turn& turn, int i);

// Forgets which turn asked for which line: a new run numbers its lines from 0 again.
void resetDecodedLines();
