#include "tms9900.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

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

// A register number as an assembler reads it: decimal digits (leading zeros
// allowed, as in "08") whose value is 0 to 15.
int parseRegister(const std::string& text) {
    if (text.empty() || text.size() > 3) {
        throw ExecutionError("bad register '" + text + "'");
    }
    int n = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            throw ExecutionError("bad register '" + text + "'");
        }
        n = n * 10 + (c - '0');
    }
    if (n > 15) {
        throw ExecutionError("bad register '" + text + "'");
    }
    return n;
}

// The field of `line` that starts at `at`: the characters up to the next blank.
// Moves `at` past the field and the blanks after it.
std::string nextField(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) {
        ++at;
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

// An immediate or address: an optional sign, then decimal numbers, ">hex"
// numbers and symbol names joined by "+" or "-" ("10-4", "TAB+>10", "-5"),
// taken modulo 2^16.
std::uint16_t Machine::evaluate(const std::string& expression) const {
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
        } else if (i < expression.size() && isSymbolStart(expression[i])) {
            const std::size_t start = i;
            while (i < expression.size() && isSymbolChar(expression[i])) {
                ++i;
            }
            const auto found = symbols_.find(expression.substr(start, i - start));
            if (found == symbols_.end()) {
                throw ExecutionError("unknown symbol in '" + expression + "'");
            }
            term = found->second;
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

// "n", "*n", "*n+", "@expr" or "@expr(n)".
Machine::Operand Machine::parseOperand(const std::string& text) const {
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
        const std::size_t open = text.find('(');
        if (open == std::string::npos) {
            op.mode = Operand::Mode::Symbolic;
            op.address = evaluate(text.substr(1));
            return op;
        }
        if (text.back() != ')') {
            throw ExecutionError("bad operand '" + text + "'");
        }
        op.mode = Operand::Mode::Indexed;
        op.address = evaluate(text.substr(1, open - 1));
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

void Machine::run(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            execute(lines[i]);
        } catch (const ExecutionError& e) {
            throw ExecutionError("line " + std::to_string(i + 1) + " \"" + lines[i] +
                                 "\": " + e.what());
        }
    }
}

void Machine::execute(const std::string& line) {
    if (line.starts_with("*")) {
        return;
    }
    // As an assembler reads a line: a label from the first column up to a
    // blank, then the mnemonic and the operand field, each ended by blanks;
    // whatever follows the operand field is a comment.
    std::size_t at = 0;
    const std::string label = nextField(line, at);
    const std::string mnemonic = nextField(line, at);
    const std::string operands = nextField(line, at);
    if (!label.empty() && !isLabel(label)) {
        throw ExecutionError("bad label '" + label + "'");
    }
    if (mnemonic.empty()) {
        if (label.empty()) {
            throw ExecutionError("not an instruction line");
        }
        return;
    }
    // A label given the location counter's value: nothing to run.
    if (mnemonic == "EQU") {
        if (label.empty()) {
            throw ExecutionError("EQU without a label");
        }
        return;
    }
    const std::size_t comma = operands.find(',');
    const std::string first = operands.substr(0, comma);
    const std::string second = comma == std::string::npos ? "" : operands.substr(comma + 1);
    const bool twoOperands = comma != std::string::npos;

    // Two general operands: source, then destination.
    if (mnemonic == "MOV" || mnemonic == "MOVB" || mnemonic == "A" || mnemonic == "S" ||
        mnemonic == "SOC") {
        if (!twoOperands) {
            throw ExecutionError("two operands expected");
        }
        const bool isByte = mnemonic == "MOVB";
        const Operand src = parseOperand(first);
        const Operand dst = parseOperand(second);
        const std::uint16_t srcAddress = resolve(src, isByte);
        if (isByte) {
            const std::uint8_t value = readByte(srcAddress);
            writeByte(resolve(dst, true), value);
            return;
        }
        const std::uint16_t value = readWord(srcAddress);
        const std::uint16_t dstAddress = resolve(dst, false);
        const std::uint16_t old = readWord(dstAddress);
        std::uint16_t result = value;
        if (mnemonic == "A") {
            result = static_cast<std::uint16_t>(old + value);
        } else if (mnemonic == "S") {
            result = static_cast<std::uint16_t>(old - value);
        } else if (mnemonic == "SOC") {
            result = static_cast<std::uint16_t>(old | value);
        }
        writeWord(dstAddress, result);
        return;
    }

    // One general operand.
    if (mnemonic == "INC" || mnemonic == "INCT" || mnemonic == "DEC" || mnemonic == "DECT" ||
        mnemonic == "NEG" || mnemonic == "CLR") {
        if (twoOperands) {
            throw ExecutionError("one operand expected");
        }
        const std::uint16_t address = resolve(parseOperand(first), false);
        const std::uint16_t old = readWord(address);
        std::uint16_t result = 0;
        if (mnemonic == "INC") {
            result = static_cast<std::uint16_t>(old + 1);
        } else if (mnemonic == "INCT") {
            result = static_cast<std::uint16_t>(old + 2);
        } else if (mnemonic == "DEC") {
            result = static_cast<std::uint16_t>(old - 1);
        } else if (mnemonic == "DECT") {
            result = static_cast<std::uint16_t>(old - 2);
        } else if (mnemonic == "NEG") {
            result = static_cast<std::uint16_t>(0u - old);
        }
        writeWord(address, result);
        return;
    }

    // Register and immediate.
    if (mnemonic == "LI" || mnemonic == "AI" || mnemonic == "ANDI" || mnemonic == "ORI") {
        if (!twoOperands) {
            throw ExecutionError("register and immediate expected");
        }
        const int r = parseRegister(first);
        const std::uint16_t immediate = evaluate(second);
        const std::uint16_t old = reg(r);
        std::uint16_t result = immediate;
        if (mnemonic == "AI") {
            result = static_cast<std::uint16_t>(old + immediate);
        } else if (mnemonic == "ANDI") {
            result = old & immediate;
        } else if (mnemonic == "ORI") {
            result = old | immediate;
        }
        setReg(r, result);
        return;
    }

    // Logical shift right; a count of 0 takes the count from R0 (0 there is 16).
    if (mnemonic == "SRL") {
        if (!twoOperands) {
            throw ExecutionError("register and count expected");
        }
        const int r = parseRegister(first);
        unsigned count = evaluate(second);
        if (count > 15) {
            throw ExecutionError("shift count out of range");
        }
        if (count == 0) {
            count = reg(0) & 15u;
            count = count == 0 ? 16 : count;
        }
        setReg(r, static_cast<std::uint16_t>(reg(r) >> count));
        return;
    }

    // The push routine: R14 -= 2, the word at R14 = R8. BL leaves its return
    // address in R11; any value serves, since nothing reads it back.
    if (mnemonic == "BL") {
        if (operands != "15") {
            throw ExecutionError("only BL 15 (push R8) is modelled");
        }
        setReg(11, 0xB11A);
        const std::uint16_t sp = static_cast<std::uint16_t>(reg(14) - 2);
        setReg(14, sp);
        writeWord(sp, reg(8));
        return;
    }

    throw ExecutionError("unknown mnemonic '" + mnemonic + "'");
}

std::string compareRuns(const Machine& expected, const Machine& actual, std::uint16_t stackFloor) {
    for (int n = 0; n < 16; ++n) {
        if (n != 11 && expected.reg(n) != actual.reg(n)) {
            return "R" + std::to_string(n) + ": expected " + hex(expected.reg(n)) + ", got " +
                   hex(actual.reg(n));
        }
    }
    // Both final stack pointers are equal here (R14 compared above).
    const std::uint16_t stackTop = expected.reg(14);
    const auto dead = [&](std::uint16_t address) {
        return address >= stackFloor && address < stackTop;
    };
    // Compare the memory outside the workspace and the dead stack, range by
    // range, with memcmp first: almost all of it agrees.
    const std::uint8_t* want = expected.memory().data();
    const std::uint8_t* got = actual.memory().data();
    std::vector<std::pair<int, int>> skipped = {
        {expected.workspacePointer(), expected.workspacePointer() + 32},
        {stackFloor, std::max<int>(stackFloor, stackTop)}};
    std::sort(skipped.begin(), skipped.end());
    int from = 0;
    skipped.emplace_back(Machine::kMemorySize, Machine::kMemorySize);
    for (const auto& [skipFrom, skipTo] : skipped) {
        const int to = std::max(from, skipFrom);
        if (std::memcmp(want + from, got + from, static_cast<std::size_t>(to - from)) != 0) {
            for (int address = from; address < to; ++address) {
                if (want[address] != got[address]) {
                    return "memory " + hex(static_cast<unsigned>(address)) + ": expected " +
                           hex(want[address]) + ", got " + hex(got[address]);
                }
            }
        }
        from = std::max(from, skipTo);
    }
    const auto live = [&](const Machine& m) {
        std::vector<MemoryWrite> kept;
        for (const MemoryWrite& w : m.writes()) {
            if (!dead(w.address)) {
                kept.push_back(w);
            }
        }
        return kept;
    };
    const std::vector<MemoryWrite> wantWrites = live(expected);
    const std::vector<MemoryWrite> gotWrites = live(actual);
    const auto describe = [](const MemoryWrite& w) {
        return std::string(w.isByte ? "byte " : "word ") + hex(w.value) + " to " + hex(w.address);
    };
    for (std::size_t i = 0; i < wantWrites.size() || i < gotWrites.size(); ++i) {
        if (i == wantWrites.size() || i == gotWrites.size() || !(wantWrites[i] == gotWrites[i])) {
            return "write #" + std::to_string(i + 1) + ": expected " +
                   (i < wantWrites.size() ? describe(wantWrites[i]) : "none") + ", got " +
                   (i < gotWrites.size() ? describe(gotWrites[i]) : "none");
        }
    }
    return {};
}

} // namespace semantics
