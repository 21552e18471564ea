#include "rules/line_edits.h"

void addWithOperand(const DecodedLine& line, const Operand& operand, std::string_view text,
                    Replacement& out) {
    // The parts before and after the operand, cut without substr's bounds checks: the operand
    // lies within the line.
    const char* start = line.text.data();
    auto at = static_cast<std::size_t>(operand.text.data() - start);
    std::size_t after = at + operand.text.size();
    out.append({start, at}).append(text).append({start + after, line.text.size() - after});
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
    at = line.find(' ', at == std::string_view::npos ? line.size() : at);
    return at == std::string_view::npos ? line.size() : at;
}
