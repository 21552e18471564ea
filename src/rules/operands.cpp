/*
 * Splits a line at its first "@" into displacement, base and remaining text, and decides from
 * these parts whether a rewrite may use the line. The parts are views into the line, so its
 * characters must outlive the SourceOperand. baseRegister reduces the base to a number or a
 * marker, on which the safety tests then branch.
 */
#include "rules/operands.h"

#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"

namespace {

constexpr int32_t LARGEST_DISPLACEMENT = 32767; // above it a displacement wraps below the pointer

bool endsDisplacement(char c) {
    return c == '(' || c == ',' || c == ' ';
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
    // Clears what an earlier search left in a reused operand; the failing returns above leave it
    // untouched.
    operand = SourceOperand{};
    operand.displacement = line.substr(at + 1, end - at - 1);
    if (end < line.size() && line[end] == '(') {
        operand.hasBase = true;
        std::size_t close = end + 1;
        while (close < line.size() && line[close] != ')')
            ++close;
        operand.base = line.substr(end + 1, close - end - 1);
        // Still a success: baseClosed stays false and rest empty, so baseRegister answers
        // ODD_BASE.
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
    if (!findSourceOperand(line, operand) || !isFollowedBy(operand.rest, destination))
        return false;
    int base = baseRegister(operand);
    // Without a base the address depends on no register, so the displacement may be a name or an
    // expression.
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
    // With minStack 2, "@6-2(14)" gives 4 and passes, while "@0(14)" and a name before "(14)" are
    // refused.
    return displacement && *displacement >= minStack && *displacement <= LARGEST_DISPLACEMENT;
}

bool isMemoryLoadOf8(std::string_view line, SourceOperand& operand) {
    // The operand may be filled even when the result is false, so it is meaningful only after
    // true.
    return beginsWith(line, MOV_MEMORY) && findSourceOperand(line, operand) &&
           isFollowedBy(operand.rest, INTO_8);
}

bool isClearableStore(std::string_view line) {
    SourceOperand target;
    // The first "@" of such a line is in its destination, so the source operand search finds the
    // store's target.
    return beginsWith(line, MOV_8_TO_MEMORY) && findSourceOperand(line, target) &&
           baseRegister(target) != ODD_BASE && baseRegister(target) != VALUE_REGISTER;
}
