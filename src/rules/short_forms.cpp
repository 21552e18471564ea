// -O2: shorter forms of single lines and pairs: an immediate of 1 or 2 added as INC or INCT, a
// test that the line before has already made dropped, a pop of 4 bytes as one compare, and a
// constant address or offset folded into the operand or the load that uses it.
#include "rules/decoded_lines.h"
#include "rules/line_edits.h"
#include "rules/liveness.h"
#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

namespace {

constexpr std::string_view TEST_8 = " CI 8,0";
constexpr std::string_view POP_TWO_WORDS = " C *14+,*14+";

// The one-operand instruction that adds `immediate` (1, 2, -1 or -2) as AI would, or empty.
std::string_view shortFormOf(std::string_view immediate) {
    if (immediate == "1")
        return "INC";
    if (immediate == "2")
        return "INCT";
    if (immediate == "-1")
        return "DEC";
    if (immediate == "-2")
        return "DECT";
    return {};
}

// True when the line sets L>, A> and EQ by comparing register 8's whole new word with 0: a word
// instruction that writes register 8 as its operand and sets them from its result (MOV x,8, LI,
// A, S, INC, a shift, ...; not ABS, which compares the old value, nor CLR, SETO, SWPB, MPY, DIV,
// which set none or others), or a move of register 8's word elsewhere that leaves register 8 as
// it is (not to *8+).
bool comparesRegister8WithZero(const Instruction& ins) {
    Status status = statusOf(ins);
    if (ins.byteAccess || (status != Status::RESULT && status != Status::RESULT_CARRY &&
                           status != Status::ARITHMETIC))
        return false;
    if (isMnemonic(ins, "MOV") && isRegister(ins.source, VALUE_REGISTER))
        return (ins.writes & registerBit(VALUE_REGISTER)) == 0; // not MOV 8,*8+
    bool secondWritten = (ins.row->access & WRITES_SECOND) != 0;
    const Operand& written = secondWritten ? ins.destination : ins.source;
    return ((ins.row->access & (WRITES_FIRST | WRITES_SECOND)) != 0) &&
           isRegister(written, VALUE_REGISTER);
}

} // namespace

bool shapeShortImmediate(const DecodedLine& line) {
    return line.kind == LineKind::INSTRUCTION && isMnemonic(line.ins, "AI") &&
           !shortFormOf(line.ins.destination.text).empty();
}

bool shapeComparesWithZero(const DecodedLine& line) {
    return line.kind == LineKind::INSTRUCTION && comparesRegister8WithZero(line.ins);
}

bool shapeDecimalConstant(const DecodedLine& line) {
    const Instruction& ins = line.ins;
    return line.kind == LineKind::INSTRUCTION && isMnemonic(ins, "LI") &&
           isRegister(ins.source, VALUE_REGISTER) && readWord(ins.destination.text) >= 0;
}

// AI r,1|2|-1|-2  ->  INC|INCT|DEC|DECT r: the same result and the same five status bits.
// Examines 1 line, writes 1, consumes 1.
Rewrite ruleShortImmediate(const Turn& turn, Replacement& out) {
    const DecodedLine& line = decodedLine(turn, 0);
    if (!shapeShortImmediate(line) || !beginsWith(line.text, " AI "))
        return DECLINED;
    addInstruction(shortFormOf(line.ins.destination.text), line.ins.source.text, {}, line, out);
    return {1, WORD};
}

// <a line that sets L>, A> and EQ from register 8's word> / CI 8,0  ->  the line: CI sets only
// those three, and they are so already. Examines 2 lines, writes 1, consumes 2.
Rewrite ruleDropRedundantTest(const Turn& turn, Replacement& out) {
    if (!shapeComparesWithZero(decodedLine(turn, 0)) || !equals(turn.line(1), TEST_8))
        return DECLINED;
    out.add(turn.line(0));
    return {2, 2 * WORD};
}

// AI 14,4  ->  C *14+,*14+, where every status bit AI sets is dead: both pop 4 bytes, but C sets
// L>, A> and EQ from a comparison, and leaves C and OV. Examines 1 line and the proof's.
Rewrite rulePopFourBytes(const Turn& turn, Replacement& out) {
    const DecodedLine* line = instructionAt(turn, 0);
    if (line == nullptr || !isMnemonic(line->ins, "AI") ||
        !isRegister(line->ins.source, STACK_POINTER) || line->ins.destination.text != "4" ||
        !textAfterOperands(*line).empty() ||
        !areStatusBitsDeadFrom(turn, 1, statusBitsSet(line->ins)))
        return DECLINED;
    out.add(POP_TWO_WORDS);
    return {1, WORD};
}

