#include "rules/instruction_model.h"

#include <algorithm>
#include <array>

namespace {

// How a mnemonic's operand field is laid out.
enum class Format : unsigned char {
    GENERAL_PAIR,       // S,D: general source and destination
    JUMP,               // a label or $+n
    CRU_BIT,            // a CRU displacement from register 12
    SOURCE_REGISTER,    // S,W: general source, workspace register
    CRU_FIELD,          // S,c: general operand and a bit count
    SHIFT,              // W,c
    GENERAL,            // S
    NO_OPERAND,         // nothing
    REGISTER_IMMEDIATE, // W,i
    REGISTER,           // W
    SOURCE_NUMBER,      // S,n (XOP)
};

// What a mnemonic does with its operands and the machine, beyond its format.
enum : unsigned {
    READS_SOURCE = 1u << 0,
    READS_DESTINATION = 1u << 1,  // the destination (or W) is read before it is written
    WRITES_DESTINATION = 1u << 2, // the destination (or W) is written
    WRITES_SOURCE = 1u << 3,      // the one general operand is written (CLR, INC, STCR, ...)
    BYTE = 1u << 4,
    TRANSFERS = 1u << 5,
    SETS_STATUS = 1u << 6, // L>, A> and EQ from the result
    READS_STATUS = 1u << 7,
    WRITES_PAIR = 1u << 8, // W and W + 1
    READS_PAIR = 1u << 9,  // W and W + 1
    READS_CRU_BASE = 1u << 10,
    NOT_MODELLED = 1u << 11, // machine control and workspace changes: never understood
};

struct InstructionRow {
    std::string_view mnemonic;
    Format format;
    unsigned flags;
};

constexpr unsigned ARITHMETIC = READS_SOURCE | READS_DESTINATION | WRITES_DESTINATION | SETS_STATUS;
constexpr unsigned COMPARE = READS_SOURCE | READS_DESTINATION | SETS_STATUS;
constexpr unsigned MODIFY = READS_SOURCE | WRITES_SOURCE | SETS_STATUS;
constexpr unsigned IMMEDIATE_OP = READS_DESTINATION | WRITES_DESTINATION | SETS_STATUS;

// In the order of the mnemonics, for the reader.
constexpr std::array INSTRUCTIONS = {
    InstructionRow{"A", Format::GENERAL_PAIR, ARITHMETIC},
    InstructionRow{"AB", Format::GENERAL_PAIR, ARITHMETIC | BYTE},
    InstructionRow{"ABS", Format::GENERAL, MODIFY},
    InstructionRow{"AI", Format::REGISTER_IMMEDIATE, IMMEDIATE_OP},
    InstructionRow{"ANDI", Format::REGISTER_IMMEDIATE, IMMEDIATE_OP},
    InstructionRow{"B", Format::GENERAL, TRANSFERS},
    InstructionRow{"BL", Format::GENERAL, TRANSFERS},
    InstructionRow{"BLWP", Format::GENERAL, TRANSFERS},
    InstructionRow{"C", Format::GENERAL_PAIR, COMPARE},
    InstructionRow{"CB", Format::GENERAL_PAIR, COMPARE | BYTE},
    InstructionRow{"CI", Format::REGISTER_IMMEDIATE, READS_DESTINATION | SETS_STATUS},
    InstructionRow{"CKOF", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"CKON", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"CLR", Format::GENERAL, WRITES_SOURCE},
    InstructionRow{"COC", Format::SOURCE_REGISTER, READS_SOURCE | READS_DESTINATION},
    InstructionRow{"CZC", Format::SOURCE_REGISTER, READS_SOURCE | READS_DESTINATION},
    InstructionRow{"DEC", Format::GENERAL, MODIFY},
    InstructionRow{"DECT", Format::GENERAL, MODIFY},
    InstructionRow{"DIV", Format::SOURCE_REGISTER,
                   READS_SOURCE | READS_DESTINATION | READS_PAIR | WRITES_PAIR},
    InstructionRow{"IDLE", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"INC", Format::GENERAL, MODIFY},
    InstructionRow{"INCT", Format::GENERAL, MODIFY},
    InstructionRow{"INV", Format::GENERAL, MODIFY},
    InstructionRow{"JEQ", Format::JUMP, TRANSFERS},
    InstructionRow{"JGT", Format::JUMP, TRANSFERS},
    InstructionRow{"JH", Format::JUMP, TRANSFERS},
    InstructionRow{"JHE", Format::JUMP, TRANSFERS},
    InstructionRow{"JL", Format::JUMP, TRANSFERS},
    InstructionRow{"JLE", Format::JUMP, TRANSFERS},
    InstructionRow{"JLT", Format::JUMP, TRANSFERS},
    InstructionRow{"JMP", Format::JUMP, TRANSFERS},
    InstructionRow{"JNC", Format::JUMP, TRANSFERS},
    InstructionRow{"JNE", Format::JUMP, TRANSFERS},
    InstructionRow{"JNO", Format::JUMP, TRANSFERS},
    InstructionRow{"JOC", Format::JUMP, TRANSFERS},
    InstructionRow{"JOP", Format::JUMP, TRANSFERS},
    InstructionRow{"LDCR", Format::CRU_FIELD, READS_SOURCE | READS_CRU_BASE | SETS_STATUS},
    InstructionRow{"LI", Format::REGISTER_IMMEDIATE, WRITES_DESTINATION | SETS_STATUS},
    InstructionRow{"LIMI", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"LREX", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"LWPI", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"MOV", Format::GENERAL_PAIR, READS_SOURCE | WRITES_DESTINATION | SETS_STATUS},
    InstructionRow{"MOVB", Format::GENERAL_PAIR,
                   READS_SOURCE | WRITES_DESTINATION | SETS_STATUS | BYTE},
    InstructionRow{"MPY", Format::SOURCE_REGISTER, READS_SOURCE | READS_DESTINATION | WRITES_PAIR},
    InstructionRow{"NEG", Format::GENERAL, MODIFY},
    InstructionRow{"NOP", Format::NO_OPERAND, TRANSFERS}, // JMP $+2
    InstructionRow{"ORI", Format::REGISTER_IMMEDIATE, IMMEDIATE_OP},
    InstructionRow{"RSET", Format::NO_OPERAND, NOT_MODELLED},
    InstructionRow{"RT", Format::NO_OPERAND, TRANSFERS}, // B *11
    InstructionRow{"RTWP", Format::NO_OPERAND, TRANSFERS},
    InstructionRow{"S", Format::GENERAL_PAIR, ARITHMETIC},
    InstructionRow{"SB", Format::GENERAL_PAIR, ARITHMETIC | BYTE},
    InstructionRow{"SBO", Format::CRU_BIT, READS_CRU_BASE},
    InstructionRow{"SBZ", Format::CRU_BIT, READS_CRU_BASE},
    InstructionRow{"SETO", Format::GENERAL, WRITES_SOURCE},
    InstructionRow{"SLA", Format::SHIFT, IMMEDIATE_OP},
    InstructionRow{"SOC", Format::GENERAL_PAIR, ARITHMETIC},
    InstructionRow{"SOCB", Format::GENERAL_PAIR, ARITHMETIC | BYTE},
    InstructionRow{"SRA", Format::SHIFT, IMMEDIATE_OP},
    InstructionRow{"SRC", Format::SHIFT, IMMEDIATE_OP},
    InstructionRow{"SRL", Format::SHIFT, IMMEDIATE_OP},
    InstructionRow{"STCR", Format::CRU_FIELD, WRITES_SOURCE | READS_CRU_BASE | SETS_STATUS},
    InstructionRow{"STST", Format::REGISTER, WRITES_DESTINATION | READS_STATUS},
    InstructionRow{"STWP", Format::REGISTER, WRITES_DESTINATION},
    InstructionRow{"SWPB", Format::GENERAL, READS_SOURCE | WRITES_SOURCE},
    InstructionRow{"SZC", Format::GENERAL_PAIR, ARITHMETIC},
    InstructionRow{"SZCB", Format::GENERAL_PAIR, ARITHMETIC | BYTE},
    InstructionRow{"TB", Format::CRU_BIT, READS_CRU_BASE},
    InstructionRow{"X", Format::GENERAL, TRANSFERS},
    InstructionRow{"XOP", Format::SOURCE_NUMBER, TRANSFERS},
    InstructionRow{"XOR", Format::SOURCE_REGISTER,
                   READS_SOURCE | READS_DESTINATION | WRITES_DESTINATION | SETS_STATUS},
};

constexpr int LAST_REGISTER = 15;
constexpr int CRU_BASE = 12;
constexpr int RETURN_REGISTER = 11;
constexpr int PUSH_ROUTINE = 15; // BL 15: the runtime's push of register 8
constexpr int VALUE_REGISTER = 8;
constexpr int STACK_REGISTER = 14;
constexpr int WORKSPACE_POINTER = 10;      // points at register 8's low byte
constexpr int LARGEST_BYTE_COUNT = 8;      // a CRU field of 1 to 8 bits moves a byte
constexpr RegisterSet POINTED_AT = 0x0300; // registers 8 and 9, which register 10 points into
constexpr int WORD = 2;                    // bytes of an instruction or an operand word

// The rows by a hash of their mnemonic codes: a multiplier under which no two of them share a
// slot of the table, so a lookup is one multiplication and one comparison.
constexpr uint32_t HASH_MULTIPLIER = 0xCF4534DD;
constexpr int HASH_BITS = 8;

constexpr std::size_t hashSlot(uint32_t code) {
    return static_cast<std::size_t>((code * HASH_MULTIPLIER) >> (32 - HASH_BITS));
}

struct RowTable {
    std::array<uint8_t, std::size_t{1} << HASH_BITS> rowPlusOne{}; // 0: no row
    bool collisionFree = true;
};

constexpr RowTable makeRowTable() {
    RowTable table;
    for (std::size_t i = 0; i < INSTRUCTIONS.size(); ++i) {
        std::size_t slot = hashSlot(mnemonicCode(INSTRUCTIONS[i].mnemonic));
        table.collisionFree &= table.rowPlusOne[slot] == 0;
        table.rowPlusOne[slot] = static_cast<uint8_t>(i + 1);
    }
    return table;
}
constexpr RowTable ROW_TABLE = makeRowTable();

// The rows' mnemonic codes, in the rows' order.
constexpr std::array<uint32_t, INSTRUCTIONS.size()> rowCodes() {
    std::array<uint32_t, INSTRUCTIONS.size()> codes{};
    for (std::size_t i = 0; i < INSTRUCTIONS.size(); ++i)
        codes[i] = mnemonicCode(INSTRUCTIONS[i].mnemonic);
    return codes;
}
constexpr std::array ROW_CODES = rowCodes();
static_assert(ROW_TABLE.collisionFree, "choose another HASH_MULTIPLIER");

// The row of the mnemonic whose code is `code`, or nullptr.
const InstructionRow* findRow(uint32_t code) {
    uint8_t entry = ROW_TABLE.rowPlusOne[hashSlot(code)];
    if (entry == 0 || ROW_CODES[entry - 1u] != code)
        return nullptr;
    return &INSTRUCTIONS[entry - 1u];
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLabelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '$' || c == '_';
}

// Reads plain decimal digits as a value up to 65535; -1 for anything else.
int32_t readNumber(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return -1;
    int32_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : -1;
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
void resetOperand(Operand& operand) {
    operand.mode = OperandMode::NONE;
    operand.reg = -1;
    operand.displacement = {};
}

// Clears what decodeLine fills in.
void resetInstruction(Instruction& ins) {
    resetOperand(ins.source);
    resetOperand(ins.destination);
    ins.source.text = ins.destination.text = {};
    ins.reads = ins.valueReads = ins.writes = 0;
    ins.writesMemory = false;
    ins.stackMove = 0;
    ins.size = 0;
}

// Reads a general operand: n, *n, *n+, @x or @x(n). False when it is none of them.
bool readGeneralOperand(std::string_view text, Operand& operand) {
    resetOperand(operand);
    operand.text = text;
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
    resetOperand(operand);
    operand.text = text;
    operand.mode = OperandMode::REGISTER;
    operand.reg = readRegister(text);
    return operand.reg >= 0;
}

// An immediate, a count, a jump target or a CRU displacement: any text.
bool readTextOperand(std::string_view text, Operand& operand) {
    resetOperand(operand);
    operand.text = text;
    operand.mode = OperandMode::TEXT;
    return !text.empty();
}

// Adds `bits` to the registers the line reads as values.
void readValues(Instruction& ins, RegisterSet bits) {
    ins.reads |= bits;
    ins.valueReads |= bits;
}

// Adds what a general operand that is read and/or written does to the instruction's registers
// and memory. False where the model gives up: register 10 changed, on which the aliasing of
// registers 8 and 9 rests.
bool addOperandEffects(const Operand& operand, bool read, bool write, Instruction& ins) {
    RegisterSet bit = operand.reg >= 0 ? registerBit(operand.reg) : 0;
    switch (operand.mode) {
    case OperandMode::REGISTER:
        if (read || (write && ins.byteAccess)) // a byte written to a register keeps its low byte
            readValues(ins, bit);
        if (write)
            ins.writes |= bit;
        return !(write && operand.reg == WORKSPACE_POINTER);
    case OperandMode::AUTO_INCREMENT:
        if (operand.reg == WORKSPACE_POINTER)
            return false;
        ins.writes |= bit;
        if (operand.reg == STACK_REGISTER)
            ins.stackMove += ins.byteAccess ? 1 : WORD;
        [[fallthrough]];
    case OperandMode::INDIRECT:
    case OperandMode::INDEXED:
        ins.reads |= bit;
        if (operand.reg == WORKSPACE_POINTER) { // the operand lies in registers 8 and 9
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

// A count of 0 to 15 in plain digits, or -1.
int32_t readCount(const Operand& operand) {
    int32_t count = readNumber(operand.text);
    return count <= LAST_REGISTER ? count : -1;
}

// Splits the operand field at its first comma; false when there is no comma.
bool splitPair(std::string_view field, std::string_view& first, std::string_view& second) {
    std::size_t comma = 0;
    while (comma < field.size() && field[comma] != ',')
        ++comma;
    if (comma == field.size())
        return false;
    first = field.substr(0, comma);
    second = field.substr(comma + 1);
    return true;
}

// Reads the operand field of `row` into `ins` and works out its effects. False when the field
// does not fit the format or the model gives up on it.
bool decodeOperands(const InstructionRow& row, std::string_view field, Instruction& ins) {
    unsigned f = row.flags;
    std::string_view first;
    std::string_view second;
    switch (row.format) {
    case Format::GENERAL_PAIR:
        if (!splitPair(field, first, second) || !readGeneralOperand(first, ins.source) ||
            !readGeneralOperand(second, ins.destination))
            return false;
        ins.size = WORD + operandWords(ins.source) + operandWords(ins.destination);
        return addOperandEffects(ins.source, true, false, ins) &&
               addOperandEffects(ins.destination, (f & READS_DESTINATION) != 0,
                                 (f & WRITES_DESTINATION) != 0, ins);
    case Format::SOURCE_REGISTER: {
        if (!splitPair(field, first, second) || !readGeneralOperand(first, ins.source) ||
            !readRegisterOperand(second, ins.destination))
            return false;
        int w = ins.destination.reg;
        if ((f & (READS_PAIR | WRITES_PAIR)) != 0 && w == LAST_REGISTER)
            return false; // W + 1 would lie outside the workspace
        ins.size = WORD + operandWords(ins.source);
        if ((f & READS_PAIR) != 0)
            readValues(ins, registerBit(w + 1));
        if ((f & WRITES_PAIR) != 0) {
            ins.writes |= registerBit(w) | registerBit(w + 1);
            if (w + 1 == WORKSPACE_POINTER || w == WORKSPACE_POINTER)
                return false;
        }
        return addOperandEffects(ins.source, true, false, ins) &&
               addOperandEffects(ins.destination, (f & READS_DESTINATION) != 0,
                                 (f & WRITES_DESTINATION) != 0, ins);
    }
    case Format::CRU_FIELD: {
        if (!splitPair(field, first, second) || !readGeneralOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        int32_t count = readCount(ins.destination);
        if (count < 0)
            return false;
        ins.byteAccess = count >= 1 && count <= LARGEST_BYTE_COUNT;
        ins.size = WORD + operandWords(ins.source);
        readValues(ins, registerBit(CRU_BASE));
        return addOperandEffects(ins.source, (f & READS_SOURCE) != 0, (f & WRITES_SOURCE) != 0,
                                 ins);
    }
    case Format::SHIFT: {
        if (!splitPair(field, first, second) || !readRegisterOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        int32_t count = readNumber(second);
        if (count > LAST_REGISTER)
            return false;
        if (count <= 0) // 0, or a name that may stand for 0: the count comes from register 0
            readValues(ins, registerBit(0));
        ins.size = WORD;
        return addOperandEffects(ins.source, true, true, ins);
    }
    case Format::REGISTER_IMMEDIATE:
        if (!splitPair(field, first, second) || !readRegisterOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        ins.size = 2 * WORD;
        return addOperandEffects(ins.source, (f & READS_DESTINATION) != 0,
                                 (f & WRITES_DESTINATION) != 0, ins);
    case Format::REGISTER:
        if (!readRegisterOperand(field, ins.source))
            return false;
        ins.size = WORD;
        return addOperandEffects(ins.source, false, true, ins);
    case Format::GENERAL:
        if (!readGeneralOperand(field, ins.source))
            return false;
        ins.size = WORD + operandWords(ins.source);
        return addOperandEffects(ins.source, (f & READS_SOURCE) != 0, (f & WRITES_SOURCE) != 0,
                                 ins);
    case Format::SOURCE_NUMBER:
        if (!splitPair(field, first, second) || !readGeneralOperand(first, ins.source) ||
            !readTextOperand(second, ins.destination))
            return false;
        ins.size = WORD + operandWords(ins.source);
        return addOperandEffects(ins.source, true, false, ins);
    case Format::JUMP:
    case Format::CRU_BIT:
        if (!readTextOperand(field, ins.source) || field.find(',') != std::string_view::npos)
            return false;
        if (row.format == Format::CRU_BIT)
            readValues(ins, registerBit(CRU_BASE));
        ins.size = WORD;
        return true;
    case Format::NO_OPERAND:
        ins.size = WORD;
        return true;
    }
    return false;
}

// The moves of the stack pointer that the model knows besides the pops of *14+: DECT 14,
// INCT 14 and AI 14,n with n in plain digits or "-" digits.
void addStackPointerMove(Instruction& ins) {
    if (ins.source.mode != OperandMode::REGISTER || ins.source.reg != STACK_REGISTER)
        return;
    if (isMnemonic(ins, "DECT"))
        ins.stackMove = -WORD;
    else if (isMnemonic(ins, "INCT"))
        ins.stackMove = WORD;
    else if (isMnemonic(ins, "AI")) {
        std::string_view n = ins.destination.text;
        bool negative = n.starts_with('-');
        int32_t value = readNumber(negative ? n.substr(1) : n);
        if (value >= 0)
            ins.stackMove = negative ? -value : value;
    }
}

// S r,r, SZC r,r and XOR r,r give 0 whatever r holds: they set r without reading it.
void addSelfCancel(Instruction& ins) {
    bool cancels = isMnemonic(ins, "S") || isMnemonic(ins, "SZC") || isMnemonic(ins, "XOR");
    if (!cancels || ins.source.mode != OperandMode::REGISTER ||
        ins.destination.mode != OperandMode::REGISTER || ins.source.reg != ins.destination.reg)
        return;
    RegisterSet bit = registerBit(ins.source.reg);
    ins.reads &= static_cast<RegisterSet>(~bit);
    ins.valueReads &= static_cast<RegisterSet>(~bit);
}

} // namespace

bool hasLocationCounter(std::string_view text) {
    bool inName = false;
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (c == '$' && !inName)
            return true;
        if (letter)
            inName = true;
        else if (!isDigit(c) && c != '$')
            inName = false;
    }
    return false;
}

int readRegister(std::string_view text) {
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0'))
        return -1;
    int32_t value = readNumber(text);
    return value <= LAST_REGISTER ? value : -1;
}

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
    const InstructionRow* row = findRow(code);
    if (row == nullptr || (row->flags & NOT_MODELLED) != 0)
        return LineKind::NOT_UNDERSTOOD;
    resetInstruction(ins);
    ins.code = code;
    ins.byteAccess = (row->flags & BYTE) != 0;
    ins.transfers = (row->flags & TRANSFERS) != 0;
    ins.setsStatus = (row->flags & SETS_STATUS) != 0;
    ins.readsStatus = (row->flags & READS_STATUS) != 0;
    std::string_view field =
        row->format == Format::NO_OPERAND ? std::string_view{} : nextField(line, at);
    // A quote starts a character constant, which an assembler reads with its blanks and commas;
    // "$" is the line's own address, which changes when a rewrite moves the line.
    if (field.find('\'') != std::string_view::npos || hasLocationCounter(field) ||
        !decodeOperands(*row, field, ins))
        return LineKind::NOT_UNDERSTOOD;
    if (isMnemonic(ins, "BL") && ins.source.mode == OperandMode::REGISTER &&
        ins.source.reg == PUSH_ROUTINE) {
        // The runtime's push: register 14 down by 2, register 8 stored at it, register 11 set.
        ins.transfers = false;
        ins.reads = ins.valueReads = registerBit(VALUE_REGISTER) | registerBit(STACK_REGISTER);
        ins.writes = registerBit(STACK_REGISTER) | registerBit(RETURN_REGISTER);
        ins.writesMemory = true;
        ins.stackMove = -WORD;
    } else if (isMnemonic(ins, "BL")) {
        ins.writes |= registerBit(RETURN_REGISTER);
    }
    addStackPointerMove(ins);
    addSelfCancel(ins);
    return LineKind::INSTRUCTION;
}
