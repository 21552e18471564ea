// -O2: work on a variable in memory without register 8 where register 8 is proved dead after it:
// a load, an operation and a store back made one instruction, a byte moved at once, a reload of
// the word just stored, an address loaded into register 9 at once, and a load nothing reads.
#include "rules/decoded_lines.h"
#include "rules/line_edits.h"
#include "rules/liveness.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

namespace {

// False when the line cannot be an instruction whose mnemonic begins with `first`: an
// instruction's line begins with a blank, and its mnemonic is the first word after the blanks.
// A look at line 3 before it is decoded, as many lines there are jumps that nothing else decodes.
bool mayBeginWith(std::string_view line, char first) {
    return line.size() > 1 && line[0] == ' ' && (line[1] == first || line[1] == ' ');
}

// True when the line is `mnemonic` with register 8 as its second operand.
bool isInto8(const DecodedLine* line, std::string_view mnemonic) {
    return line != nullptr && isMnemonic(line->ins, mnemonic) &&
           isRegister(line->ins.destination, VALUE_REGISTER);
}

// True when the line is MOV 8,x.
bool isStoreOf8(const DecodedLine* line) {
    return line != nullptr && isMnemonic(line->ins, "MOV") &&
           isRegister(line->ins.source, VALUE_REGISTER);
}

// An operand that reads and writes the same place whatever register 8 holds, and has no side
// effect: not register 8, not through register 8 or 10 (which points at registers 8 and 9), no
// post-increment.
bool isSteadyOperand(const Operand& operand) {
    return operand.mode != OperandMode::NONE && operand.mode != OperandMode::TEXT &&
           operand.mode != OperandMode::AUTO_INCREMENT && !isRegister(operand, VALUE_REGISTER) &&
           !isBasedOn(operand, VALUE_REGISTER) && !isBasedOn(operand, BYTE_POINTER);
}

// The sum of the lines' sizes.
int bytesOf(std::initializer_list<const DecodedLine*> lines) {
    int bytes = 0;
    for (const DecodedLine* line : lines)
        bytes += line->ins.size;
    return bytes;
}

// The one-operand instruction that a line OP 8 or AI 8,k between a load and a store of a
// variable makes of the variable itself, or empty.
std::string_view oneOperandForm(const Instruction& ins) {
    if (!isRegister(ins.source, VALUE_REGISTER))
        return {};
    if (isMnemonic(ins, "AI")) {
        std::string_view k = ins.destination.text;
        return k == "1" ? "INC" : k == "2" ? "INCT" : k == "-1" ? "DEC" : k == "-2" ? "DECT" : "";
    }
    if (ins.destination.mode != OperandMode::NONE)
        return {};
    switch (ins.code) {
    case mnemonicCode("INC"):
    case mnemonicCode("INCT"):
    case mnemonicCode("DEC"):
    case mnemonicCode("DECT"):
    case mnemonicCode("NEG"):
    case mnemonicCode("INV"):
        return ins.row->mnemonic;
    default:
        return {};
    }
}

// The line begins as a load of register 8 may: MOV, MOVB, LI 8, S 8,8, CLR 8.
bool isLoadOf8Text(std::string_view line) {
    return beginsWith(line, " MOV") || beginsWith(line, LI_8_COMMA) || equals(line, S_8_8) ||
           equals(line, " CLR 8");
}

// The operation's mnemonic when the line is A, S, SOC or SZC y,8, else empty.
std::string_view operationInto8(const DecodedLine* line) {
    if (line == nullptr || !isRegister(line->ins.destination, VALUE_REGISTER))
        return {};
    switch (line->ins.code) {
    case mnemonicCode("A"):
    case mnemonicCode("S"):
    case mnemonicCode("SOC"):
    case mnemonicCode("SZC"):
        return line->ins.row->mnemonic;
    default:
        return {};
    }
}

} // namespace

bool shapeSteadyLoad(const DecodedLine& line) {
    return isInto8(asInstruction(line), "MOV") && isSteadyOperand(line.ins.source);
}

bool shapeSteadyOperation(const DecodedLine& line) {
    return !operationInto8(asInstruction(line)).empty() && isSteadyOperand(line.ins.source);
}

bool shapeOneOperandOn8(const DecodedLine& line) {
    if (asInstruction(line) == nullptr)
        return false;
    const Instruction& ins = line.ins;
    return !oneOperandForm(ins).empty() ||
           (isMnemonic(ins, "AI") && isRegister(ins.source, VALUE_REGISTER));
}