// LI 8,T / AI 8,k  ->  LI 8,T+k, where C and OV, which the AI set, are dead: the same value and
// the same L>, A> and EQ. Examines 2 lines and the proof's, writes 1, consumes 2.
Rewrite ruleFoldConstantOffset(const Turn& turn, Replacement& out) {
    const DecodedLine* load = instructionAt(turn, 0);
    const DecodedLine* add = instructionAt(turn, 1);
    if (load == nullptr || add == nullptr || !isMnemonic(load->ins, "LI") ||
        !isRegister(load->ins.source, VALUE_REGISTER) || !isMnemonic(add->ins, "AI") ||
        !isRegister(add->ins.source, VALUE_REGISTER) || !textAfterOperands(*add).empty())
        return DECLINED;
    std::string_view base = load->ins.destination.text;
    std::string_view offset = add->ins.destination.text;
    std::optional<int32_t> k = readSignedDisplacement(offset);
    if (!k || offset.find('-', 1) != std::string_view::npos || !isPlainExpression(base) ||
        !areStatusBitsDeadFrom(turn, 2, STATUS_C | STATUS_OV))
        return DECLINED;
    out.append(textBefore(*load, base)).append(base);
    if (!offset.starts_with('-'))
        out.append("+"); // T+k, or T-k with the offset's own sign
    out.append(offset).append(textAfterOperands(*load));
    out.endLine();
    return {2, 2 * WORD};
}

// LI 8,T / MOV *8,d (or MOVB *8,d)  ->  MOV @T,d, where register 8 is dead after or d is register
// 8 (a whole word): the same word, the same status. Also LI 8,T / MOVB *8,8 / SRL 8,8  ->
// MOVB @T,8 / SRL 8,8: the SRL shifts out the low byte, which differs, and takes its carry from
// it. Examines 2 lines (3 for the byte) and the proof's, writes 1, consumes 2.
Rewrite ruleConstantAddress(const Turn& turn, Replacement& out) {
    const DecodedLine* load = instructionAt(turn, 0);
    const DecodedLine* move = instructionAt(turn, 1);
    if (load == nullptr || move == nullptr || !isMnemonic(load->ins, "LI") ||
        !isRegister(load->ins.source, VALUE_REGISTER) ||
        !(isMnemonic(move->ins, "MOV") || isMnemonic(move->ins, "MOVB")) ||
        move->ins.source.mode != OperandMode::INDIRECT || move->ins.source.reg != VALUE_REGISTER)
        return DECLINED;
    std::string_view address = load->ins.destination.text;
    const Operand& target = move->ins.destination;
    bool whole8 = isRegister(target, VALUE_REGISTER) &&
                  (!move->ins.byteAccess || equals(turn.line(2), SHIFT_BYTE));
    if (!isPlainExpression(address) || isBasedOn(target, VALUE_REGISTER) ||
        isBasedOn(target, BYTE_POINTER) || (isRegister(target, VALUE_REGISTER) && !whole8) ||
        (!whole8 && !isDeadFrom(turn, 2, VALUE_REGISTER, Proof::VALUE)))
        return DECLINED;
    const Operand& pointer = move->ins.source;
    out.append(textBefore(*move, pointer.text))
        .append("@")
        .append(address)
        .append(textAfter(*move, pointer.text));
    out.endLine();
    return {2, WORD};
}

// LI 8,n / NEG 8  ->  LI 8,-n, where C and OV, which NEG sets, are dead: the same value and the
// same L>, A> and EQ. n is a plain decimal number. Examines 2 lines and the proof's, writes 1,
// consumes 2.
Rewrite ruleFoldNegation(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    if (!shapeDecimalConstant(load) || !equals(turn.line(1), NEG_8) ||
        !areStatusBitsDeadFrom(turn, 2, STATUS_C | STATUS_OV))
        return DECLINED;
    out.append(LI_8_NEGATIVE).append(load.ins.destination.text).append(textAfterOperands(load));
    out.endLine();
    return {2, WORD};
}
