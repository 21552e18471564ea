#include "rules/instruction_model.h"

#include "rules/numbers.h"
#include "rules/registers.h"

#include <algorithm>

namespace {

constexpr int LARGEST_BYTE_COUNT = 8; // a CRU field of 1 to 8 bits moves a byte
// Registers 8 and 9, which register 10 points into: *10 and @n(10) read and write them.
constexpr RegisterSet POINTED_AT = registerBit(VALUE_REGISTER) | registerBit(ADDRESS_REGISTER);
// Registers 13, 14 and 15 of a context switch: the old workspace pointer, PC and status.
constexpr RegisterSet CONTEXT_REGISTERS = registerBit(13) | registerBit(14) | registerBit(15);
constexpr uint32_t BL_CODE = mnemonicCode("BL");
constexpr std::string_view PUSH_OPERAND = "15";

bool isLabelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '$' || c == '_';
}

// The field of `line` from `at` up to the next blank; moves `at` past it and the blanks after.
std::string_view nextField(std::string_view line, std::size_t& at) {
    std::size_t start = at;
    while (at < line.size() && line[at] != ' ')
        ++at;
    std::string_view field = line.substr(start, at - start);
    while (at < line.size() && line[at] == ' ')
        ++at;
    return field;
}

// Clears `operand` field by field (cheaper than assigning a fresh one).
void resetOperand(Operand& operand, std::string_view text) {
    operand.mode = OperandMode::NONE;
    operand.reg = -1;
    operand.text = text;
    operand.displacement = {};
}

// Clears what decodeLine fills in.
void resetInstruction(Instruction& ins, const InstructionRow& row, uint32_t code) {
    resetOperand(ins.source, {});
    resetOperand(ins.destination, {});
    ins.row = &row;
    ins.code = code;
    ins.reads = ins.valueReads = ins.writes = 0;
    ins.writesMemory = false;
    ins.transfers = row.control == Control::TRANSFERS;
    ins.byteAccess = (row.access & BYTE) != 0;
    ins.count = -1;
    ins.stackMove = 0;
    ins.size = WORD;
}

// Reads a general operand: n, *n, *n+, @x or @x(n). False when it is none of them.
bool readGeneralOperand(std::string_view text, Operand& operand) {
    resetOperand(operand, text);
    if (text.empty())
        return false;
    if (text[0] == '*') {
        bool increment = text.size() > 2 && text.back() == '+';
        operand.mode = increment ? OperandMode::AUTO_INCREMENT : OperandMode::INDIRECT;
        operand.reg = readRegister(text.substr(1, text.size() - (increment ? 2 : 1)));
        return operand.reg >= 0;
    }
    if (text[0] != '@') {
        operand.mode = OperandMode::REGISTER;
        operand.reg = readRegister(text);
        return operand.reg >= 0;
    }
    std::size_t open = 1;
    while (open < text.size() && text[open] != '(') {
        char c = text[open];
        if (c == ')' || c == '@' || c == ',')
            return false;
        ++open;
    }
    operand.displacement = text.substr(1, open - 1);
    if (operand.displacement.empty())
        return false;
    if (open == text.size()) {
        operand.mode = OperandMode::SYMBOLIC;
        return true;
    }
    if (text.back() != ')')
        return false;
    operand.mode = OperandMode::INDEXED;
    operand.reg = readRegister(text.substr(open + 1, text.size() - open - 2));
    return operand.reg > 0; // register 0 cannot index
}

// Reads W, a workspace register operand.
bool readRegisterOperand(std::string_view text, Operand& operand) {
    resetOperand(operand, text);
    operand.mode = OperandMode::REGISTER;
    operand.reg = readRegister(text);
    return operand.reg >= 0;
}

// An immediate, a count, a jump target or a CRU displacement: any text.
bool readTextOperand(std::string_view text, Operand& operand) {
    resetOperand(operand, text);
    operand.mode = OperandMode::TEXT;
    return !text.empty();
}

// Splits the operand field at its first comma; false when there is no comma.
bool splitPair(std::string_view field, std::string_view& first, std::string_view& second) {
    std::size_t comma = field.find(',');
    if (comma == std::string_view::npos)
        return false;
    first = field.substr(0, comma);
    second = field.substr(comma + 1);
    return true;
}

