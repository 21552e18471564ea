#include "rules/instruction_model.h"

#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"

#include <array>
#include <bit>

namespace {

constexpr int LARGEST_BYTE_COUNT = 8; // a CRU field of 1 to 8 bits moves a byte
// Registers 8 and 9, which register 10 points into: *10 and @n(10) read and write them.
constexpr RegisterSet POINTED_AT = registerBit(VALUE_REGISTER) | registerBit(ADDRESS_REGISTER);
// Registers 13, 14 and 15 of a context switch: the old workspace pointer, PC and status.
constexpr RegisterSet CONTEXT_REGISTERS = registerBit(13) | registerBit(14) | registerBit(15);
constexpr uint32_t BL_CODE = mnemonicCode("BL");
constexpr std::string_view PUSH_OPERAND = "15";

// The characters of an operand field that decodeLine looks out for, as bits.
enum FieldMark : unsigned char {
    BLANK_MARK = 1u << 0,  // ends the field
    TAB_MARK = 1u << 1,    // makes the line not understood
    QUOTE_MARK = 1u << 2,  // starts a character constant
    DOLLAR_MARK = 1u << 3, // may be the line's own address
    COMMA_MARK = 1u << 4,  // separates two operands
};

// What a character is to decodeLine, looked up in one table (its size a power of 2, for a quick
// index).
struct alignas(4) CharacterKind {
    unsigned char fieldMark = 0;
    bool inLabel = false;     // a letter, a digit, "$" or "_"
    bool endsAddress = false; // "(", ")", "@" or ",": ends the x of @x or @x(n)
};

constexpr std::array<CharacterKind, 256> makeCharacterKinds() {
    std::array<CharacterKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        kinds[c].inLabel = letter || isDigit(static_cast<char>(c)) || c == '$' || c == '_';
    }
    kinds[' '].fieldMark = BLANK_MARK;
    kinds['\t'].fieldMark = TAB_MARK;
    kinds['\''].fieldMark = QUOTE_MARK;
    kinds['$'].fieldMark = DOLLAR_MARK;
    kinds[','].fieldMark = COMMA_MARK;
    for (char c : {'(', ')', '@', ','})
        kinds[static_cast<unsigned char>(c)].endsAddress = true;
    return kinds;
}
constexpr std::array<CharacterKind, 256> CHARACTER_KINDS = makeCharacterKinds();

const CharacterKind& kindOf(char c) {
    return CHARACTER_KINDS[static_cast<unsigned char>(c)];
}

// The first position from `at` on that holds no blank.
std::size_t skipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    return at;
}

// True when `text` holds a tab.
bool hasTab(std::string_view text) {
    for (char c : text) {
        if (c == '\t')
            return true;
    }
    return false;
}

// A line that starts with neither a blank nor "*": a label alone, with blanks after it at most.
LineKind readLabelLine(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && kindOf(line[end]).inLabel)
        ++end;
    bool label = end > 0 && !isDigit(line[0]) && skipBlanks(line, end) == line.size();
    return label ? LineKind::LABEL : LineKind::NOT_UNDERSTOOD;
}

// The bytes of `word` that are 0, each marked by its high bit (exactly: no carry crosses a byte).
constexpr uint32_t zeroBytes(uint32_t word) {
    constexpr uint32_t LOW_BITS = 0x7F7F7F7F;
    return ~(((word & LOW_BITS) + LOW_BITS) | word | LOW_BITS);
}

// Reads the mnemonic that starts at `at`, up to the next blank, and moves `at` past it: its
// mnemonicCode.
uint32_t readMnemonic(std::string_view line, std::size_t& at) {
    const auto* text = reinterpret_cast<const unsigned char*>(line.data() + at);
    if (line.size() - at > 4) { // four characters at once, packed as mnemonicCode packs them
        uint32_t code = uint32_t{text[0]} << 24 | uint32_t{text[1]} << 16 | uint32_t{text[2]} << 8 |
                        uint32_t{text[3]};
        constexpr uint32_t BLANKS = 0x20202020;
        uint32_t blanks = zeroBytes(code ^ BLANKS);
        if (blanks != 0) { // a blank among them, not the first: 1 to 3 characters
            int length = std::countl_zero(blanks) / 8;
            at += static_cast<std::size_t>(length);
            return code & ~(~uint32_t{0} >> (8 * length));
        }
        if (text[4] == ' ') {
            at += 4;
            return code;
        }
    }
    std::size_t start = at;
    uint32_t code = 0;
    for (; at < line.size() && line[at] != ' '; ++at)
        code = code << 8 | static_cast<unsigned char>(line[at]);
    std::size_t length = at - start;
    return length <= 4 ? static_cast<uint32_t>(uint64_t{code} << (8 * (4 - length))) : 0;
}

