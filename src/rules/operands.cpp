#include "rules/operands.h"

#include "rules/patterns.h"

namespace {

constexpr int LAST_REGISTER = 15;
constexpr int32_t LARGEST_WORD = 65535;
constexpr int32_t LARGEST_DISPLACEMENT = 32767; // above it a displacement wraps below the pointer

bool endsDisplacement(char c) {
    return c == '(' || c == ',' || c == ' ';
}

// Reads plain decimal digits, at least one, as a value up to LARGEST_WORD.
bool readDigits(std::string_view text, int32_t& value) {
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
        if (value > LARGEST_WORD)
            return false;
    }
    return true;
}

} // namespace

bool findSourceOperand(std::string_view line, SourceOperand& operand) {
    // Plain loops: this runs for every candidate line, and the "@" is near the start.
    std::size_t at = 0;
    while (at < line.size() && line[at] != '@')
        ++at;
    if (at == line.size())
        return false;
    // A quote in the operand field (it ends at the first blank) starts a character constant,
    // which may hold blanks, commas and parentheses: such an operand is not read at all.
    for (std::size_t i = at + 1; i < line.size() && line[i] != ' '; ++i) {
        if (line[i] == '\'')
            return false;
    }
    std::size_t end = at + 1;
    while (end < line.size() && !endsDisplacement(line[end]))
        ++end;
    operand = SourceOperand{};
    operand.displacement = line.substr(at + 1, end - at - 1);
    if (end < line.size() && line[end] == '(') {
        operand.hasBase = true;
        std::size_t close = end + 1;
        while (close < line.size() && line[close] != ')')
            ++close;
        operand.base = line.substr(end + 1, close - end - 1);
        if (close == line.size())
            return true;
        operand.baseClosed = true;
        end = close + 1;
    }
    operand.rest = line.substr(end);
    return true;
}

int baseRegister(const SourceOperand& operand) {
    if (!operand.hasBase)
        return NO_BASE;
    std::string_view base = operand.base;
    if (!operand.baseClosed || (base.size() > 1 && base[0] == '0'))
        return ODD_BASE;
    int32_t value = 0;
    if (!readDigits(base, value) || value > LAST_REGISTER)
        return ODD_BASE;
    return value;
}

bool isFollowedBy(std::string_view rest, std::string_view text) {
    return rest.starts_with(text) && (rest.size() == text.size() || rest[text.size()] == ' ');
}

bool readPlainDisplacement(std::string_view text, int32_t& value) {
    std::size_t minus = text.find('-');
    if (minus == std::string_view::npos)
        return readDigits(text, value);
    int32_t first = 0;
    int32_t second = 0;
    if (!readDigits(text.substr(0, minus), first) || !readDigits(text.substr(minus + 1), second))
        return false;
    value = first - second;
    return true;
}

bool isSafeValueLine(std::string_view line, std::string_view destination, int32_t minStack,
                     Register8 register8) {
    SourceOperand operand;
    if (!findSourceOperand(line, operand) || !isFollowedBy(operand.rest, destination))
        return false;
    int base = baseRegister(operand);
    if (base == NO_BASE)
        return true;
    if (base == ODD_BASE || base == ADDRESS_REGISTER || base == BYTE_POINTER ||
        base == RETURN_ADDRESS)
        return false;
    if (base == REGISTER_8)
        return register8 == Register8::SAME;
    if (base != STACK_POINTER)
        return true;
    int32_t displacement = 0;
    return readPlainDisplacement(operand.displacement, displacement) && displacement >= minStack &&
           displacement <= LARGEST_DISPLACEMENT;
}
