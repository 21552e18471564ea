#include "tms9900.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>

namespace semantics {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSymbolStart(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ||
           std::islower(static_cast<unsigned char>(c)) || c == '$' || c == '_';
}

bool isSymbolChar(char c) {
    return isSymbolStart(c) || isDigit(c);
}

// 0-9, A-F or a-f.
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The value of a hex digit.
int hexValue(char c) {
    return isDigit(c) ? c - '0' : (c & ~0x20) - 'A' + 10;
}

// Blanks and tabs separate the fields of a line.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The end of the character constant whose opening quote is at `at`: the index after its
// closing quote, where two quotes in a row stand for one quote character; npos when the
// constant is not closed.
std::size_t quotedEnd(const std::string& text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\'') {
            if (at + 1 < text.size() && text[at + 1] == '\'') {
                ++at;
                continue;
            }
            return at + 1;
        }
    }
    return std::string::npos;
}

// The value of the character constant whose opening quote is at `at` in `expression`, and moves
// `at` past it: one character is its code, two are a word with the first in the high byte.
unsigned characterConstant(const std::string& expression, std::size_t& at) {
    const std::size_t end = quotedEnd(expression, at);
    if (end == std::string::npos) {
        throw ExecutionError("unclosed character constant in '" + expression + "'");
    }
    unsigned value = 0;
    int characters = 0;
    for (std::size_t i = at + 1; i + 1 < end; ++i, ++characters) {
        value = (value << 8 | static_cast<unsigned char>(expression[i])) & 0xFFFFu;
        if (expression[i] == '\'') {
            ++i; // the second of two quotes that stand for one
        }
    }
    if (characters < 1 || characters > 2) {
        throw ExecutionError("bad character constant in '" + expression + "'");
    }
    at = end;
    return value;
}

// The first `c` in `text` from `from` on that stands outside character constants, or npos.
std::size_t findOutsideQuotes(const std::string& text, char c, std::size_t from = 0) {
    for (std::size_t at = from; at < text.size();) {
        if (text[at] == '\'') {
            at = quotedEnd(text, at);
            if (at == std::string::npos) {
                break;
            }
        } else if (text[at] == c) {
            return at;
        } else {
            ++at;
        }
    }
    return std::string::npos;
}

// The field of `line` that starts at `at`: the characters up to the next blank, where a blank
// inside a character constant belongs to the field when `quotes` (the operand field, as an
// assembler reads it: "@' '(14),8" is one field). Moves `at` past the field and the blanks
// after it.
std::string nextField(const std::string& line, std::size_t& at, bool quotes = false) {
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) {
        at = quotes && line[at] == '\'' ? std::min(quotedEnd(line, at), line.size()) : at + 1;
    }
    std::string field = line.substr(start, at - start);
    while (at < line.size() && isBlank(line[at])) {
        ++at;
    }
    return field;
}

// A symbol name, as a label must be.
bool isLabel(const std::string& text) {
    return !text.empty() && isSymbolStart(text[0]) &&
           std::all_of(text.begin(), text.end(), isSymbolChar);
}

std::string hex(unsigned value) {
    std::ostringstream out;
    out << ">" << std::hex << std::uppercase << value;
    return out.str();
}

// The status bits that comparisons with zero and arithmetic set.
constexpr std::uint16_t kCompareBits =
    status::kLogicalGreater | status::kArithmeticGreater | status::kEqual;
constexpr std::uint16_t kArithmeticBits = kCompareBits | status::kCarry | status::kOverflow;

// The return address a call leaves in R11. Any value serves: the comparison
// leaves R11 out, and nothing in the straight-line text returns to it.
constexpr std::uint16_t kReturnAddress = 0xB11A;
// Register 9 after a call or a return under the calling convention.
constexpr std::uint16_t kRegister9BeyondCalls = 0x9C9C;
constexpr std::uint16_t kInterruptMask = 0x000F;

// All the bits of a byte or a word.
std::uint16_t widthMask(bool isByte) {
    return isByte ? 0x00FF : 0xFFFF;
}

// The sign bit of a byte or a word.
std::uint16_t signBit(bool isByte) {
    return isByte ? 0x0080 : 0x8000;
}

// The operand field split at its first comma outside character constants; throws unless it
// holds two.
std::pair<std::string, std::string> twoOperands(const std::string& operands) {
    const std::size_t comma = findOutsideQuotes(operands, ',');
    if (comma == std::string::npos) {
        throw ExecutionError("two operands expected");
    }
    return {operands.substr(0, comma), operands.substr(comma + 1)};
}

// The operand field as a single operand; throws if it holds two.
const std::string& oneOperand(const std::string& operands) {
    if (findOutsideQuotes(operands, ',') != std::string::npos) {
        throw ExecutionError("one operand expected");
    }
    return operands;
}

} // namespace

namespace detail {

// What an instruction computes: the value to store and whether to store it,
// and the status bits it sets (`affected`) with their new values (`status`).
struct AluResult {
    std::uint16_t value = 0;
    std::uint16_t status = 0;
    std::uint16_t affected = 0;
    bool store = true;
};

// An instruction's computation from its destination or register operand `d`
// and its source, immediate or count `s`, both within the width.
using Alu = AluResult (*)(std::uint16_t d, std::uint16_t s, bool isByte);

// How a mnemonic reads its operand field, and so which function runs it.
enum class Format {
    TwoGeneral,     // S,D
    OneGeneral,     // S
    Immediate,      // W,value
    RegisterSource, // S,W
    Multiply,       // S,W with the product in W and W+1
    Divide,         // S,W with the dividend in W and W+1
    Shift,          // W,count
    CruBit,         // displacement from R12's CRU base
    CruTransfer,    // S,count
    StoreRegister,  // W
    Transfer,       // B BL BLWP X XOP RT RTWP; jumps have their own table
    Directive,      // assembler directives: data or layout, no instruction
    NotModelled,
};

struct Opcode {
    std::string_view mnemonic;
    Format format;
    Alu alu = nullptr; // for the formats that compute one value
    bool isByte = false;
};

} // namespace detail