bool shapeByteLoad(const DecodedLine& line) {
    return isInto8(asInstruction(line), "MOVB");
}

bool shapeLoadOf8(const DecodedLine& line) {
    return isInto8(asInstruction(line), "MOV");
}

bool shapeStoreOf8(const DecodedLine& line) {
    const Operand& place = line.ins.destination;
    return isStoreOf8(asInstruction(line)) && place.mode != OperandMode::AUTO_INCREMENT &&
           !isRegister(place, VALUE_REGISTER);
}

bool shapeLoneLoadOf8(const DecodedLine& line) {
    if (asInstruction(line) == nullptr)
        return false;
    const Instruction& ins = line.ins;
    return ins.writes == registerBit(VALUE_REGISTER) && !ins.writesMemory && !ins.transfers &&
           ins.stackMove == 0 && ins.row->implicit == Implicit::NONE &&
           ins.source.mode != OperandMode::AUTO_INCREMENT &&
           ins.destination.mode != OperandMode::AUTO_INCREMENT;
}

bool shapeMayPass8(const DecodedLine& line) {
    // As the proof reads it (liveness.cpp): a comment or a label is passed, a jump may be
    // followed, MOVB x,8 may begin MOVB x,8 / SRL 8,8, which sets register 8 whole; any other
    // line that transfers control or reads register 8 ends the proof unproved.
    if (line.kind == LineKind::COMMENT || line.kind == LineKind::LABEL)
        return true;
    if (line.kind != LineKind::INSTRUCTION)
        return false;
    const Instruction& ins = line.ins;
    if (ins.row->format == Format::JUMP || isInto8(&line, "MOVB"))
        return true;
    return !ins.transfers && (ins.reads & registerBit(VALUE_REGISTER)) == 0;
}

// MOV x,8 / OP y,8 / MOV 8,x  ->  OP y,x (OP: A, S, SOC, SZC), and MOV y,8 / OP x,8 / MOV 8,x
// ->  OP y,x for A and SOC, which commute, where register 8 is dead after: the same result and
// status. Examines 3 lines and the proof's, writes 1, consumes 3.
Rewrite ruleReadModifyWrite(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    const DecodedLine& operation = decodedLine(turn, 1);
    if (!shapeSteadyLoad(load) || !shapeSteadyOperation(operation))
        return DECLINED;
    // Most such pairs store the result elsewhere, or not at once: line 3 is tested next.
    if (!mayBeginWith(turn.line(2), 'M'))
        return DECLINED;
    const DecodedLine* store = instructionAt(turn, 2);
    if (!isStoreOf8(store))
        return DECLINED;
    const Operand& loaded = load.ins.source;
    const Operand& other = operation.ins.source;
    const Operand& stored = store->ins.destination;
    uint32_t code = operation.ins.code;
    bool commutes = code == mnemonicCode("A") || code == mnemonicCode("SOC");
    std::string_view source;
    if (stored.text == loaded.text)
        source = other.text; // MOV x,8 / OP y,8 / MOV 8,x
    else if (commutes && stored.text == other.text)
        source = loaded.text; // MOV y,8 / OP x,8 / MOV 8,x
    else
        return DECLINED;
    if (!isSteadyOperand(stored) || !isDeadFrom(turn, 3, VALUE_REGISTER, Proof::VALUE))
        return DECLINED;
    addInstruction(operation.ins.row->mnemonic, source, stored.text, load, out);
    int written = WORD + operandBytes(source) + operandBytes(stored.text);
    return {3, bytesOf({&load, &operation, store}) - written};
}

