// Lines built from the decoded lines of a turn: a line with one operand written otherwise, or a
// line made from the parts of others. The operand views point into the decoded line's text.
#pragma once

#include "rules/decoded_lines.h"
#include "rules/registers.h"
#include "rules/replacement.h"

#include <cstddef>
#include <string_view>

// Adds `line`'s text with `operand` (one of its operands) written as `text`.
void addWithOperand(const DecodedLine& line, const Operand& operand, std::string_view text,
                    Replacement& out);

// Adds " MNEMONIC first[,second]" and then what followed the operands on `rest`: a line of
// the given operands, keeping `rest`'s comment.
void addInstruction(std::string_view mnemonic, std::string_view first, std::string_view second,
                    const DecodedLine& rest, Replacement& out);

// The text of `line` before `part`, a view into it: cut without substr's bounds check.
inline std::string_view textBefore(const DecodedLine& line, std::string_view part) {
    return {line.text.data(), static_cast<std::size_t>(part.data() - line.text.data())};
}

// The text of `line` after `part`, a view into it.
inline std::string_view textAfter(const DecodedLine& line, std::string_view part) {
    const char* end = part.data() + part.size();
    return {end, static_cast<std::size_t>(line.text.data() + line.text.size() - end)};
}

// Where the operand field of a line without operands ends: after its mnemonic.
std::size_t mnemonicEnd(std::string_view line);

// The text after the line's operands: empty, or blanks and a comment. Inline: the rules ask for
// it of most lines they write.
inline std::string_view textAfterOperands(const DecodedLine& line) {
    const Instruction& ins = line.ins;
    const Operand& last = ins.destination.mode != OperandMode::NONE ? ins.destination : ins.source;
    std::size_t end =
        last.mode == OperandMode::NONE || last.text.data() == nullptr
            ? mnemonicEnd(line.text)
            : static_cast<std::size_t>(last.text.data() - line.text.data()) + last.text.size();
    return {line.text.data() + end, line.text.size() - end};
}

// The bytes of code of a general operand written as `text`: 2 for the @ forms, else 0.
inline int operandBytes(std::string_view text) {
    return text.starts_with('@') ? WORD : 0;
}