namespace {

using detail::AluResult;
using detail::Format;
using detail::Opcode;
using namespace status;

// L>, A> and EQ from comparing `a` with `b`, both within the width: L> as
// unsigned numbers, A> as two's complement ones.
std::uint16_t compareBits(std::uint16_t a, std::uint16_t b, bool isByte) {
    const std::uint16_t sign = signBit(isByte);
    std::uint16_t bits = 0;
    if (a > b) {
        bits |= kLogicalGreater;
    }
    // Flipping the sign bits orders two's complement numbers as unsigned ones.
    if ((a ^ sign) > (b ^ sign)) {
        bits |= kArithmeticGreater;
    }
    if (a == b) {
        bits |= kEqual;
    }
    return bits;
}

// OP for a byte: set when the byte holds an odd number of one bits.
std::uint16_t parityBit(std::uint16_t byte) {
    return std::popcount(static_cast<unsigned>(byte & 0xFFu)) % 2 != 0 ? kOddParity : 0;
}

// A result compared with zero: L>, A> and EQ, and OP for a byte.
AluResult logical(std::uint16_t value, bool isByte) {
    value &= widthMask(isByte);
    AluResult r{value, compareBits(value, 0, isByte), kCompareBits};
    if (isByte) {
        r.status |= parityBit(value);
        r.affected |= kOddParity;
    }
    return r;
}

// d + s: C is the carry out of the top bit; OV is set when both operands have
// one sign and the result the other.
AluResult add(std::uint16_t d, std::uint16_t s, bool isByte) {
    const unsigned sum = unsigned{d} + s;
    AluResult r = logical(static_cast<std::uint16_t>(sum), isByte);
    r.affected |= kCarry | kOverflow;
    if (sum > widthMask(isByte)) {
        r.status |= kCarry;
    }
    if (((d ^ r.value) & (s ^ r.value) & signBit(isByte)) != 0) {
        r.status |= kOverflow;
    }
    return r;
}

// d - s: C is set when nothing is borrowed (d >= s); OV is set when the
// operands' signs differ and the result's sign is not d's.
AluResult subtract(std::uint16_t d, std::uint16_t s, bool isByte) {
    AluResult r = logical(static_cast<std::uint16_t>(d - s), isByte);
    r.affected |= kCarry | kOverflow;
    if (d >= s) {
        r.status |= kCarry;
    }
    if (((d ^ s) & (d ^ r.value) & signBit(isByte)) != 0) {
        r.status |= kOverflow;
    }
    return r;
}

// MOV, MOVB, LI: the source, compared with zero.
AluResult move(std::uint16_t, std::uint16_t s, bool isByte) {
    return logical(s, isByte);
}

// SOC, SOCB, ORI: the bits set in either.
AluResult setOnes(std::uint16_t d, std::uint16_t s, bool isByte) {
    return logical(d | s, isByte);
}

// SZC, SZCB: the destination's bits that are clear in the source.
AluResult setZeros(std::uint16_t d, std::uint16_t s, bool isByte) {
    return logical(static_cast<std::uint16_t>(d & ~s), isByte);
}

// ANDI: the bits set in both.
AluResult andBits(std::uint16_t d, std::uint16_t s, bool isByte) {
    return logical(d & s, isByte);
}

// XOR: the bits set in one of the two.
AluResult exclusiveOr(std::uint16_t d, std::uint16_t s, bool isByte) {
    return logical(d ^ s, isByte);
}

// C, CB: the source compared with the destination, nothing stored; CB sets
// OP from the source byte.
AluResult compareSource(std::uint16_t d, std::uint16_t s, bool isByte) {
    AluResult r{0, compareBits(s, d, isByte), kCompareBits, false};
    if (isByte) {
        r.status |= parityBit(s);
        r.affected |= kOddParity;
    }
    return r;
}

// CI: the register compared with the immediate, nothing stored.
AluResult compareImmediate(std::uint16_t d, std::uint16_t s, bool isByte) {
    return {0, compareBits(d, s, isByte), kCompareBits, false};
}

// COC: EQ when every bit set in the source is set in the register.
AluResult compareOnes(std::uint16_t d, std::uint16_t s, bool) {
    return {0, (s & d) == s ? kEqual : std::uint16_t{0}, kEqual, false};
}

// CZC: EQ when every bit set in the source is clear in the register.
AluResult compareZeros(std::uint16_t d, std::uint16_t s, bool) {
    return {0, (s & d) == 0 ? kEqual : std::uint16_t{0}, kEqual, false};
}

// CLR: zero; no status bit changes.
AluResult clear(std::uint16_t, std::uint16_t, bool) {
    return {0, 0, 0};
}

// SETO: all ones; no status bit changes.
AluResult setToOnes(std::uint16_t, std::uint16_t, bool) {
    return {0xFFFF, 0, 0};
}

// SWPB: the two bytes exchanged; no status bit changes.
AluResult swapBytes(std::uint16_t d, std::uint16_t, bool) {
    return {static_cast<std::uint16_t>(d << 8 | d >> 8), 0, 0};
}

// INV: the ones' complement.
AluResult invert(std::uint16_t d, std::uint16_t, bool isByte) {
    return logical(static_cast<std::uint16_t>(~d), isByte);
}

// NEG: 0 - d, so C is set for 0 alone and OV for >8000.
AluResult negate(std::uint16_t d, std::uint16_t, bool isByte) {
    return subtract(0, d, isByte);
}

// ABS: L>, A> and EQ describe the operand before; OV is set for >8000, whose
// magnitude does not fit; C is cleared. The CPU writes a negative operand
// back only, so a non-negative one is not stored.
AluResult absolute(std::uint16_t d, std::uint16_t, bool) {
    const bool negative = (d & 0x8000) != 0;
    AluResult r{static_cast<std::uint16_t>(negative ? 0u - d : d), compareBits(d, 0, false),
                kArithmeticBits, negative};
    if (d == 0x8000) {
        r.status |= kOverflow;
    }
    return r;
}

// INC, INCT, DEC, DECT: add or subtract 1 or 2, with carry and overflow.
AluResult increment(std::uint16_t d, std::uint16_t, bool isByte) {
    return add(d, 1, isByte);
}
AluResult incrementByTwo(std::uint16_t d, std::uint16_t, bool isByte) {
    return add(d, 2, isByte);
}
AluResult decrement(std::uint16_t d, std::uint16_t, bool isByte) {
    return subtract(d, 1, isByte);
}
AluResult decrementByTwo(std::uint16_t d, std::uint16_t, bool isByte) {
    return subtract(d, 2, isByte);
}

// SLA by `count` (1-16): C is the last bit shifted out; OV is set when the
// sign bit changes at any step.
AluResult shiftLeftArithmetic(std::uint16_t d, std::uint16_t count, bool) {
    bool carry = false;
    bool overflow = false;
    for (unsigned i = 0; i < count; ++i) {
        const auto next = static_cast<std::uint16_t>(d << 1);
        carry = (d & 0x8000) != 0;
        overflow = overflow || ((d ^ next) & 0x8000) != 0;
        d = next;
    }
    AluResult r = logical(d, false);
    r.affected |= kCarry | kOverflow;
    r.status |= (carry ? kCarry : 0) | (overflow ? kOverflow : 0);
    return r;
}

// What a right shift moves in at the top: the sign, zero, or the bit that
// leaves at the bottom.
enum class Fill { Sign, Zero, Rotate };

// A right shift by `count` (1-16): C is the last bit shifted out.
AluResult shiftRight(std::uint16_t d, std::uint16_t count, Fill fill) {
    bool carry = false;
    for (unsigned i = 0; i < count; ++i) {
        carry = (d & 1) != 0;
        const unsigned top = fill == Fill::Sign                ? d & 0x8000u
                             : (fill == Fill::Rotate && carry) ? 0x8000u
                                                               : 0u;
        d = static_cast<std::uint16_t>(d >> 1 | top);
    }
    AluResult r = logical(d, false);
    r.affected |= kCarry;
    r.status |= carry ? kCarry : 0;
    return r;
}

AluResult shiftRightArithmetic(std::uint16_t d, std::uint16_t count, bool) {
    return shiftRight(d, count, Fill::Sign);
}
AluResult shiftRightLogical(std::uint16_t d, std::uint16_t count, bool) {
    return shiftRight(d, count, Fill::Zero);
}
AluResult shiftRightCircular(std::uint16_t d, std::uint16_t count, bool) {
    return shiftRight(d, count, Fill::Rotate);
}

constexpr bool kByte = true;

// Every mnemonic but the jumps, by format.
const Opcode kOpcodes[] = {
    // Two general operands; C and CB only compare.
    {"MOV", Format::TwoGeneral, move},
    {"MOVB", Format::TwoGeneral, move, kByte},
    {"A", Format::TwoGeneral, add},
    {"AB", Format::TwoGeneral, add, kByte},
    {"S", Format::TwoGeneral, subtract},
    {"SB", Format::TwoGeneral, subtract, kByte},
    {"SOC", Format::TwoGeneral, setOnes},
    {"SOCB", Format::TwoGeneral, setOnes, kByte},
    {"SZC", Format::TwoGeneral, setZeros},
    {"SZCB", Format::TwoGeneral, setZeros, kByte},
    {"C", Format::TwoGeneral, compareSource},
    {"CB", Format::TwoGeneral, compareSource, kByte},
    // A general source and a register.
    {"COC", Format::RegisterSource, compareOnes},
    {"CZC", Format::RegisterSource, compareZeros},
    {"XOR", Format::RegisterSource, exclusiveOr},
    {"MPY", Format::Multiply},
    {"DIV", Format::Divide},
    // Shifts of a register.
    {"SLA", Format::Shift, shiftLeftArithmetic},
    {"SRA", Format::Shift, shiftRightArithmetic},
    {"SRL", Format::Shift, shiftRightLogical},
    {"SRC", Format::Shift, shiftRightCircular},
    // One general operand.
    {"CLR", Format::OneGeneral, clear},
    {"SETO", Format::OneGeneral, setToOnes},
    {"INV", Format::OneGeneral, invert},
    {"NEG", Format::OneGeneral, negate},
    {"ABS", Format::OneGeneral, absolute},
    {"SWPB", Format::OneGeneral, swapBytes},
    {"INC", Format::OneGeneral, increment},
    {"INCT", Format::OneGeneral, incrementByTwo},
    {"DEC", Format::OneGeneral, decrement},
    {"DECT", Format::OneGeneral, decrementByTwo},
    // A register and an immediate; CI only compares.
    {"LI", Format::Immediate, move},
    {"AI", Format::Immediate, add},
    {"ANDI", Format::Immediate, andBits},
    {"ORI", Format::Immediate, setOnes},
    {"CI", Format::Immediate, compareImmediate},
    {"STWP", Format::StoreRegister},
    {"STST", Format::StoreRegister},
    // The CRU, through R12.
    {"SBO", Format::CruBit},
    {"SBZ", Format::CruBit},
    {"TB", Format::CruBit},
    {"LDCR", Format::CruTransfer},
    {"STCR", Format::CruTransfer},
    // Transfers of control other than the jumps.
    {"B", Format::Transfer},
    {"BL", Format::Transfer},
    {"BLWP", Format::Transfer},
    {"X", Format::Transfer},
    {"XOP", Format::Transfer},
    {"RTWP", Format::Transfer},
    {"RT", Format::Transfer},
    // Machine control, workspace and interrupt mask: outside the model.
    {"IDLE", Format::NotModelled},
    {"RSET", Format::NotModelled},
    {"CKON", Format::NotModelled},
    {"CKOF", Format::NotModelled},
    {"LREX", Format::NotModelled},
    {"LWPI", Format::NotModelled},
    {"LIMI", Format::NotModelled},
    // Directives (EQU is a label's, handled before the table).
    {"DATA", Format::Directive},
    {"BYTE", Format::Directive},
    {"TEXT", Format::Directive},
    {"BSS", Format::Directive},
    {"BES", Format::Directive},
    {"EVEN", Format::Directive},
    {"AORG", Format::Directive},
    {"RORG", Format::Directive},
    {"DORG", Format::Directive},
    {"DEF", Format::Directive},
    {"REF", Format::Directive},
    {"END", Format::Directive},
    {"IDT", Format::Directive},
    {"TITL", Format::Directive},
    {"COPY", Format::Directive},
    {"PAGE", Format::Directive},
    {"LIST", Format::Directive},
    {"UNL", Format::Directive},
};

// A jump's condition on the status register.
using Condition = bool (*)(std::uint16_t status);

struct Jump {
    std::string_view mnemonic;
    Condition taken;
};

bool set(std::uint16_t st, std::uint16_t bit) {
    return (st & bit) != 0;
}

// The jumps, each with the status bits it tests; NOP is JMP $+2.
const Jump kJumps[] = {
    {"JMP", [](std::uint16_t) { return true; }},
    {"NOP", [](std::uint16_t) { return true; }},
    {"JLT", [](std::uint16_t st) { return !set(st, kArithmeticGreater) && !set(st, kEqual); }},
    {"JLE", [](std::uint16_t st) { return !set(st, kLogicalGreater) || set(st, kEqual); }},
    {"JEQ", [](std::uint16_t st) { return set(st, kEqual); }},
    {"JHE", [](std::uint16_t st) { return set(st, kLogicalGreater) || set(st, kEqual); }},
    {"JGT", [](std::uint16_t st) { return set(st, kArithmeticGreater); }},
    {"JNE", [](std::uint16_t st) { return !set(st, kEqual); }},
    {"JNC", [](std::uint16_t st) { return !set(st, kCarry); }},
    {"JOC", [](std::uint16_t st) { return set(st, kCarry); }},
    {"JNO", [](std::uint16_t st) { return !set(st, kOverflow); }},
    {"JL", [](std::uint16_t st) { return !set(st, kLogicalGreater) && !set(st, kEqual); }},
    {"JH", [](std::uint16_t st) { return set(st, kLogicalGreater) && !set(st, kEqual); }},
    {"JOP", [](std::uint16_t st) { return set(st, kOddParity); }},
};

// The table row of `mnemonic`, or null.
template <class Row, std::size_t N>
const Row* findRow(const Row (&table)[N], const std::string& mnemonic) {
    const auto row = std::find_if(std::begin(table), std::end(table),
                                  [&](const Row& r) { return r.mnemonic == mnemonic; });
    return row == std::end(table) ? nullptr : row;
}

} // namespace

