// Lines built from the decoded lines of a turn: a line with one operand written otherwise, or a
// line made from the parts of others. The operand views point into the decoded line's text.
#pragma once

#include "rules/decoded_lines.h"
#include "rules/replacement.h"

#include <string_view>

// Adds `line`'s text with `operand` (one of its operands) written as `text`.
void addWithOperand(const DecodedLine& line, const Operand& operand, std::string_view text,
                    Replacement& out);

// Adds " MNEMONIC first[,second]" and then what followed the operands on `rest`: a line of
// the given operands, keeping `rest`'s comment.
void addInstruction(std::string_view mnemonic, std::string_view first, std::string_view second,
                    const DecodedLine& rest, Replacement& out);

// The text after the line's operands: empty, or blanks and a comment.
std::string_view textAfterOperands(const DecodedLine& line);

// The bytes of code of a general operand written as `text`: 2 for the @ forms, else 0.
int operandBytes(std::string_view text);