// The operand field: the text up to the next blank, the marks of the characters it holds, where
// its first comma is and whether it uses "$" for the line's own address.
struct OperandField {
    std::string_view text;
    unsigned char marks = 0;
    std::size_t comma = 0; // when COMMA_MARK is among the marks
    bool locationCounter = false;
};

// Reads the operand field that starts at `at`.
OperandField readOperandField(std::string_view line, std::size_t at) {
    OperandField field;
    const char* start = line.data() + at;
    const char* end = start;
    for (const char* lineEnd = line.data() + line.size(); end != lineEnd; ++end) {
        unsigned char mark = kindOf(*end).fieldMark;
        if (mark == 0)
            continue;
        if (mark == BLANK_MARK)
            break;
        auto position = static_cast<std::size_t>(end - start);
        if ((mark & ~field.marks & COMMA_MARK) != 0)
            field.comma = position;
        if (mark == DOLLAR_MARK)
            field.locationCounter |= isLocationCounter({start, position + 1}, position);
        field.marks |= mark;
    }
    field.text = {start, static_cast<std::size_t>(end - start)};
    return field;
}

// Clears `operand` field by field (cheaper than assigning a fresh one).
void resetOperand(Operand& operand) {
    operand.mode = OperandMode::NONE;
    operand.reg = -1;
    operand.text = {};
    operand.displacement = {};
}