struct Machine::Operand {
    enum class Mode { Register, Indirect, AutoIncrement, Symbolic, Indexed };
    Mode mode = Mode::Register;
    int reg = 0;               // the register, or the index register
    std::uint16_t address = 0; // symbolic address or index displacement
};

Machine::Machine(std::uint16_t workspacePointer, const SymbolTable& symbols)
    : workspace_(static_cast<std::uint16_t>(workspacePointer & ~1u)), symbols_(symbols),
      memory_(kMemorySize, 0) {}

std::uint16_t Machine::registerAddress(int n) const {
    return static_cast<std::uint16_t>(workspace_ + 2 * n);
}

std::uint16_t Machine::reg(int n) const {
    return readWord(registerAddress(n));
}

void Machine::setReg(int n, std::uint16_t value) {
    poke(registerAddress(n), static_cast<std::uint8_t>(value >> 8));
    poke(static_cast<std::uint16_t>(registerAddress(n) + 1), static_cast<std::uint8_t>(value));
}

std::uint8_t Machine::readByte(std::uint16_t address) const {
    return memory_[address];
}

std::uint16_t Machine::readWord(std::uint16_t address) const {
    const std::uint16_t even = address & 0xFFFEu;
    return static_cast<std::uint16_t>(memory_[even] << 8 | memory_[even + 1]);
}

