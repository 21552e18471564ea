#include "rules/operands.h"

#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"

namespace {

constexpr int32_t LARGEST_DISPLACEMENT = 32767; // above it a displacement wraps below the pointer

bool endsDisplacement(char c) {
    return c == '(' || c == ',' || c == ' ';
}

// Reads the source operand whose "@" is at `at`, the line's first "@", as findSourceOperand
// does. A quote in the operand field (it ends at the first blank) starts a character constant,
// which may hold blanks, commas and parentheses: such an operand is not read at all. The field
// is read once: up to the displacement's end, then on to the blank.
bool readSourceOperandAt(std::string_view line, std::size_t at, SourceOperand& operand) {
    std::size_t end = at + 1;
    for (; end < line.size() && !endsDisplacement(line[end]); ++end) {
        if (line[end] == '\'')
            return false;
    }
    for (std::size_t i = end; i < line.size() && line[i] != ' '; ++i) {
        if (line[i] == '\'')
            return false;
    }
    operand = SourceOperand{};
    operand.displacement = slice(line, at + 1, end);
    if (end < line.size() && line[end] == '(') {
        operand.hasBase = true;
        std::size_t close = end + 1;
        while (close < line.size() && line[close] != ')')
            ++close;
        operand.base = slice(line, end + 1, close);
        if (close == line.size())
            return true;
        operand.baseClosed = true;
        end = close + 1;
    }
    operand.rest = slice(line, end, line.size());
    return true;
}

} // namespace

bool findSourceOperand(std::string_view line, SourceOperand& operand) {
    // A plain loop: this runs for every candidate line, and the "@" is near the start.
    std::size_t at = 0;
    while (at < line.size() && line[at] != '@')
        ++at;
    return at < line.size() && readSourceOperandAt(line, at, operand);
}

int baseRegister(const SourceOperand& operand) {
    if (!operand.hasBase)
        return NO_BASE;
    if (!operand.baseClosed)
        return ODD_BASE;
    int reg = readRegister(operand.base);
    return reg >= 0 ? reg : ODD_BASE;
}

bool isFollowedBy(std::string_view rest, std::string_view text) {
    // The blank test keeps ",8" from matching the start of ",80".
    return rest.starts_with(text) && (rest.size() == text.size() || rest[text.size()] == ' ');
}

bool isSafeValueLine(std::string_view line, std::string_view destination, int32_t minStack,
                     Register8 register8) {
    SourceOperand operand;
    if (!findSourceOperand(line, operand) || !isFollowedBy(operand.rest, destination) ||
        usesLineAddress(line))
        return false;
    int base = baseRegister(operand);
    if (base == NO_BASE)
        return true;
    if (base == ODD_BASE || base == ADDRESS_REGISTER || base == BYTE_POINTER ||
        base == RETURN_REGISTER)
        return false;
    if (base == VALUE_REGISTER)
        return register8 == Register8::SAME;
    if (base != STACK_POINTER)
        return true;
    std::optional<int32_t> displacement = readPlainDisplacement(operand.displacement);
    return displacement && *displacement >= minStack && *displacement <= LARGEST_DISPLACEMENT;
}

bool isMemoryLoadOf8(std::string_view line, SourceOperand& operand) {
    // " MOV @": the line's first "@" ends the text tested.
    return beginsWith(line, MOV_MEMORY) &&
           readSourceOperandAt(line, MOV_MEMORY.size() - 1, operand) &&
           isFollowedBy(operand.rest, INTO_8);
}

bool isClearableStore(std::string_view line) {
    // " MOV 8,@": the line's first "@" ends the text tested. The CLR that takes the operand stands
    // where the S 8,8 stood, 2 bytes earlier.
    SourceOperand target;
    if (!beginsWith(line, MOV_8_TO_MEMORY) ||
        !readSourceOperandAt(line, MOV_8_TO_MEMORY.size() - 1, target) || usesLineAddress(line))
        return false;
    int base = baseRegister(target);
    return base != ODD_BASE && base != VALUE_REGISTER;
}