// Clears what decodeLine fills in.
void resetInstruction(Instruction& ins, const InstructionRow& row, uint32_t code) {
    resetOperand(ins.source);
    resetOperand(ins.destination);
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

// The operand readers below fill an operand that resetInstruction cleared, each at most once.

// Reads a general operand: n, *n, *n+, @x or @x(n). False when it is none of them.
inline bool readGeneralOperand(std::string_view text, Operand& operand) {
    operand.text = text;
    if (text.empty())
        return false;
    if (text[0] == '*') {
        bool increment = text.size() > 2 && text.back() == '+';
        operand.mode = increment ? OperandMode::AUTO_INCREMENT : OperandMode::INDIRECT;
        operand.reg = readRegister(slice(text, 1, text.size() - (increment ? 1 : 0)));
        return operand.reg >= 0;
    }
    if (text[0] != '@') {
        operand.mode = OperandMode::REGISTER;
        operand.reg = readRegister(text);
        return operand.reg >= 0;
    }
    std::size_t open = 1;
    while (open < text.size() && !kindOf(text[open]).endsAddress)
        ++open;
    if (open < text.size() && text[open] != '(')
        return false;
    operand.displacement = slice(text, 1, open);
    if (operand.displacement.empty())
        return false;
    if (open == text.size()) {
        operand.mode = OperandMode::SYMBOLIC;
        return true;
    }
    if (text.back() != ')') // so "(" is not last: the index lies between "(" and ")"
        return false;
    operand.mode = OperandMode::INDEXED;
    operand.reg = readRegister(slice(text, open + 1, text.size() - 1));
    return operand.reg > 0; // register 0 cannot index
}

// Reads W, a workspace register operand.
bool readRegisterOperand(std::string_view text, Operand& operand) {
    operand.text = text;
    operand.mode = OperandMode::REGISTER;
    operand.reg = readRegister(text);
    return operand.reg >= 0;
}

// An immediate, a count, a jump target or a CRU displacement: any text.
bool readTextOperand(std::string_view text, Operand& operand) {
    operand.text = text;
    operand.mode = OperandMode::TEXT;
    return !text.empty();
}

// Splits the operand field at its first comma; false when there is no comma.
bool splitPair(const OperandField& field, std::string_view& first, std::string_view& second) {
    if ((field.marks & COMMA_MARK) == 0)
        return false;
    first = slice(field.text, 0, field.comma);
    second = slice(field.text, field.comma + 1, field.text.size());
    return true;
}

// Reads the operand field as the format lays it out, and the instruction's size. False when the
// field does not fit the format.
bool readOperands(Format format, const OperandField& field, Instruction& ins) {
    std::string_view text = field.text;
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
        return readRegisterOperand(text, ins.source);
    case Format::ONE_GENERAL:
        return readGeneralOperand(text, ins.source);
    case Format::GENERAL_NUMBER:
        return splitPair(field, first, second) && readGeneralOperand(first, ins.source) &&
               readTextOperand(second, ins.destination);
    case Format::JUMP:
    case Format::CRU_BIT:
        return readTextOperand(text, ins.source) && (field.marks & COMMA_MARK) == 0;
    case Format::IMMEDIATE:
        ins.size += WORD;
        return readTextOperand(text, ins.source);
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

// Adds what a memory operand (*n, *n+, @x or @x(n)) that is written or not does to the
// instruction's registers and memory. False where the model gives up: *10+ changes register 10,
// on which the aliasing of registers 8 and 9 rests, and @d(10) may lie beyond them.
bool addMemoryEffects(const Operand& operand, bool write, Instruction& ins) {
    ins.size += operandWords(operand);
    if (operand.mode == OperandMode::SYMBOLIC) {
        ins.writesMemory |= write;
        return true;
    }
    RegisterSet bit = registerBit(operand.reg);
    if (operand.mode == OperandMode::AUTO_INCREMENT) {
        if (operand.reg == BYTE_POINTER)
            return false;
        ins.writes |= bit;
        if (operand.reg == STACK_POINTER)
            ins.stackMove += ins.byteAccess ? 1 : WORD;
    }
    ins.reads |= bit;
    if (operand.reg == BYTE_POINTER) { // the operand lies in registers 8 and 9
        if (!liesIn8Or9(operand))
            return false;
        readValues(ins, POINTED_AT);
        if (write)
            ins.writes |= POINTED_AT;
    }
    ins.writesMemory |= write;
    return true;
}

// Adds what an operand that is read and/or written does to the instruction's registers and
// memory. False where the model gives up: register 10 changed, on which the aliasing of
// registers 8 and 9 rests.
inline bool addOperandEffects(const Operand& operand, bool read, bool write, Instruction& ins) {
    if (operand.mode != OperandMode::REGISTER)
        return !isMemoryOperand(operand) || addMemoryEffects(operand, write, ins);
    RegisterSet bit = registerBit(operand.reg);
    if (read || (write && ins.byteAccess)) // a byte written to a register keeps its low byte
        readValues(ins, bit);
    if (write)
        ins.writes |= bit;
    return !(write && operand.reg == BYTE_POINTER);
}

// Adds the registers the row uses beyond its operands. False where the model gives up.
bool addImplicitEffects(Implicit implicit, Instruction& ins) {
    if (implicit == Implicit::NONE) // most rows: spares the switch's jump
        return true;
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
    if (ins.source.mode != OperandMode::REGISTER || !isRegister(ins.destination, ins.source.reg))
        return;
    if (!isMnemonic(ins, "S") && !isMnemonic(ins, "SZC") && !isMnemonic(ins, "XOR"))
        return;
    RegisterSet bit = registerBit(ins.source.reg);
    ins.reads &= static_cast<RegisterSet>(~bit);
    ins.valueReads &= static_cast<RegisterSet>(~bit);
}

} // namespace

LineKind decodeLine(std::string_view line, Instruction& ins) {
    if (line.empty())
        return LineKind::COMMENT;
    if (line[0] != ' ')
        return line[0] == '*' ? LineKind::COMMENT : readLabelLine(line);
    std::size_t at = skipBlanks(line, 1);
    if (at == line.size())
        return LineKind::COMMENT; // a blank line
    // A tab anywhere makes the line not understood; a mnemonic with one has no row, so only what
    // follows the mnemonic is searched.
    uint32_t code = readMnemonic(line, at);
    const InstructionRow* row = findInstruction(code);
    if (row == nullptr || row->control == Control::NOT_MODELLED)
        return LineKind::NOT_UNDERSTOOD;
    OperandField field;
    if (row->format != Format::NO_OPERAND) {
        field = readOperandField(line, skipBlanks(line, at));
        at = static_cast<std::size_t>(field.text.data() - line.data()) + field.text.size();
    }
    // A quote starts a character constant, which an assembler reads with its blanks and commas;
    // "$" is the line's own address, which changes when a rewrite moves the line.
    if ((field.marks & (TAB_MARK | QUOTE_MARK)) != 0 || field.locationCounter ||
        hasTab(slice(line, at, line.size())))
        return LineKind::NOT_UNDERSTOOD;
    if (code == BL_CODE && field.text == PUSH_OPERAND)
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