void Machine::poke(std::uint16_t address, std::uint8_t value) {
    memory_[address] = value;
}

void Machine::load(const std::vector<std::uint8_t>& image) {
    if (image.size() != memory_.size()) {
        throw ExecutionError("a memory image must hold 64 KiB");
    }
    memory_ = image;
}

bool Machine::inWorkspace(std::uint16_t address) const {
    return static_cast<std::uint16_t>(address - workspace_) < 32;
}

State Machine::state() const {
    State s;
    for (int n = 0; n < 16; ++n) {
        s.registers[static_cast<std::size_t>(n)] = reg(n);
    }
    s.status = status_;
    s.memory = memory_;
    s.cru = cru_;
    s.writes = writes_.size();
    s.cruWrites = cruWrites_.size();
    return s;
}

// A byte (in the low half of the result) or a word.
std::uint16_t Machine::read(std::uint16_t address, bool isByte) const {
    return isByte ? readByte(address) : readWord(address);
}

// Stores a byte (the low half of `value`) or a word.
void Machine::write(std::uint16_t address, std::uint16_t value, bool isByte) {
    if (isByte) {
        writeByte(address, static_cast<std::uint8_t>(value));
    } else {
        writeWord(address, value);
    }
}

void Machine::writeByte(std::uint16_t address, std::uint8_t value) {
    memory_[address] = value;
    if (!inWorkspace(address)) {
        writes_.push_back({address, value, true});
    }
}

void Machine::writeWord(std::uint16_t address, std::uint16_t value) {
    const std::uint16_t even = address & 0xFFFEu;
    memory_[even] = static_cast<std::uint8_t>(value >> 8);
    memory_[even + 1] = static_cast<std::uint8_t>(value);
    if (!inWorkspace(even)) {
        writes_.push_back({even, value, false});
    }
}

// Sets one CRU bit and records the write.
void Machine::writeCru(int bit, bool value) {
    cru_[static_cast<std::size_t>(bit)] = value;
    cruWrites_.push_back({static_cast<std::uint16_t>(bit), value});
}

// The CRU bit that R12 addresses, moved by `displacement`: bits 1-12 of R12
// hold the base, and addresses wrap around the 4096 bits.
int Machine::cruAddress(int displacement) const {
    return ((reg(12) >> 1) + displacement) & (kCruBits - 1);
}

// Stores a computed value at `address` if the instruction stores one, and
// sets the status bits it affects.
void Machine::apply(const detail::AluResult& result, std::uint16_t address, bool isByte) {
    if (result.store) {
        write(address, result.value, isByte);
    }
    status_ = static_cast<std::uint16_t>((status_ & ~result.affected) |
                                         (result.status & result.affected));
}

// Records the state at an observation point.
void Machine::observe(const std::string& text, bool transfers, JumpKind jump) {
    observations_.push_back({line_, text, transfers, state(), jump});
}

// An immediate or address: an optional sign, then decimal numbers, ">hex" numbers, character
// constants ("'A'", "' '", "'AB'" for two bytes, "''''" for a quote), symbol names, program
// labels and "$" (the address of the line being run) joined by "+" or "-" ("10-4", "TAB+>10",
// "-5", "' '-33", "$-C$1"), taken modulo 2^16. A label defined more than once has no value.
// With `labelsAllowed`, a name that is neither a symbol nor a label counts as 0: a transfer's
// target outside the lines run.
std::uint16_t Machine::evaluate(const std::string& expression, bool labelsAllowed) const {
    if (expression.empty()) {
        throw ExecutionError("empty expression");
    }
    std::size_t i = 0;
    unsigned result = 0;
    int sign = 1;
    if (expression[0] == '-' || expression[0] == '+') {
        sign = expression[0] == '-' ? -1 : 1;
        i = 1;
    }
    for (;;) {
        unsigned term = 0;
        if (i < expression.size() && isDigit(expression[i])) {
            while (i < expression.size() && isDigit(expression[i])) {
                term = (term * 10 + static_cast<unsigned>(expression[i] - '0')) & 0xFFFFu;
                ++i;
            }
        } else if (i + 1 < expression.size() && expression[i] == '>' &&
                   isHexDigit(expression[i + 1])) {
            for (++i; i < expression.size() && isHexDigit(expression[i]); ++i) {
                term = (term * 16 + static_cast<unsigned>(hexValue(expression[i]))) & 0xFFFFu;
            }
        } else if (i < expression.size() && expression[i] == '\'') {
            term = characterConstant(expression, i);
        } else if (i < expression.size() && isSymbolStart(expression[i])) {
            const std::size_t start = i;
            while (i < expression.size() && isSymbolChar(expression[i])) {
                ++i;
            }
            term = symbolValue(expression.substr(start, i - start), expression, labelsAllowed);
        } else {
            throw ExecutionError("bad expression '" + expression + "'");
        }
        result = sign > 0 ? result + term : result - term;
        if (i == expression.size()) {
            return static_cast<std::uint16_t>(result);
        }
        if (expression[i] != '-' && expression[i] != '+') {
            throw ExecutionError("bad expression '" + expression + "'");
        }
        sign = expression[i] == '-' ? -1 : 1;
        ++i;
    }
}

// The value of the name `name` in `expression`: a symbol, "$" or a label.
std::uint16_t Machine::symbolValue(const std::string& name, const std::string& expression,
                                   bool labelsAllowed) const {
    if (const auto symbol = symbols_.find(name); symbol != symbols_.end()) {
        return symbol->second;
    }
    if (name == "$") {
        return location_;
    }
    if (const auto label = labels_.find(name); label != labels_.end()) {
        if (label->second.has_value()) {
            return *label->second;
        }
        if (!labelsAllowed) {
            throw ExecutionError("label defined more than once in '" + expression + "'");
        }
        return 0;
    }
    if (!labelsAllowed) {
        throw ExecutionError("unknown symbol in '" + expression + "'");
    }
    return 0;
}

