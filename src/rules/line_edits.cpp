/*
 * Each add function appends one whole line to the output piece by piece, copying unchanged text,
 * comment included, from a decoded line.
 */
#include "rules/line_edits.h"

void addWithOperand(const DecodedLine& line, const Operand& operand, std::string_view text,
                    Replacement& out) {
    // Both cuts are pointer differences, so an equal text stored elsewhere would not do for the
    // operand.
    out.append(textBefore(line, operand.text)).append(text).append(textAfter(line, operand.text));
    out.endLine();
}

void addInstruction(std::string_view mnemonic, std::string_view first, std::string_view second,
                    const DecodedLine& rest, Replacement& out) {
    out.append(" ").append(mnemonic).append(" ").append(first);
    if (!second.empty())
        out.append(",").append(second);
    // Most lines the compiler writes have no comment.
    if (std::string_view after = textAfterOperands(rest); !after.empty())
        out.append(after);
    out.endLine();
}

std::size_t mnemonicEnd(std::string_view line) {
    std::size_t at = line.find_first_not_of(' ');
    // " RT" has no blank after its mnemonic, so the result is its size, 3; an all-blank line also
    // gives its size.
    at = line.find(' ', at == std::string_view::npos ? line.size() : at);
    return at == std::string_view::npos ? line.size() : at;
}
