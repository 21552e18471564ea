// Lines as the instruction model reads them, remembered by their text: the compiler writes the
// same few dozen lines over and over (" BL 15", " MOV 14,8", " MOV @N,8"), and the -O2 rules and
// their proofs read every line of a statement, often twice.
#pragma once

#include "rules/instruction_model.h"

#include <string_view>

struct DecodedLine {
    LineKind kind = LineKind::NOT_UNDERSTOOD;
    Instruction ins;       // its operand views point into `text`
    std::string_view text; // the line as decoded: a copy, not the line itself
};

// `line` decoded, as decodeLine does it. The result stays valid until the next call; its views
// point into its own copy of the line (see copyDecoded).
const DecodedLine& decodeKnown(std::string_view line);

// Takes the line at the peek position into `line`, moves the peek position on, and returns it
// decoded as decodeKnown does. At the end of the input or of the window's reach `line` is empty
// and the kind is NOT_UNDERSTOOD.
const DecodedLine& peekDecoded(std::string_view& line);

// Copies `decoded`'s instruction into `ins`, its operand views moved onto `line`, the same text.
void copyDecoded(const DecodedLine& decoded, std::string_view line, Instruction& ins);
