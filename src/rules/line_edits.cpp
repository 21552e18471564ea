/*
 * Splices new lines out of views into decoded ones, finding each cut by pointer distance instead
 * of parsing the text again. The tail after the operands, blanks and comment included, is carried
 * over unchanged.
 */
#include "rules/line_edits.h"

#include "rules/registers.h"

namespace {

// Where the line's operand field ends: after its last operand, or its mnemonic.
std::size_t operandsEnd(const DecodedLine& line) {
    const Instruction& ins = line.ins;
    const Operand& last = ins.destination.mode != OperandMode::NONE ? ins.destination : ins.source;
    if (last.mode == OperandMode::NONE || last.text.data() == nullptr) {
        std::size_t at = line.text.find_first_not_of(' ');
        // " RT x" gives 3; an all-blank line gives its full size, so the tail cut there is empty.
        at = line.text.find(' ', at == std::string_view::npos ? line.text.size() : at);
        return at == std::string_view::npos ? line.text.size() : at;
    }
    return static_cast<std::size_t>(last.text.data() - line.text.data()) + last.text.size();
}

} // namespace

void addWithOperand(const DecodedLine& line, const Operand& operand, std::string_view text,
                    Replacement& out) {
    // Valid only if `operand` views this same line's text: in " MOV @X,8" the operand 8 is at
    // offset 8.
    std::size_t at = static_cast<std::size_t>(operand.text.data() - line.text.data());
    out.append(line.text.substr(0, at))
        .append(text)
        .append(line.text.substr(at + operand.text.size()));
    out.endLine();
}

void addInstruction(std::string_view mnemonic, std::string_view first, std::string_view second,
                    const DecodedLine& rest, Replacement& out) {
    out.append(" ").append(mnemonic).append(" ").append(first);
    if (!second.empty())
        out.append(",").append(second);
    out.append(textAfterOperands(rest));
    out.endLine();
}

std::string_view textAfterOperands(const DecodedLine& line) {
    return line.text.substr(operandsEnd(line));
}

int operandBytes(std::string_view text) {
    // Callers add this to WORD for the opcode, so INC @X counts 4 bytes.
    return text.starts_with('@') ? WORD : 0;
}