// MOV x,8 / INC 8 (INCT, DEC, DECT, NEG, INV, or AI 8,1|2|-1|-2) / MOV 8,x  ->  INC x, and
// MOV x,8 / AI 8,k / MOV 8,x  ->  LI 8,k / A 8,x, where register 8 is dead after: the same result
// and status. Examines 3 lines and the proof's, writes 1 or 2, consumes 3.
Rewrite ruleModifyInMemory(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    const DecodedLine& operation = decodedLine(turn, 1);
    if (!shapeSteadyLoad(load) || !shapeOneOperandOn8(operation) ||
        !mayBeginWith(turn.line(2), 'M'))
        return DECLINED;
    const DecodedLine* store = instructionAt(turn, 2);
    const Operand& variable = load.ins.source;
    if (!isStoreOf8(store) || store->ins.destination.text != variable.text ||
        !isDeadFrom(turn, 3, VALUE_REGISTER, Proof::VALUE))
        return DECLINED;
    std::string_view mnemonic = oneOperandForm(operation.ins);
    if (mnemonic.empty()) {
        // MOV x,8 / AI 8,k / MOV 8,x  ->  LI 8,k / A 8,x: x + k with the same status, as the sum
        // is the same addition.
        addInstruction("LI", "8", operation.ins.destination.text, load, out);
        addInstruction("A", "8", variable.text, *store, out);
        int written = 3 * WORD + operandBytes(variable.text);
        return {3, bytesOf({&load, &operation, store}) - written};
    }
    addInstruction(mnemonic, variable.text, {}, load, out);
    int written = WORD + operandBytes(variable.text);
    return {3, bytesOf({&load, &operation, store}) - written};
}

// MOVB s,8 / SRL 8,8 / MOVB *10,d  ->  MOVB s,d, where register 8 is dead after: the same byte
// and L>, A>, EQ and OP. The SRL's carry is the one bit that differs. Examines 3 lines and the
// proof's, writes 1, consumes 3.
Rewrite ruleMoveByte(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    if (!shapeByteLoad(load) || !equals(turn.line(1), SHIFT_BYTE) ||
        !mayBeginWith(turn.line(2), 'M'))
        return DECLINED;
    const DecodedLine* store = instructionAt(turn, 2);
    if (store == nullptr || !isMnemonic(store->ins, "MOVB") ||
        store->ins.source.mode != OperandMode::INDIRECT || store->ins.source.reg != BYTE_POINTER)
        return DECLINED;
    const Operand& target = store->ins.destination;
    if (isRegister(target, VALUE_REGISTER) || isBasedOn(target, VALUE_REGISTER) ||
        isBasedOn(target, BYTE_POINTER) || !isDeadFrom(turn, 3, VALUE_REGISTER, Proof::VALUE))
        return DECLINED;
    addWithOperand(load, load.ins.destination, target.text, out);
    return {3, 2 * WORD};
}

// MOV 8,x / MOV x,8  ->  MOV 8,x: the word read back is the one just written, with the same
// status. Examines 2 lines, writes 1, consumes 2.
Rewrite ruleDropStoredReload(const Turn& turn, Replacement& out) {
    const DecodedLine& store = decodedLine(turn, 0);
    const DecodedLine& reload = decodedLine(turn, 1);
    if (!shapeStoreOf8(store) || !shapeLoadOf8(reload) ||
        reload.ins.source.text != store.ins.destination.text)
        return DECLINED;
    out.add(turn.line(0));
    return {2, reload.ins.size};
}

// MOV x,8 / MOV 8,9  ->  MOV x,9, where register 8 is dead after: register 9 gets the same word
// with the same status. Examines 2 lines and the proof's, writes 1, consumes 2.
Rewrite ruleAddressInto9(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    if (!shapeLoadOf8(load) || !equals(turn.line(1), MOV_8_9) ||
        !isDeadFrom(turn, 2, VALUE_REGISTER, Proof::VALUE))
        return DECLINED;
    addWithOperand(load, load.ins.destination, "9", out);
    return {2, WORD};
}

// A load of register 8 that writes nothing else (MOV x,8, MOVB x,8, LI 8,n, S 8,8, CLR 8) is
// dropped where register 8 and the status bits it sets are dead after it. Examines 1 line and
// the proofs', writes nothing, consumes 1.
Rewrite ruleDropDeadLoad(const Turn& turn, Replacement&) {
    // The proof is tried where it may hold at the next line: a comment or label, or a load.
    std::string_view text = turn.line(0);
    std::string_view next = turn.line(1);
    if (!isLoadOf8Text(text) || (!isLoadOf8Text(next) && !beginsWith(next, COMMENT_START) &&
                                 !beginsWith(next, LABEL_START)))
        return DECLINED;
    const DecodedLine& load = decodedLine(turn, 0);
    const Instruction& ins = load.ins;
    if (!shapeLoneLoadOf8(load) || !isDeadFrom(turn, 1, VALUE_REGISTER, Proof::VALUE) ||
        !areStatusBitsDeadFrom(turn, 1, statusBitsSet(ins)))
        return DECLINED;
    return {1, ins.size};
}
