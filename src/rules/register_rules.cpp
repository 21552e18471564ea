// Rules for short runs that work through registers 8 and 9 and static variables: a copy to
// register 9 folded into the load, a reload after INC or DEC dropped, a cleared register stored
// to memory turned into CLR, and a negated constant folded into its load. Each examines a fixed
// few lines; the -O2 forms proved from the lines that follow are in proved_folds.cpp.
#include "rules/numbers.h"
#include "rules/operands.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

namespace {

constexpr std::size_t STORE_OPERAND_START = 7; // " MOV 8,@x": the operand at the 8th character

// A comment line, or a label line alone (a label with an instruction after it would run that
// instruction), which the compiler puts between statements. Trailing blanks are allowed.
bool isPassThrough(std::string_view line) {
    if (beginsWith(line, COMMENT_START))
        return true;
    if (!beginsWith(line, LABEL_START))
        return false;
    std::size_t labelEnd = line.find_first_of(" \t");
    return labelEnd == std::string_view::npos ||
           line.find_first_not_of(' ', labelEnd) == std::string_view::npos;
}

// The base of `operand` is none, or a plain register other than register 8 and the pointer to
// its low byte: reading through it does not depend on register 8.
bool readsNotThrough8(const SourceOperand& operand) {
    int base = baseRegister(operand);
    return base != ODD_BASE && base != VALUE_REGISTER && base != BYTE_POINTER;
}

// A line that loads register 8 without reading it: S 8,8, LI 8,..., MOV @x,8 (not through
// register 8) and, where `withStack`, MOV 14,8 and MOV *14,8.
bool isLoadOf8(std::string_view line, bool withStack) {
    if (equals(line, S_8_8) || beginsWith(line, LI_8_COMMA))
        return true;
    SourceOperand operand;
    if (isMemoryLoadOf8(line, operand))
        return readsNotThrough8(operand);
    return withStack && (equals(line, MOV_14_8) || equals(line, MOV_TOP_8));
}

// The constant of " LI 8,n" is a plain decimal number: digits up to the end or to a blank.
bool isPlainConstant(std::string_view line) {
    std::size_t i = LI_CONSTANT_START;
    while (i < line.size() && isDigit(line[i]))
        ++i;
    return i > LI_CONSTANT_START && (i == line.size() || line[i] == ' ');
}

} // namespace

// MOV @x,8 / MOV 8,9 / load of 8 / store through 9  ->  MOV @x,9 / load / store.
// Examines 4 lines, writes 3, consumes 4.
Rewrite ruleFoldRegisterCopy(const Turn& turn, Replacement& out) {
    std::string_view line1 = turn.line(0);
    // Most loads of register 8 are not copied to register 9: the cheap test of line 2 comes
    // before the look at line 1's operand, which must end the line with its ",8" (the rewrite
    // replaces the last character).
    if (!beginsWith(line1, MOV_MEMORY) || !line1.ends_with(INTO_8) ||
        !equals(turn.line(1), MOV_8_9))
        return DECLINED;
    SourceOperand operand;
    if (!findSourceOperand(line1, operand) || operand.rest != INTO_8)
        return DECLINED;
    std::string_view load = turn.line(2);
    std::string_view store = turn.line(3);
    if (!isLoadOf8(load, false) || !isStoreThrough9(store))
        return DECLINED;
    out.append(line1.substr(0, line1.size() - 1)).append("9");
    out.endLine();
    out.add(load);
    out.add(store);
    return {4, 2};
}

// INC @x (or DEC @x) / MOV @y... / comment or label / load of 8  ->  INC @x / comment or label.
// The reload is dead since line 4 loads register 8 again. Examines 4 lines, writes 2, consumes 3.
Rewrite ruleDropReloadAfterIncDec(const Turn& turn, Replacement& out) {
    SourceOperand reload;
    std::string_view between = turn.line(2);
    if (!isIncOrDecOfMemory(turn.line(0)) || !isMemoryLoadOf8(turn.line(1), reload) ||
        !isPassThrough(between) || !isLoadOf8(turn.line(3), true))
        return DECLINED;
    out.add(turn.line(0));
    out.add(between);
    return {3, 4};
}

// S 8,8 / MOV 8,@x / comment or label / load of 8  ->  CLR @x / comment or label.
// Examines 4 lines, writes 2, consumes 3.
Rewrite ruleFoldClearStore(const Turn& turn, Replacement& out) {
    std::string_view store = turn.line(1);
    std::string_view between = turn.line(2);
    if (!equals(turn.line(0), S_8_8) || !isClearableStore(store) || !isPassThrough(between) ||
        !isLoadOf8(turn.line(3), true))
        return DECLINED;
    out.append(CLR).append(store.substr(STORE_OPERAND_START));
    out.endLine();
    out.add(between);
    return {3, 2};
}

// LI 8,n / NEG 8 / BL 15  ->  LI 8,-n / BL 15. Examines 3 lines, writes 2, consumes 3.
Rewrite ruleFoldNegatedConstant(const Turn& turn, Replacement& out) {
    std::string_view line1 = turn.line(0);
    if (!beginsWith(line1, LI_8_COMMA) || !isPlainConstant(line1) || !equals(turn.line(1), NEG_8) ||
        !equals(turn.line(2), BL_15))
        return DECLINED;
    out.append(LI_8_NEGATIVE).append(line1.substr(LI_CONSTANT_START));
    out.endLine();
    out.add(BL_15);
    return {3, 2};
}