// A register field: a number from 0 to 15, leading zeros allowed ("08"), or an expression of
// that value ("8+1" is register 9), as an assembler reads it.
int Machine::parseRegister(const std::string& text) const {
    unsigned n = 0;
    if (!text.empty() && text.size() <= 3 && std::all_of(text.begin(), text.end(), isDigit)) {
        for (char c : text) {
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
    } else {
        try {
            n = evaluate(text);
        } catch (const ExecutionError&) {
            throw ExecutionError("bad register '" + text + "'");
        }
    }
    if (n > 15) {
        throw ExecutionError("bad register '" + text + "'");
    }
    return static_cast<int>(n);
}

// "n", "*n", "*n+", "@expr" or "@expr(n)"; `labelsAllowed` as for evaluate().
Machine::Operand Machine::parseOperand(const std::string& text, bool labelsAllowed) const {
    Operand op;
    if (text.empty()) {
        throw ExecutionError("missing operand");
    }
    if (text[0] == '*') {
        const bool increment = text.back() == '+';
        op.mode = increment ? Operand::Mode::AutoIncrement : Operand::Mode::Indirect;
        op.reg = parseRegister(text.substr(1, text.size() - (increment ? 2 : 1)));
        return op;
    }
    if (text[0] == '@') {
        // The base is the last "(...)" outside character constants: "@'('-38(14)".
        std::size_t open = std::string::npos;
        for (std::size_t at = findOutsideQuotes(text, '('); at != std::string::npos;
             at = findOutsideQuotes(text, '(', at + 1)) {
            open = at;
        }
        if (open == std::string::npos) {
            op.mode = Operand::Mode::Symbolic;
            op.address = evaluate(text.substr(1), labelsAllowed);
            return op;
        }
        if (text.back() != ')') {
            throw ExecutionError("bad operand '" + text + "'");
        }
        op.mode = Operand::Mode::Indexed;
        op.address = evaluate(text.substr(1, open - 1), labelsAllowed);
        op.reg = parseRegister(text.substr(open + 1, text.size() - open - 2));
        if (op.reg == 0) {
            throw ExecutionError("R0 cannot index: '" + text + "'");
        }
        return op;
    }
    op.mode = Operand::Mode::Register;
    op.reg = parseRegister(text);
    return op;
}

// The address an operand names; "*n+" advances its register by the access size.
std::uint16_t Machine::resolve(const Operand& op, bool isByte) {
    switch (op.mode) {
    case Operand::Mode::Register:
        return registerAddress(op.reg);
    case Operand::Mode::Indirect:
        return reg(op.reg);
    case Operand::Mode::AutoIncrement: {
        const std::uint16_t address = reg(op.reg);
        setReg(op.reg, static_cast<std::uint16_t>(address + (isByte ? 1 : 2)));
        return address;
    }
    case Operand::Mode::Symbolic:
        return op.address;
    case Operand::Mode::Indexed:
        return static_cast<std::uint16_t>(op.address + reg(op.reg));
    }
    throw ExecutionError("bad operand mode");
}

namespace {

// A line's fields as an assembler reads them: a label from the first column up to a blank, then
// the mnemonic and the operand field, each ended by blanks (not those in a character constant of
// the operand field); whatever follows the operand field is a comment. All empty for a comment
// line.
struct Fields {
    std::string label;
    std::string mnemonic;
    std::string operands;
};

Fields readFields(const std::string& line) {
    Fields f;
    if (line.starts_with("*")) {
        return f;
    }
    std::size_t at = 0;
    f.label = nextField(line, at);
    f.mnemonic = nextField(line, at);
    f.operands = nextField(line, at, true);
    return f;
}

// The operand field split at its commas outside character constants.
std::vector<std::string> operandList(const std::string& operands) {
    std::vector<std::string> list;
    std::size_t from = 0;
    for (std::size_t comma = findOutsideQuotes(operands, ','); comma != std::string::npos;
         comma = findOutsideQuotes(operands, ',', from)) {
        list.push_back(operands.substr(from, comma - from));
        from = comma + 1;
    }
    list.push_back(operands.substr(from));
    return list;
}

// The words an operand adds to its instruction: one for "@x" and "@x(n)".
int extensionBytes(const std::vector<std::string>& operands, std::size_t which) {
    return which < operands.size() && operands[which].starts_with("@") ? 2 : 0;
}

// The bytes of the characters in a TEXT directive's strings.
int textBytes(const std::string& operands) {
    int bytes = 0;
    for (const std::string& item : operandList(operands)) {
        for (std::size_t i = 1; i + 1 < item.size(); ++i, ++bytes) {
            if (item[i] == '\'') {
                ++i;
            }
        }
    }
    return bytes;
}

} // namespace

// The bytes an instruction takes: its word, and a word for each symbolic or indexed operand and
// for an immediate. Lines that are not instructions take none here (see layOut).
int Machine::instructionBytes(const std::string& mnemonic, const std::string& operands) {
    if (findRow(kJumps, mnemonic) != nullptr) {
        return 2;
    }
    const Opcode* op = findRow(kOpcodes, mnemonic);
    if (op == nullptr) {
        return 2;
    }
    const std::vector<std::string> list = operandList(operands);
    switch (op->format) {
    case Format::TwoGeneral:
        return 2 + extensionBytes(list, 0) + extensionBytes(list, 1);
    case Format::OneGeneral:
    case Format::RegisterSource:
    case Format::Multiply:
    case Format::Divide:
    case Format::CruTransfer:
        return 2 + extensionBytes(list, 0);
    case Format::Transfer:
        return mnemonic == "RT" || mnemonic == "RTWP" ? 2 : 2 + extensionBytes(list, 0);
    case Format::Immediate:
        return 4;
    case Format::NotModelled:
        return mnemonic == "LWPI" || mnemonic == "LIMI" ? 4 : 2;
    case Format::Shift:
    case Format::CruBit:
    case Format::StoreRegister:
    case Format::Directive:
        break;
    }
    return 2;
}

// Lays a line out at the location counter, as an assembler's first pass does, and defines its
// label: an instruction starts at an even address and takes its bytes, DATA, BYTE, TEXT, BSS and
// BES reserve theirs, EVEN aligns, AORG, RORG and DORG with an operand move the counter there,
// and EQU gives its label the operand's value. Returns where the line starts and moves the
// counter past it. A line it cannot lay out takes nothing: running it reports what is wrong.
Machine::Placement Machine::layOut(const std::string& line) {
    const Fields f = readFields(line);
    const auto operandValue = [&](std::uint16_t otherwise) {
        try {
            return evaluate(f.operands);
        } catch (const ExecutionError&) {
            return otherwise;
        }
    };
    if ((f.mnemonic == "AORG" || f.mnemonic == "RORG" || f.mnemonic == "DORG") &&
        !f.operands.empty()) {
        location_ = operandValue(location_);
    }
    const Opcode* op = findRow(kOpcodes, f.mnemonic);
    const bool instruction = !f.mnemonic.empty() && f.mnemonic != "EQU" &&
                             (op == nullptr || op->format != Format::Directive);
    if (instruction || f.mnemonic == "DATA" || f.mnemonic == "EVEN") {
        location_ = static_cast<std::uint16_t>((location_ + 1) & ~1u);
    }
    const std::uint16_t address = location_;
    int bytes = 0;
    if (instruction) {
        bytes = instructionBytes(f.mnemonic, f.operands);
    } else if (f.mnemonic == "DATA") {
        bytes = 2 * static_cast<int>(operandList(f.operands).size());
    } else if (f.mnemonic == "BYTE") {
        bytes = static_cast<int>(operandList(f.operands).size());
    } else if (f.mnemonic == "TEXT") {
        bytes = textBytes(f.operands);
    } else if (f.mnemonic == "BSS" || f.mnemonic == "BES") {
        bytes = operandValue(0);
    }
    if (isLabel(f.label)) {
        const std::uint16_t value = f.mnemonic == "EQU" ? operandValue(address) : address;
        const auto [defined, added] = labels_.try_emplace(f.label, value);
        if (!added && defined->second != value) {
            defined->second.reset(); // defined twice: no value
        }
    }
    location_ = static_cast<std::uint16_t>(location_ + bytes);
    return {address, location_};
}

// Lays the lines out, then runs them in order, each with "$" at its own address.
void Machine::run(const std::vector<std::string>& lines) {
    runLines(lines, false);
}

void Machine::runFollowingJumps(const std::vector<std::string>& lines, const FlowOptions& options) {
    flow_ = options;
    labelLines_.clear();
    takenBack_.clear();
    std::map<std::string, int> definitions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Fields f = readFields(lines[i]);
        if (isLabel(f.label) && ++definitions[f.label] == 1) {
            labelLines_[f.label] = i;
        }
    }
    for (const auto& [label, count] : definitions) {
        if (count > 1) {
            labelLines_.erase(label);
        }
    }
    runLines(lines, true);
}

