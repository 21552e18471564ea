// Rules for short runs that work through registers 8 and 9 and static variables: a copy to
// register 9 folded into the load, a reload after INC or DEC dropped, a cleared register stored
// to memory turned into CLR, and a negated constant folded into its load.
#include "io/channels.h"
#include "rules/decoded_lines.h"
#include "rules/families.h"
#include "rules/instruction_model.h"
#include "rules/liveness.h"
#include "rules/operands.h"
#include "rules/patterns.h"

namespace {

constexpr std::string_view INTO_8 = ",8"; // follows the source operand of a load into register 8
constexpr std::size_t STORE_OPERAND_START =
    7; // " MOV 8,@x": the operand starts at the 8th character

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
    return base != ODD_BASE && base != REGISTER_8 && base != BYTE_POINTER;
}

// MOV 8,@x whose target CLR @x addresses alike: not through register 8, which is 0 in the
// input and not after the fold, nor through a base that is not a plain number.
bool isClearableStore(std::string_view line) {
    SourceOperand target;
    return beginsWith(line, MOV_8_TO_MEMORY) && findSourceOperand(line, target) &&
           baseRegister(target) != ODD_BASE && baseRegister(target) != REGISTER_8;
}

// MOV @...,8: its source operand is followed by ",8", then the end or a blank.
bool isMemoryLoadOf8(std::string_view line, SourceOperand& operand) {
    return beginsWith(line, MOV_MEMORY) && findSourceOperand(line, operand) &&
           isFollowedBy(operand.rest, INTO_8);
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
bool ruleFoldRegisterCopy(std::string_view line1) {
    // Most loads of register 8 are not copied to register 9: the cheap test of line 2 comes
    // before the look at line 1's operand, which must end the line with its ",8" (the rewrite
    // replaces the last character).
    if (!line1.ends_with(INTO_8) || !equals(peekNext(), MOV_8_9))
        return false;
    SourceOperand operand;
    if (!findSourceOperand(line1, operand) || operand.rest != INTO_8)
        return false;
    std::string_view line3 = peekNext();
    if (!isLoadOf8(line3, false))
        return false;
    std::string_view line4 = peekNext();
    if (!equals(line4, STORE_WORD) && !equals(line4, STORE_BYTE))
        return false;
    LineBuffer loadInto9;
    loadInto9.append(line1.substr(0, line1.size() - 1)).append("9");
    writeLine(loadInto9.view(), outputChannel);
    writeLine(line3, outputChannel);
    writeLine(line4, outputChannel);
    finishRule(Rule::FOLD_REGISTER_COPY, 4, 2);
    return true;
}

// INC @x (or DEC @x) / MOV @y... / comment or label / load of 8  ->  INC @x / comment or label.
// The reload is dead since line 4 loads register 8 again. Examines 4 lines, writes 2, consumes 3.
bool ruleDropReloadAfterIncDec(std::string_view line1) {
    SourceOperand reload;
    if (!isMemoryLoadOf8(peekNext(), reload))
        return false;
    std::string_view line3 = peekNext();
    if (!isPassThrough(line3) || !isLoadOf8(peekNext(), true))
        return false;
    writeLine(line1, outputChannel);
    writeLine(line3, outputChannel);
    finishRule(Rule::DROP_RELOAD_AFTER_INC_DEC, 3, 4);
    return true;
}

// S 8,8 / MOV 8,@x / comment or label / load of 8  ->  CLR @x / comment or label.
// Examines 4 lines, writes 2, consumes 3.
bool ruleFoldClearStore(std::string_view) {
    std::string_view line2 = peekNext();
    if (!isClearableStore(line2))
        return false;
    std::string_view line3 = peekNext();
    if (!isPassThrough(line3) || !isLoadOf8(peekNext(), true))
        return false;
    LineBuffer clear;
    clear.append(CLR).append(line2.substr(STORE_OPERAND_START));
    writeLine(clear.view(), outputChannel);
    writeLine(line3, outputChannel);
    finishRule(Rule::FOLD_CLEAR_STORE, 3, 2);
    return true;
}

// LI 8,n / NEG 8 / BL 15  ->  LI 8,-n / BL 15. Examines 3 lines, writes 2, consumes 3.
bool ruleFoldNegatedConstant(std::string_view line1) {
    if (!isPlainConstant(line1))
        return false;
    if (!equals(peekNext(), NEG_8))
        return false;
    std::string_view line3 = peekNext();
    if (!equals(line3, BL_15))
        return false;
    LineBuffer negated;
    negated.append(LI_8_NEGATIVE).append(line1.substr(LI_CONSTANT_START));
    writeLine(negated.view(), outputChannel);
    writeLine(line3, outputChannel);
    finishRule(Rule::FOLD_NEGATED_CONSTANT, 3, 2);
    return true;
}

// -O2: the reload drop and the clear-store fold wherever register 8 is dead after their second
// line, and a load of register 8 stored to memory made one move.

// INC @x (or DEC @x) / MOV @y,8  ->  INC @x, when register 8 is dead after the load and the line
// that sets it again sets the status bits as the load did. Examines 2 lines and the proof's,
// writes 1, consumes 2.
bool ruleDropDeadReload(std::string_view line1) {
    SourceOperand reload;
    if (!isMemoryLoadOf8(peekNext(), reload) || !isDeadAhead(REGISTER_8, Proof::VALUE_AND_STATUS))
        return false;
    writeLine(line1, outputChannel);
    finishRule(Rule::DROP_RELOAD_AFTER_INC_DEC, 2, 4);
    return true;
}

// S 8,8 / MOV 8,@x  ->  CLR @x, when register 8 is dead after the store. Examines 2 lines and
// the proof's, writes 1, consumes 2.
bool ruleFoldDeadClearStore(std::string_view) {
    std::string_view line2 = peekNext();
    if (!isClearableStore(line2) || !isDeadAhead(REGISTER_8, Proof::VALUE_AND_STATUS))
        return false;
    LineBuffer clear;
    clear.append(CLR).append(line2.substr(STORE_OPERAND_START));
    writeLine(clear.view(), outputChannel);
    finishRule(Rule::FOLD_CLEAR_STORE, 2, 2);
    return true;
}

// MOV src,8 / MOV 8,dst  ->  MOV src,dst, with src and dst in memory, dst not based on register
// 8 or 10 (its address would change with register 8), and register 8 dead after the store.
// Examines 2 lines and the proof's, writes 1, consumes 2.
bool ruleCombineLoadAndStore(std::string_view line1) {
    std::string_view line2 = peekNext();
    if (!beginsWith(line2, MOV_8_COMMA)) // the cheap test first: most loads are not stored
        return false;
    Instruction load;
    Instruction store;
    const DecodedLine& first = decodeKnown(line1);
    copyDecoded(first, line1, load);
    if (first.kind != LineKind::INSTRUCTION || !isMnemonic(load, "MOV") ||
        !isMemoryOperand(load.source) || load.destination.mode != OperandMode::REGISTER ||
        load.destination.reg != REGISTER_8)
        return false;
    const DecodedLine& second = decodeKnown(line2);
    copyDecoded(second, line2, store);
    if (second.kind != LineKind::INSTRUCTION || !isMnemonic(store, "MOV") ||
        store.source.mode != OperandMode::REGISTER || store.source.reg != REGISTER_8 ||
        !isMemoryOperand(store.destination) || store.destination.reg == REGISTER_8 ||
        store.destination.reg == BYTE_POINTER || !isDeadAhead(REGISTER_8, Proof::VALUE))
        return false;
    // Measured before it is built: the move must be a line the reader takes whole.
    if (line1.size() - load.destination.text.size() + store.destination.text.size() >
        MAX_LINE_CHARS)
        return false;
    std::size_t destinationAt =
        static_cast<std::size_t>(load.destination.text.data() - line1.data());
    LineBuffer move;
    move.append(line1.substr(0, destinationAt))
        .append(store.destination.text)
        .append(line1.substr(destinationAt + load.destination.text.size()));
    writeLine(move.view(), outputChannel);
    finishRule(Rule::MOVE_COMBINED, 2, 2);
    return true;
}
