// -O2: table entries addressed without arithmetic in register 8: a table's address pushed and
// added back after the index is doubled is added at once, and an address added to register 8
// just before a read through it becomes the displacement of an indexed operand.
#include "rules/decoded_lines.h"
#include "rules/line_edits.h"
#include "rules/liveness.h"
#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

namespace {

constexpr int32_t LARGEST_DISPLACEMENT = 32767; // above it a displacement wraps below the pointer

// True when the operand is read the same whatever register 8 holds and whether or not a word
// was pushed since: not register 8 or 14 itself, not through register 8 or 10 (which points at
// registers 8 and 9), nor 11 (which BL 15 sets), and no stack operand that names the pushed
// word.
bool isIndexSource(const Operand& operand) {
    if (isRegister(operand, VALUE_REGISTER) || isRegister(operand, STACK_POINTER) ||
        isRegister(operand, RETURN_REGISTER))
        return false;
    if (isBasedOn(operand, VALUE_REGISTER) || isBasedOn(operand, BYTE_POINTER) ||
        isBasedOn(operand, RETURN_REGISTER))
        return false;
    return !isBasedOn(operand, STACK_POINTER);
}

// The operand as it reads with the word pushed no longer there: @d(14) 2 lower (*14 for 2), an
// operand not based on register 14 as it stands; empty when it names the pushed word or its
// displacement is no plain number.
bool rebasedIndex(const Operand& operand, LineBuffer& out) {
    if (!isBasedOn(operand, STACK_POINTER)) {
        out.append(operand.text);
        return isIndexSource(operand);
    }
    if (operand.mode != OperandMode::INDEXED)
        return false;
    std::optional<int32_t> d = readPlainDisplacement(operand.displacement);
    if (!d || *d < WORD || *d > LARGEST_DISPLACEMENT)
        return false;
    if (*d == WORD)
        out.append("*14");
    else
        out.append("@").appendDecimal(*d - WORD).append("(14)");
    return out.fits();
}

// Line `i` when it is MOV *8,d or MOVB *8,d, and d may stay as it is with register 8 holding
// another value (it is not based on register 8 or 10), else nullptr: `whole8` when d is register
// 8 itself and takes all of it, or MOVB *8,8 whose low byte the SRL 8,8 after it shifts out.
const DecodedLine* loadThrough8(const Turn& turn, int i, bool& whole8) {
    const DecodedLine* line = instructionAt(turn, i);
    if (line == nullptr)
        return nullptr;
    const Instruction& ins = line->ins;
    if ((!isMnemonic(ins, "MOV") && !isMnemonic(ins, "MOVB")) ||
        ins.source.mode != OperandMode::INDIRECT || ins.source.reg != VALUE_REGISTER)
        return nullptr;
    const Operand& target = ins.destination;
    whole8 = isRegister(target, VALUE_REGISTER) &&
             (!ins.byteAccess || equals(turn.line(i + 1), SHIFT_BYTE));
    bool steady = !isBasedOn(target, VALUE_REGISTER) && !isBasedOn(target, BYTE_POINTER) &&
                  (whole8 || !isRegister(target, VALUE_REGISTER));
    return steady ? line : nullptr;
}

// True when the index of LI 8,T / A x,8 reads the same with register 8 not yet the table's
// address: x is not register 8, nor through register 8 or 10 (which points at registers 8 and 9).
bool isIndexOfTable(const Operand& index) {
    return !isRegister(index, VALUE_REGISTER) && !isBasedOn(index, VALUE_REGISTER) &&
           !isBasedOn(index, BYTE_POINTER);
}

} // namespace

bool shapeAdditionTo8(const DecodedLine& line) {
    const Instruction& ins = line.ins;
    return line.kind == LineKind::INSTRUCTION && isMnemonic(ins, "A") &&
           isRegister(ins.destination, VALUE_REGISTER) && isIndexOfTable(ins.source);
}