// Lays the lines out, then runs them, in order or following jumps.
void Machine::runLines(const std::vector<std::string>& lines, bool followJumps) {
    followJumps_ = followJumps;
    labels_.clear();
    location_ = kCodeStart;
    std::vector<Placement> placements;
    placements.reserve(lines.size());
    for (const std::string& line : lines) {
        placements.push_back(layOut(line));
    }
    for (std::size_t i = 0; i < lines.size(); i = next_) {
        line_ = i + 1;
        next_ = i + 1;
        location_ = placements[i].address;
        try {
            runLine(lines[i]);
        } catch (const ExecutionError& e) {
            line_ = 0;
            followJumps_ = false;
            throw ExecutionError("line " + std::to_string(i + 1) + " \"" + lines[i] +
                                 "\": " + e.what());
        }
    }
    line_ = 0;
    followJumps_ = false;
    location_ = placements.empty() ? kCodeStart : placements.back().next;
}

void Machine::execute(const std::string& line) {
    const Placement placed = layOut(line);
    location_ = placed.address;
    runLine(line);
    location_ = placed.next;
}

void Machine::runLine(const std::string& line) {
    if (line.starts_with("*")) {
        return;
    }
    const auto [label, mnemonic, operands] = readFields(line);
    if (!label.empty() && !isLabel(label)) {
        throw ExecutionError("bad label '" + label + "'");
    }
    if (mnemonic.empty()) {
        if (label.empty()) {
            throw ExecutionError("not an instruction line");
        }
        return;
    }
    // A label given a value when the lines were laid out: nothing to run.
    if (mnemonic == "EQU") {
        if (label.empty()) {
            throw ExecutionError("EQU without a label");
        }
        return;
    }
    // The line as an observation point names it; instructions without operands
    // take the field after the mnemonic as a comment.
    const bool noOperands = mnemonic == "NOP" || mnemonic == "RT" || mnemonic == "RTWP";
    const std::string text =
        label + " " + mnemonic + (noOperands || operands.empty() ? "" : " " + operands);

    if (const Jump* jump = findRow(kJumps, mnemonic)) {
        if (!noOperands) {
            evaluate(oneOperand(operands), true); // a target must be there
        }
        const bool taken = jump->taken(status_);
        const auto target =
            followJumps_ && !noOperands ? labelLines_.find(operands) : labelLines_.end();
        if (target == labelLines_.end()) {
            return observe(text, taken);
        }
        const std::size_t here = line_ - 1;
        if (target->second > here) {
            observe(text, taken, JumpKind::Ahead);
        } else {
            observe(text, taken, JumpKind::Back);
            if (taken && takenBack_[here]++ >= flow_.takenBack) {
                return;
            }
        }
        if (taken) {
            next_ = target->second;
        }
        return;
    }
    const Opcode* op = findRow(kOpcodes, mnemonic);
    if (op == nullptr) {
        throw ExecutionError("unknown mnemonic '" + mnemonic + "'");
    }
    switch (op->format) {
    case Format::TwoGeneral:
        return executeTwoGeneral(*op, operands);
    case Format::OneGeneral:
        return executeOneGeneral(*op, oneOperand(operands));
    case Format::Immediate:
        return executeImmediate(*op, operands);
    case Format::RegisterSource:
        return executeRegisterSource(*op, operands);
    case Format::Multiply:
        return executeMultiply(operands);
    case Format::Divide:
        return executeDivide(operands);
    case Format::Shift:
        return executeShift(*op, operands);
    case Format::CruBit:
        return executeCruBit(mnemonic, oneOperand(operands));
    case Format::CruTransfer:
        return executeCruTransfer(mnemonic, operands);
    case Format::StoreRegister:
        return executeStoreRegister(mnemonic, oneOperand(operands));
    case Format::Transfer:
        return executeTransfer(mnemonic, operands, text);
    case Format::Directive:
        return observe(text, false);
    case Format::NotModelled:
        throw ExecutionError("'" + mnemonic + "' is not modelled");
    }
}

// S,D: reads the source, then the destination, and stores the result unless
// the instruction only compares.
void Machine::executeTwoGeneral(const Opcode& op, const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const Operand src = parseOperand(first);
    const Operand dst = parseOperand(second);
    const std::uint16_t s = read(resolve(src, op.isByte), op.isByte);
    const std::uint16_t address = resolve(dst, op.isByte);
    apply(op.alu(read(address, op.isByte), s, op.isByte), address, op.isByte);
}

// S: reads the word and stores the result in its place.
void Machine::executeOneGeneral(const Opcode& op, const std::string& operand) {
    const std::uint16_t address = resolve(parseOperand(operand), false);
    apply(op.alu(readWord(address), 0, false), address, false);
}

// W,value: the register with the immediate.
void Machine::executeImmediate(const Opcode& op, const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const int w = parseRegister(first);
    const std::uint16_t immediate = evaluate(second);
    apply(op.alu(reg(w), immediate, false), registerAddress(w), false);
}

// S,W: the register with a general source.
void Machine::executeRegisterSource(const Opcode& op, const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const Operand src = parseOperand(first);
    const int w = parseRegister(second);
    const std::uint16_t s = readWord(resolve(src, false));
    apply(op.alu(reg(w), s, false), registerAddress(w), false);
}

// W,count: a count of 0 takes it from R0's low four bits, where 0 means 16.
void Machine::executeShift(const Opcode& op, const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const int w = parseRegister(first);
    std::uint16_t count = evaluate(second);
    if (count > 15) {
        throw ExecutionError("shift count out of range");
    }
    if (count == 0) {
        count = reg(0) & 15u;
        count = count == 0 ? 16 : count;
    }
    apply(op.alu(reg(w), count, false), registerAddress(w), false);
}

// MPY S,W: the 32-bit product of S and W, high word in W, low word in W+1
// (for W = 15, the word after the workspace). No status bit changes.
void Machine::executeMultiply(const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const Operand src = parseOperand(first);
    const int w = parseRegister(second);
    const std::uint32_t product = std::uint32_t{readWord(resolve(src, false))} * reg(w);
    writeWord(registerAddress(w), static_cast<std::uint16_t>(product >> 16));
    writeWord(registerAddress(w + 1), static_cast<std::uint16_t>(product));
}