// Reads the operand field as the format lays it out, and the instruction's size. False when the
// field does not fit the format.
bool readOperands(Format format, std::string_view field, Instruction& ins) {
    std::string_view first;
    std::string_view second;
    switch (format) {
    case Format::TWO_GENERAL:
        return splitPair(field, first, second) && readGeneralOperand(first, ins.source) &&
               readGeneralOperand(second, ins.destination);
    case Format::GENERAL_REGISTER:
        return splitPair(field, first, second) && readGeneralOperand(first, ins.source) &&
               readRegisterOperand(second, ins.destination);
    case Format::CRU_FIELD:
        if (!splitPair(field, first, second) || !readGeneralOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        ins.count = readWord(second);
        if (ins.count < 0 || ins.count > LAST_REGISTER)
            return false;
        ins.byteAccess = ins.count >= 1 && ins.count <= LARGEST_BYTE_COUNT;
        return true;
    case Format::SHIFT:
        if (!splitPair(field, first, second) || !readRegisterOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        ins.count = readWord(second); // -1 for a name, which may stand for 0
        return ins.count <= LAST_REGISTER;
    case Format::REGISTER_IMMEDIATE:
        ins.size += WORD;
        return splitPair(field, first, second) && readRegisterOperand(first, ins.source) &&
               readTextOperand(second, ins.destination);
    case Format::REGISTER:
        return readRegisterOperand(field, ins.source);
    case Format::ONE_GENERAL:
        return readGeneralOperand(field, ins.source);
    case Format::GENERAL_NUMBER:
        return splitPair(field, first, second) && readGeneralOperand(first, ins.source) &&
               readTextOperand(second, ins.destination);
    case Format::JUMP:
    case Format::CRU_BIT:
        return readTextOperand(field, ins.source) && field.find(',') == std::string_view::npos;
    case Format::IMMEDIATE:
        ins.size += WORD;
        return readTextOperand(field, ins.source);
    case Format::NO_OPERAND:
        return true;
    }
    return false;
}

// Adds `bits` to the registers the line reads as values.
void readValues(Instruction& ins, RegisterSet bits) {
    ins.reads |= bits;
    ins.valueReads |= bits;
}

// True when an operand based on register 10, which points at register 8's low byte, lies in
// registers 8 and 9: *10 and *10+ at once, @d(10) for a plain d from -1 to 2. Another d may reach
// register 10 itself or any other register, which the model does not follow.
bool liesIn8Or9(const Operand& operand) {
    if (operand.mode != OperandMode::INDEXED)
        return true;
    std::optional<int32_t> d = readSignedDisplacement(operand.displacement);
    return d && *d >= -1 && *d <= 2;
}

// Adds what an operand that is read and/or written does to the instruction's registers and
// memory. False where the model gives up: register 10 changed, on which the aliasing of
// registers 8 and 9 rests.
bool addOperandEffects(const Operand& operand, bool read, bool write, Instruction& ins) {
    RegisterSet bit = operand.reg >= 0 ? registerBit(operand.reg) : 0;
    ins.size += operandWords(operand);
    switch (operand.mode) {
    case OperandMode::REGISTER:
        if (read || (write && ins.byteAccess)) // a byte written to a register keeps its low byte
            readValues(ins, bit);
        if (write)
            ins.writes |= bit;
        return !(write && operand.reg == BYTE_POINTER);
    case OperandMode::AUTO_INCREMENT:
        if (operand.reg == BYTE_POINTER)
            return false;
        ins.writes |= bit;
        if (operand.reg == STACK_POINTER)
            ins.stackMove += ins.byteAccess ? 1 : WORD;
        [[fallthrough]];
    case OperandMode::INDIRECT:
    case OperandMode::INDEXED:
        ins.reads |= bit;
        if (operand.reg == BYTE_POINTER) { // the operand lies in registers 8 and 9
            if (!liesIn8Or9(operand))
                return false;
            readValues(ins, POINTED_AT);
            if (write)
                ins.writes |= POINTED_AT;
        }
        [[fallthrough]];
    case OperandMode::SYMBOLIC:
        ins.writesMemory |= write;
        return true;
    case OperandMode::NONE:
    case OperandMode::TEXT:
        return true;
    }
    return true;
}

// Adds the registers the row uses beyond its operands. False where the model gives up.
bool addImplicitEffects(Implicit implicit, Instruction& ins) {
    int w = ins.destination.reg; // W of a register pair
    switch (implicit) {
    case Implicit::NONE:
        return true;
    case Implicit::CRU_BASE:
        readValues(ins, registerBit(CRU_BASE));
        return true;
    case Implicit::SHIFT_COUNT:
        if (ins.count <= 0) // 0, or a name that may stand for 0: the count comes from register 0
            readValues(ins, registerBit(SHIFT_COUNT));
        return true;
    case Implicit::RETURN:
        ins.writes |= registerBit(RETURN_REGISTER);
        return true;
    case Implicit::PAIR:
    case Implicit::PAIR_WRITE:
        if (w == LAST_REGISTER || w == BYTE_POINTER || w + 1 == BYTE_POINTER)
            return false; // W + 1 outside the workspace, or register 10 changed
        if (implicit == Implicit::PAIR)
            readValues(ins, registerBit(w + 1));
        ins.writes |= registerBit(w + 1);
        return true;
    case Implicit::RETURNS: // B *11: register 11 forms the address
        ins.reads |= registerBit(RETURN_REGISTER);
        return true;
    case Implicit::CONTEXT:
        readValues(ins, CONTEXT_REGISTERS);
        return true;
    case Implicit::PUSH:
        ins.reads = ins.valueReads = registerBit(VALUE_REGISTER) | registerBit(STACK_POINTER);
        ins.writes = registerBit(STACK_POINTER) | registerBit(RETURN_REGISTER);
        ins.writesMemory = true;
        ins.stackMove = -WORD;
        return true;
    }
    return false;
}

// The move of the stack pointer by an instruction whose register operand is register 14.
void addStackStep(StackStep step, Instruction& ins) {
    if (!isRegister(ins.source, STACK_POINTER))
        return;
    if (step == StackStep::DOWN_2) {
        ins.stackMove = -WORD;
    } else if (step == StackStep::UP_2) {
        ins.stackMove = WORD;
    } else if (step == StackStep::BY_IMMEDIATE) {
        std::string_view n = ins.destination.text;
        bool negative = n.starts_with('-');
        int32_t value = readWord(negative ? n.substr(1) : n);
        if (value >= 0)
            ins.stackMove = negative ? -value : value;
    }
}

// S r,r, SZC r,r and XOR r,r give 0 whatever r holds: they set r without reading it.
void addSelfCancel(Instruction& ins) {
    bool cancels = isMnemonic(ins, "S") || isMnemonic(ins, "SZC") || isMnemonic(ins, "XOR");
    if (!cancels || ins.source.mode != OperandMode::REGISTER ||
        !isRegister(ins.destination, ins.source.reg))
        return;
    RegisterSet bit = registerBit(ins.source.reg);
    ins.reads &= static_cast<RegisterSet>(~bit);
    ins.valueReads &= static_cast<RegisterSet>(~bit);
}

} // namespace

LineKind decodeLine(std::string_view line, Instruction& ins) {
    if (line.starts_with('*'))
        return LineKind::COMMENT;
    if (line.find('\t') != std::string_view::npos)
        return LineKind::NOT_UNDERSTOOD;
    std::size_t at = 0;
    std::string_view label = nextField(line, at);
    if (!label.empty()) {
        bool isLabel =
            !isDigit(label[0]) && std::all_of(label.begin(), label.end(), isLabelCharacter);
        return isLabel && at == line.size() ? LineKind::LABEL : LineKind::NOT_UNDERSTOOD;
    }
    std::string_view mnemonic = nextField(line, at);
    if (mnemonic.empty())
        return LineKind::COMMENT; // an empty or blank line
    uint32_t code = mnemonicCode(mnemonic);
    const InstructionRow* row = findInstruction(code);
    if (row == nullptr || row->control == Control::NOT_MODELLED)
        return LineKind::NOT_UNDERSTOOD;
    std::string_view field =
        row->format == Format::NO_OPERAND ? std::string_view{} : nextField(line, at);
    // A quote starts a character constant, which an assembler reads with its blanks and commas;
    // "$" is the line's own address, which changes when a rewrite moves the line.
    if (field.find('\'') != std::string_view::npos || hasLocationCounter(field))
        return LineKind::NOT_UNDERSTOOD;
    if (code == BL_CODE && field == PUSH_OPERAND)
        row = &instruction_rows::PUSH_CALL;
    resetInstruction(ins, *row, code);
    if (!readOperands(row->format, field, ins))
        return LineKind::NOT_UNDERSTOOD;
    bool understood = addOperandEffects(ins.source, (row->access & READS_FIRST) != 0,
                                        (row->access & WRITES_FIRST) != 0, ins) &&
                      addOperandEffects(ins.destination, (row->access & READS_SECOND) != 0,
                                        (row->access & WRITES_SECOND) != 0, ins) &&
                      addImplicitEffects(row->implicit, ins);
    if (!understood)
        return LineKind::NOT_UNDERSTOOD;
    addStackStep(row->stack, ins);
    addSelfCancel(ins);
    return LineKind::INSTRUCTION;
}
