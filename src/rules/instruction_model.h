// What a line of TMS9900 assembly does, as far as the -O2 rewrites need to know: which registers
// it reads and writes, whether it writes memory, moves the stack pointer or may transfer control,
// and its size in bytes. One table row per mnemonic. Whatever the model cannot read with
// certainty (a register written as a name or with a leading zero, a directive, a label with an
// instruction, an unknown mnemonic, a tab) is "not understood", and every proof that meets it
// ends.
#pragma once

#include <cstdint>
#include <string_view>

enum class LineKind : unsigned char {
    COMMENT,        // "*" first, or an empty or blank line: no code
    LABEL,          // a label alone: no code, control may arrive here from elsewhere
    INSTRUCTION,    // an instruction the model understands
    NOT_UNDERSTOOD, // anything else
};

enum class OperandMode : unsigned char {
    NONE,
    REGISTER,       // n
    INDIRECT,       // *n
    AUTO_INCREMENT, // *n+
    SYMBOLIC,       // @x
    INDEXED,        // @x(n)
    TEXT,           // an immediate, a count, a jump target or a CRU displacement
};

// One operand as written: its text is a view into the line, so a rule can replace it.
struct Operand {
    OperandMode mode = OperandMode::NONE;
    int reg = -1;                  // the register, the pointer or the index register
    std::string_view text;         // the whole operand
    std::string_view displacement; // @x or @x(n): the x
};

// A register set: bit n stands for register n.
using RegisterSet = uint16_t;
inline constexpr RegisterSet registerBit(int n) {
    return static_cast<RegisterSet>(1u << n);
}

// The mnemonic as a number: its up to four characters packed, the first in the highest byte, so
// that comparing codes compares mnemonics.
constexpr uint32_t mnemonicCode(std::string_view mnemonic) {
    uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = code << 8 | (i < mnemonic.size() ? static_cast<unsigned char>(mnemonic[i]) : 0u);
    return mnemonic.size() <= 4 ? code : 0;
}

struct Instruction {
    uint32_t code = 0;     // mnemonicCode of the mnemonic
    Operand source;        // the first operand (the only one of a one-operand instruction)
    Operand destination;   // the second operand: a general destination, W, a count or immediate
    RegisterSet reads = 0; // registers whose values the line depends on
    RegisterSet valueReads = 0; // those of them read as values, not only to form an address
    RegisterSet writes = 0;     // registers it changes (a byte written to a register reads it)
    bool writesMemory = false;
    bool transfers = false;   // may transfer control (every jump, B, BL but BL 15, BLWP, X, ...)
    bool setsStatus = false;  // sets L>, A> and EQ from its result, as MOV does
    bool readsStatus = false; // STST (the jumps transfer control)
    bool byteAccess = false;
    int stackMove = 0; // change of register 14 by a push, a pop or a move of the stack pointer
    int size = 0;      // bytes of code
};

// True when `ins` is the instruction `mnemonic`.
inline bool isMnemonic(const Instruction& ins, std::string_view mnemonic) {
    return ins.code == mnemonicCode(mnemonic);
}

// Reads `line` as an assembler does. For an INSTRUCTION, fills `instruction`; its views point
// into `line`.
LineKind decodeLine(std::string_view line, Instruction& instruction);

// A memory operand: *n, *n+, @x or @x(n).
inline bool isMemoryOperand(const Operand& operand) {
    return operand.mode == OperandMode::INDIRECT || operand.mode == OperandMode::AUTO_INCREMENT ||
           operand.mode == OperandMode::SYMBOLIC || operand.mode == OperandMode::INDEXED;
}

// Bytes of code an operand adds to its instruction: 2 for @x and @x(n), else 0.
inline int operandWords(const Operand& operand) {
    return operand.mode == OperandMode::SYMBOLIC || operand.mode == OperandMode::INDEXED ? 2 : 0;
}

// True when `text` uses "$", the address of the line that holds it, as an assembler reads it: a
// "$" that is not part of a name (C$1 is a name, $, $+4 and 2+$ are not).
bool hasLocationCounter(std::string_view text);

// Reads a register number as the model accepts it: 0 to 15, decimal, no leading zero. Returns
// -1 for anything else.
int readRegister(std::string_view text);