// DIV S,W: W,W+1 as a 32-bit dividend divided by S, quotient in W and
// remainder in W+1. A divisor not above W would give a quotient beyond 16
// bits: OV is set and W, W+1 stay. OV is the only status bit it changes.
void Machine::executeDivide(const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const Operand src = parseOperand(first);
    const int w = parseRegister(second);
    const std::uint16_t divisor = readWord(resolve(src, false));
    const std::uint16_t high = reg(w);
    const bool overflow = divisor <= high;
    if (!overflow) {
        const std::uint32_t dividend = std::uint32_t{high} << 16 | readWord(registerAddress(w + 1));
        writeWord(registerAddress(w), static_cast<std::uint16_t>(dividend / divisor));
        writeWord(registerAddress(w + 1), static_cast<std::uint16_t>(dividend % divisor));
    }
    apply({0, overflow ? kOverflow : std::uint16_t{0}, kOverflow, false}, 0, false);
}

// SBO, SBZ, TB displacement: sets or clears one CRU bit, or copies it into EQ.
// The displacement is a signed byte.
void Machine::executeCruBit(const std::string& mnemonic, const std::string& operand) {
    const auto displacement = static_cast<std::int16_t>(evaluate(operand));
    if (displacement < -128 || displacement > 127) {
        throw ExecutionError("CRU displacement out of range");
    }
    const int bit = cruAddress(displacement);
    if (mnemonic == "TB") {
        apply({0, cru_[static_cast<std::size_t>(bit)] ? kEqual : std::uint16_t{0}, kEqual, false},
              0, false);
    } else {
        writeCru(bit, mnemonic == "SBO");
    }
}

// LDCR, STCR S,count: moves 1-16 bits (a count of 0 means 16) between S and
// the CRU from R12's base up, the operand's least significant bit first. Up
// to 8 bits S is a byte (a register's high byte, "*n+" steps by 1) and STCR
// clears its unused high bits. Both set L>, A>, EQ (and OP for a byte) from
// the operand's value.
void Machine::executeCruTransfer(const std::string& mnemonic, const std::string& operands) {
    const auto [first, second] = twoOperands(operands);
    const Operand operand = parseOperand(first);
    const std::uint16_t field = evaluate(second);
    if (field > 15) {
        throw ExecutionError("CRU bit count out of range");
    }
    const int count = field == 0 ? 16 : field;
    const bool isByte = count <= 8;
    const std::uint16_t address = resolve(operand, isByte);
    const int base = cruAddress(0);
    if (mnemonic == "LDCR") {
        const std::uint16_t value = read(address, isByte);
        for (int i = 0; i < count; ++i) {
            writeCru((base + i) & (kCruBits - 1), (value >> i & 1) != 0);
        }
        AluResult r = logical(value, isByte);
        r.store = false;
        apply(r, address, isByte);
        return;
    }
    std::uint16_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (cru_[static_cast<std::size_t>((base + i) & (kCruBits - 1))]) {
            value = static_cast<std::uint16_t>(value | 1u << i);
        }
    }
    apply(logical(value, isByte), address, isByte);
}

// STWP, STST W: the workspace pointer or the status register into W.
void Machine::executeStoreRegister(const std::string& mnemonic, const std::string& operand) {
    setReg(parseRegister(operand), mnemonic == "STWP" ? workspace_ : status_);
}

// B, BL, BLWP, X, XOP, RT, RTWP: records an observation point and goes on
// with the next line. The operand's "*n+" takes effect first, and a call
// sets R11 as BL does. " BL 15" is the push routine instead: R14 -= 2, then
// the word at R14 = R8.
void Machine::executeTransfer(const std::string& mnemonic, const std::string& operands,
                              const std::string& text) {
    // Under the calling convention the code beyond a call or a return sets register 9 and the
    // status bits before it reads them: both get fixed values.
    const auto beyondConvention = [&] {
        if (followJumps_ && flow_.callingConvention) {
            setReg(9, kRegister9BeyondCalls);
            status_ = static_cast<std::uint16_t>(status_ & kInterruptMask);
        }
    };
    if (mnemonic == "RT" || mnemonic == "RTWP") {
        observe(text, true);
        if (mnemonic == "RT") {
            beyondConvention();
        }
        return;
    }
    std::string target = operands;
    if (mnemonic == "XOP") {
        const auto [first, second] = twoOperands(operands);
        if (evaluate(second) > 15) {
            throw ExecutionError("XOP number out of range");
        }
        target = first;
    }
    const Operand op = parseOperand(oneOperand(target), true);
    if (mnemonic == "BL" && op.mode == Operand::Mode::Register && op.reg == 15) {
        setReg(11, kReturnAddress);
        const auto sp = static_cast<std::uint16_t>(reg(14) - 2);
        setReg(14, sp);
        writeWord(sp, reg(8));
        return;
    }
    resolve(op, false);
    if (mnemonic == "BL") {
        setReg(11, kReturnAddress);
    }
    observe(text, true);
    if (mnemonic == "BL" ||
        (mnemonic == "B" && op.mode == Operand::Mode::Indirect && op.reg == 11)) {
        beyondConvention();
    }
    if (mnemonic == "BL" && op.mode == Operand::Mode::Symbolic && followJumps_ &&
        flow_.callingConvention && flow_.routines != nullptr) {
        const auto routine = flow_.routines->find(operands.substr(1));
        if (routine != flow_.routines->end()) {
            // The routine's value, from its arguments and what it reads of register 8.
            std::uint16_t value = 0x5A5A;
            for (int i = 0; i < routine->second.stackWords; ++i) {
                value = static_cast<std::uint16_t>(
                    value * 31 + readWord(static_cast<std::uint16_t>(reg(14) + 2 * i)));
            }
            if (routine->second.register8) {
                value = static_cast<std::uint16_t>(value * 31 + reg(8));
            }
            setReg(8, value);
        }
    }
}

namespace {

// The memory writes and CRU writes of a run up to a state.
std::span<const MemoryWrite> writesBefore(const Machine& m, const State& s) {
    return std::span(m.writes()).first(s.writes);
}
std::span<const CruWrite> cruWritesBefore(const Machine& m, const State& s) {
    return std::span(m.cruWrites()).first(s.cruWrites);
}

std::string describe(const MemoryWrite& w) {
    return std::string(w.isByte ? "byte " : "word ") + hex(w.value) + " to " + hex(w.address);
}

std::string describe(const CruWrite& w) {
    return "bit " + hex(w.bit) + " = " + (w.value ? "1" : "0");
}

// The first difference between two ordered lists of writes, named `what`.
template <class Write>
std::string compareWrites(const std::string& what, const std::vector<Write>& want,
                          const std::vector<Write>& got) {
    for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
        if (i == want.size() || i == got.size() || !(want[i] == got[i])) {
            return what + " #" + std::to_string(i + 1) + ": expected " +
                   (i < want.size() ? describe(want[i]) : "none") + ", got " +
                   (i < got.size() ? describe(got[i]) : "none");
        }
    }
    return {};
}

// What a comparison at one point leaves out: registers, and under the calling convention at a
// call the stack but the routine's arguments (-1: the stack is compared as it stands).
struct Leniency {
    std::uint16_t registers = 1u << 11; // R11, which " BL 15" clobbers with a return address
    int argumentWords = -1;
};

