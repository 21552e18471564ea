// What a line of TMS9900 assembly does, as far as the -O2 rewrites need to know: which registers
// it reads and writes, whether it writes memory, moves the stack pointer or may transfer control,
// the status bits it sets, and its size in bytes, all read off its row of the instruction table.
// Whatever the model cannot read with certainty (a register written as a name, with a leading
// zero or as an expression, a directive, a label with an instruction, an unknown mnemonic, a tab,
// a quote, "$" for the line's own address) is "not understood", and every proof that meets it
// ends.
#pragma once

#include "rules/instruction_table.h"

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

struct Instruction {
    const InstructionRow* row = nullptr;
    uint32_t code = 0;     // mnemonicCode of the mnemonic
    Operand source;        // the first operand (the only one of a one-operand instruction)
    Operand destination;   // the second operand: a general destination, W, a count or immediate
    RegisterSet reads = 0; // registers whose values the line depends on
    RegisterSet valueReads = 0; // those of them read as values, not only to form an address
    RegisterSet writes = 0;     // registers it changes (a byte written to a register reads it)
    bool writesMemory = false;
    bool transfers = false; // may transfer control (every jump, B, BL but BL 15, BLWP, X, ...)
    bool byteAccess = false;
    int32_t count = -1; // a shift's or CRU field's count when plain digits
    int stackMove = 0;  // change of register 14 by a push, a pop or a move of the stack pointer
    int size = 0;       // bytes of code
};

// True when `ins` is the instruction `mnemonic`.
inline bool isMnemonic(const Instruction& ins, std::string_view mnemonic) {
    return ins.code == mnemonicCode(mnemonic);
}

// The status bits the instruction sets.
inline Status statusOf(const Instruction& ins) {
    return ins.row->status;
}

// The status bits, as a set.
using StatusBits = uint8_t;
inline constexpr StatusBits STATUS_LGT = 1u << 0; // L>
inline constexpr StatusBits STATUS_AGT = 1u << 1; // A>
inline constexpr StatusBits STATUS_EQ = 1u << 2;  // EQ
inline constexpr StatusBits STATUS_C = 1u << 3;   // C
inline constexpr StatusBits STATUS_OV = 1u << 4;  // OV
inline constexpr StatusBits STATUS_OP = 1u << 5;  // OP
inline constexpr StatusBits COMPARE_BITS = STATUS_LGT | STATUS_AGT | STATUS_EQ;
inline constexpr StatusBits ALL_STATUS_BITS = COMPARE_BITS | STATUS_C | STATUS_OV | STATUS_OP;

// The status bits the instruction sets (a byte operation's result sets OP too).
inline StatusBits statusBitsSet(const Instruction& ins) {
    StatusBits parity = ins.byteAccess ? STATUS_OP : 0;
    switch (statusOf(ins)) {
    case Status::NONE:
    case Status::READ:
        return 0;
    case Status::RESULT:
    case Status::TRANSFERRED:
        return COMPARE_BITS | parity;
    case Status::RESULT_CARRY:
        return COMPARE_BITS | STATUS_C;
    case Status::ARITHMETIC:
        return COMPARE_BITS | STATUS_C | STATUS_OV | parity;
    case Status::OLD_VALUE:
        return COMPARE_BITS | STATUS_C | STATUS_OV;
    case Status::COMPARE:
        return COMPARE_BITS | parity;
    case Status::EQUAL_ONLY:
        return STATUS_EQ;
    case Status::OVERFLOW_ONLY:
        return STATUS_OV;
    }
    return 0;
}

// True when the line sets all of L>, A> and EQ.
inline bool setsCompareBits(const Instruction& ins) {
    Status s = statusOf(ins);
    return s == Status::RESULT || s == Status::RESULT_CARRY || s == Status::ARITHMETIC ||
           s == Status::OLD_VALUE || s == Status::COMPARE || s == Status::TRANSFERRED;
}

// True when the line reads the status bits as a value (STST; the jumps transfer control).
inline bool readsStatus(const Instruction& ins) {
    return statusOf(ins) == Status::READ;
}

// Reads `line` as an assembler does. For an INSTRUCTION, fills `instruction`; its views point
// into `line`.
LineKind decodeLine(std::string_view line, Instruction& instruction);

// A memory operand: *n, *n+, @x or @x(n).
inline bool isMemoryOperand(const Operand& operand) {
    return operand.mode == OperandMode::INDIRECT || operand.mode == OperandMode::AUTO_INCREMENT ||
           operand.mode == OperandMode::SYMBOLIC || operand.mode == OperandMode::INDEXED;
}

// True when the operand is register `reg` itself.
inline bool isRegister(const Operand& operand, int reg) {
    return operand.mode == OperandMode::REGISTER && operand.reg == reg;
}

// True when the operand's address is formed from register `reg`: *reg, *reg+ or @x(reg).
inline bool isBasedOn(const Operand& operand, int reg) {
    return operand.reg == reg &&
           (operand.mode == OperandMode::INDIRECT || operand.mode == OperandMode::AUTO_INCREMENT ||
            operand.mode == OperandMode::INDEXED);
}

// Bytes of code an operand adds to its instruction: 2 for @x and @x(n), else 0.
inline int operandWords(const Operand& operand) {
    return operand.mode == OperandMode::SYMBOLIC || operand.mode == OperandMode::INDEXED ? 2 : 0;
}