// LI 8,T / BL 15 / MOV x,8 / A 8,8 / A *14+,8  ->  MOV x',8 / A 8,8 / AI 8,T, x' re-based as the
// push is gone: the same result and the same status, as addition commutes (carry and overflow
// too). Examines 5 lines, writes 3, consumes 5.
Rewrite ruleIndexWithoutPushedBase(const Turn& turn, Replacement& out) {
    const DecodedLine* table = instructionAt(turn, 0);
    if (table == nullptr || !isMnemonic(table->ins, "LI") ||
        !isRegister(table->ins.source, VALUE_REGISTER) || !equals(turn.line(1), BL_15) ||
        !equals(turn.line(3), A_8_8) || !equals(turn.line(4), A_POP_8))
        return DECLINED;
    // Line 3 decoded once the texts around it are the pattern's.
    const DecodedLine* index = instructionAt(turn, 2);
    if (index == nullptr || !isMnemonic(index->ins, "MOV") ||
        !isRegister(index->ins.destination, VALUE_REGISTER))
        return DECLINED;
    std::string_view address = table->ins.destination.text;
    LineBuffer source;
    if (!isPlainExpression(address) || !rebasedIndex(index->ins.source, source))
        return DECLINED;
    addWithOperand(*index, index->ins.source, source.view(), out);
    out.add(A_8_8);
    out.append(AI_8_COMMA).append(address);
    out.endLine();
    int saved = 2 * WORD + operandBytes(index->ins.source.text) - operandBytes(source.view());
    return {5, saved};
}

// AI 8,T / MOV *8,d  ->  MOV @T(8),d, where register 8 is dead after (or d is register 8): the
// same word. Carry and overflow then come from an earlier line than the dropped AI. Also
// AI 8,T / MOVB *8,8 / SRL 8,8  ->  MOVB @T(8),8 / SRL 8,8, whose SRL then takes its carry from
// the other low byte. Examines 2 lines (3 for the byte) and the proof's, writes 1, consumes 2.
Rewrite ruleIndexedOffset(const Turn& turn, Replacement& out) {
    const DecodedLine* add = instructionAt(turn, 0);
    if (add == nullptr || !isMnemonic(add->ins, "AI") ||
        !isRegister(add->ins.source, VALUE_REGISTER))
        return DECLINED;
    bool whole8 = false;
    const DecodedLine* load = loadThrough8(turn, 1, whole8);
    if (load == nullptr)
        return DECLINED;
    std::string_view offset = add->ins.destination.text;
    if (!isPlainExpression(offset) ||
        (!whole8 && !isDeadFrom(turn, 2, VALUE_REGISTER, Proof::VALUE)))
        return DECLINED;
    // *8 written as @T(8) in the load's text. The line may grow past what the reader takes whole:
    // the dispatcher measures every line a rule writes and declines the rewrite then.
    std::string_view pointer = load->ins.source.text;
    out.append(textBefore(*load, pointer))
        .append("@")
        .append(offset)
        .append("(8)")
        .append(textAfter(*load, pointer));
    out.endLine();
    return {2, WORD};
}

// LI 8,T / A x,8 / MOVB *8,8 / SRL 8,8  ->  MOV x,8 / MOVB @T(8),8 / SRL 8,8: the SRL makes the
// low byte, which differs, the same again. Its carry then comes from the other low byte, and
// overflow from an earlier line than the dropped A. Examines 4 lines, writes 3, consumes 4.
Rewrite ruleIndexedTable(const Turn& turn, Replacement& out) {
    const DecodedLine& add = decodedLine(turn, 1);
    if (!shapeAdditionTo8(add))
        return DECLINED;
    const DecodedLine* table = instructionAt(turn, 0);
    if (table == nullptr || !isMnemonic(table->ins, "LI") ||
        !isRegister(table->ins.source, VALUE_REGISTER) || !equals(turn.line(2), LOAD_BYTE) ||
        !equals(turn.line(3), SHIFT_BYTE))
        return DECLINED;
    std::string_view address = table->ins.destination.text;
    if (!isPlainExpression(address))
        return DECLINED;
    addInstruction("MOV", add.ins.source.text, "8", add, out);
    out.append(" MOVB @").append(address).append("(8),8");
    out.endLine();
    out.add(SHIFT_BYTE);
    return {4, WORD};
}