// The first difference between two states that two runs reached at the same
// point, or an empty text.
std::string compareStates(const Machine& expected, const State& want, const Machine& actual,
                          const State& got, std::uint16_t stackFloor, const CompareOptions& options,
                          const Leniency& leniency = {}) {
    const bool arguments = leniency.argumentWords >= 0;
    for (std::size_t n = 0; n < 16; ++n) {
        if ((leniency.registers >> n & 1) == 0 && !(arguments && n == 14) &&
            want.registers[n] != got.registers[n]) {
            return "R" + std::to_string(n) + ": expected " + hex(want.registers[n]) + ", got " +
                   hex(got.registers[n]);
        }
    }
    if (options.compareStatus && want.status != got.status) {
        return "status: expected " + hex(want.status) + ", got " + hex(got.status);
    }
    // The stack pointers are equal here (R14 compared above), unless only the arguments of a
    // call stand for the stack: then each run's are compared, and the stack below the higher
    // stack pointer's last argument is left out.
    std::uint16_t stackTop = want.registers[14];
    if (arguments) {
        for (int i = 0; i < leniency.argumentWords; ++i) {
            const auto wantAt = static_cast<std::uint16_t>(want.registers[14] + 2 * i);
            const auto gotAt = static_cast<std::uint16_t>(got.registers[14] + 2 * i);
            const int wantWord = want.memory[wantAt] << 8 | want.memory[wantAt + 1u];
            const int gotWord = got.memory[gotAt] << 8 | got.memory[gotAt + 1u];
            if (wantWord != gotWord) {
                return "argument " + std::to_string(i + 1) + ": expected " +
                       hex(static_cast<unsigned>(wantWord)) + ", got " +
                       hex(static_cast<unsigned>(gotWord));
            }
        }
        // The routine reads nothing of the stack but its arguments: the words the caller has
        // pushed above them, and its frame, are compared where the caller reads them.
        stackTop =
            std::max(options.stackBase,
                     static_cast<std::uint16_t>(std::max(want.registers[14], got.registers[14]) +
                                                2 * leniency.argumentWords));
    }
    // Writes to the dead stack, and to the pushes below options.stackBase, are not compared.
    const std::uint16_t hiddenTop = std::max(stackTop, options.stackBase);
    const auto hidden = [&](std::uint16_t address) {
        return address >= stackFloor && address < hiddenTop;
    };
    // Compare the memory outside the workspace and the dead stack, range by
    // range, with memcmp first: almost all of it agrees.
    const std::uint8_t* wantMemory = want.memory.data();
    const std::uint8_t* gotMemory = got.memory.data();
    std::vector<std::pair<int, int>> skipped = {
        {expected.workspacePointer(), expected.workspacePointer() + 32},
        {stackFloor, std::max<int>(stackFloor, stackTop)}};
    std::sort(skipped.begin(), skipped.end());
    int from = 0;
    skipped.emplace_back(Machine::kMemorySize, Machine::kMemorySize);
    for (const auto& [skipFrom, skipTo] : skipped) {
        const int to = std::max(from, skipFrom);
        if (std::memcmp(wantMemory + from, gotMemory + from, static_cast<std::size_t>(to - from)) !=
            0) {
            for (int address = from; address < to; ++address) {
                if (wantMemory[address] != gotMemory[address]) {
                    return "memory " + hex(static_cast<unsigned>(address)) + ": expected " +
                           hex(wantMemory[address]) + ", got " + hex(gotMemory[address]);
                }
            }
        }
        from = std::max(from, skipTo);
    }
    const auto live = [&](std::span<const MemoryWrite> writes) {
        std::vector<MemoryWrite> kept;
        std::copy_if(writes.begin(), writes.end(), std::back_inserter(kept),
                     [&](const MemoryWrite& w) { return !hidden(w.address); });
        return kept;
    };
    std::string difference =
        compareWrites("write", live(writesBefore(expected, want)), live(writesBefore(actual, got)));
    if (!difference.empty()) {
        return difference;
    }
    if (want.cru != got.cru) {
        std::size_t bit = 0;
        while (want.cru[bit] == got.cru[bit]) {
            ++bit;
        }
        return "CRU bit " + hex(static_cast<unsigned>(bit)) + ": expected " +
               (want.cru[bit] ? "1" : "0") + ", got " + (got.cru[bit] ? "1" : "0");
    }
    const auto all = [](std::span<const CruWrite> writes) {
        return std::vector<CruWrite>(writes.begin(), writes.end());
    };
    return compareWrites("CRU write", all(cruWritesBefore(expected, want)),
                         all(cruWritesBefore(actual, got)));
}

} // namespace

std::string compareRuns(const Machine& expected, const Machine& actual, std::uint16_t stackFloor,
                        const CompareOptions& options) {
    const std::vector<Observation>& want = expected.observations();
    const std::vector<Observation>& got = actual.observations();
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
        const std::string point = "point " + std::to_string(i + 1) + ": ";
        if (want[i].text != got[i].text) {
            return point + "line: expected \"" + want[i].text + "\", got \"" + got[i].text + "\"";
        }
        const std::string where = " (at \"" + want[i].text + "\", expected line " +
                                  std::to_string(want[i].line) + ", actual line " +
                                  std::to_string(got[i].line) + ")";
        if (options.compareStatus && want[i].transfers != got[i].transfers) {
            return point + "taken: expected " + (want[i].transfers ? "yes" : "no") + ", got " +
                   (got[i].transfers ? "yes" : "no") + where;
        }
        Leniency leniency;
        if (options.followsJumps) {
            if (want[i].transfers != got[i].transfers) {
                return point + "taken: expected " + (want[i].transfers ? "yes" : "no") + ", got " +
                       (got[i].transfers ? "yes" : "no") + where;
            }
            if (want[i].jump == JumpKind::Ahead) {
                leniency.registers |= 1u << 8 | 1u << 9;
            }
        }
        if (options.callingConvention) {
            const std::string& text = want[i].text;
            const std::size_t mnemonic = text.find_first_not_of(' ');
            const std::string_view line =
                std::string_view(text).substr(mnemonic == std::string::npos ? 0 : mnemonic);
            const bool call = line.starts_with("BL ") && line != "BL 15";
            if (call || line == "B *11" || line == "RT") {
                leniency.registers |= 1u << 9;
            }
            if (call && line.starts_with("BL @") && options.routines != nullptr) {
                const auto routine = options.routines->find(std::string(line.substr(4)));
                if (routine != options.routines->end()) {
                    leniency.argumentWords = routine->second.stackWords;
                    if (!routine->second.register8) {
                        leniency.registers |= 1u << 8;
                    }
                }
            }
        }
        const std::string difference = compareStates(expected, want[i].state, actual, got[i].state,
                                                     stackFloor, options, leniency);
        if (!difference.empty()) {
            return point + difference + where;
        }
    }
    if (want.size() != got.size()) {
        return "observation points: expected " + std::to_string(want.size()) + ", got " +
               std::to_string(got.size());
    }
    return compareStates(expected, expected.state(), actual, actual.state(), stackFloor, options);
}

} // namespace semantics
