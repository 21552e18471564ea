// The TMS9900 instruction set as the -O2 model reads it: one row per mnemonic, grouped by format
// as the CPU's manual groups them. A row says how the operand field is laid out, which operands
// the instruction reads and writes, the registers it uses beyond them, the status bits it sets,
// whether control goes on to the next line, and how it moves register 14 when that is its
// register operand. The comment after each row is its effect.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// How a mnemonic's operand field is laid out.
enum class Format : unsigned char {
    TWO_GENERAL,        // S,D: general source and destination
    JUMP,               // a label or $+n
    CRU_BIT,            // a CRU displacement from register 12
    GENERAL_REGISTER,   // S,W: a general source and a workspace register
    CRU_FIELD,          // S,c: a general operand and a bit count
    SHIFT,              // W,c
    ONE_GENERAL,        // S
    NO_OPERAND,         // nothing
    REGISTER_IMMEDIATE, // W,i
    IMMEDIATE,          // i
    REGISTER,           // W
    GENERAL_NUMBER,     // S,n
};

// What an instruction does with the operands as written: the first one (S, or W where W comes
// first) and the second one (D or W).
enum Access : unsigned char {
    READS_FIRST = 1u << 0,
    WRITES_FIRST = 1u << 1,
    READS_SECOND = 1u << 2,
    WRITES_SECOND = 1u << 3,
    BYTE = 1u << 4, // the general operands are bytes
};

// Registers an instruction uses beyond its operands.
enum class Implicit : unsigned char {
    NONE,
    CRU_BASE,    // reads register 12
    SHIFT_COUNT, // reads register 0 when the count is 0 (or a name that may stand for 0)
    RETURN,      // writes register 11
    PAIR_WRITE,  // writes W + 1 too
    PAIR,        // reads and writes W + 1 too
    PUSH,        // the runtime's push, BL 15: register 14 down by 2, register 8 stored at it,
                 // register 11 set
    RETURNS,     // reads register 11 as the address of the return (RT)
    CONTEXT,     // reads registers 13, 14 and 15, the saved workspace, PC and status (RTWP)
};

// The status bits an instruction sets, and from what. L>, A> and EQ are the "compare bits".
enum class Status : unsigned char {
    NONE,          // sets none
    RESULT,        // the compare bits from the result compared with 0 (and OP for a byte)
    RESULT_CARRY,  // as RESULT, and C
    ARITHMETIC,    // as RESULT, and C and OV
    OLD_VALUE,     // the compare bits from the operand before, and C and OV (ABS)
    COMPARE,       // the compare bits from the two operands compared
    TRANSFERRED,   // the compare bits from the bits a CRU instruction moved
    EQUAL_ONLY,    // EQ alone
    OVERFLOW_ONLY, // OV alone
    READ,          // none set, all read (STST)
};

// Where control goes after the instruction.
enum class Control : unsigned char {
    NEXT,         // the next line
    TRANSFERS,    // may go elsewhere
    NOT_MODELLED, // changes the machine in ways the model does not follow
};

// How an instruction moves register 14 when that is its register operand.
enum class StackStep : unsigned char { NONE, DOWN_2, UP_2, BY_IMMEDIATE };

struct InstructionRow {
    std::string_view mnemonic;
    Format format;
    unsigned char access;
    Implicit implicit = Implicit::NONE;
    Status status = Status::NONE;
    Control control = Control::NEXT;
    StackStep stack = StackStep::NONE;
};

namespace instruction_rows {

using enum Format;
using enum Implicit;
using enum Control;
constexpr StackStep DOWN_2 = StackStep::DOWN_2, UP_2 = StackStep::UP_2,
                    BY_IMMEDIATE = StackStep::BY_IMMEDIATE;
constexpr unsigned char R1 = READS_FIRST, W1 = WRITES_FIRST, R2 = READS_SECOND, W2 = WRITES_SECOND,
                        B = BYTE;
constexpr Status NO_BITS = Status::NONE, RESULT = Status::RESULT,
                 RESULT_CARRY = Status::RESULT_CARRY, ARITHMETIC = Status::ARITHMETIC,
                 OLD_VALUE = Status::OLD_VALUE, COMPARE = Status::COMPARE,
                 TRANSFERRED = Status::TRANSFERRED, EQUAL_ONLY = Status::EQUAL_ONLY,
                 OVERFLOW_ONLY = Status::OVERFLOW_ONLY, READ = Status::READ;

inline constexpr std::array INSTRUCTIONS = {
    // Format I: two general operands.
    InstructionRow{"MOV", TWO_GENERAL, R1 | W2, NONE, RESULT},             // D := S
    InstructionRow{"MOVB", TWO_GENERAL, R1 | W2 | B, NONE, RESULT},        // D := S
    InstructionRow{"A", TWO_GENERAL, R1 | R2 | W2, NONE, ARITHMETIC},      // D := D + S
    InstructionRow{"AB", TWO_GENERAL, R1 | R2 | W2 | B, NONE, ARITHMETIC}, // D := D + S
    InstructionRow{"S", TWO_GENERAL, R1 | R2 | W2, NONE, ARITHMETIC},      // D := D - S
    InstructionRow{"SB", TWO_GENERAL, R1 | R2 | W2 | B, NONE, ARITHMETIC}, // D := D - S
    InstructionRow{"SOC", TWO_GENERAL, R1 | R2 | W2, NONE, RESULT},        // D := D | S
    InstructionRow{"SOCB", TWO_GENERAL, R1 | R2 | W2 | B, NONE, RESULT},   // D := D | S
    InstructionRow{"SZC", TWO_GENERAL, R1 | R2 | W2, NONE, RESULT},        // D := D & ~S
    InstructionRow{"SZCB", TWO_GENERAL, R1 | R2 | W2 | B, NONE, RESULT},   // D := D & ~S
    InstructionRow{"C", TWO_GENERAL, R1 | R2, NONE, COMPARE},              // S ? D
    InstructionRow{"CB", TWO_GENERAL, R1 | R2 | B, NONE, COMPARE},         // S ? D
    // Format II: jumps, on the status bits.
    InstructionRow{"JMP", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // PC := target
    InstructionRow{"JLT", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if not A>, not EQ
    InstructionRow{"JLE", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if not L>, or EQ
    InstructionRow{"JEQ", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if EQ
    InstructionRow{"JHE", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if L> or EQ
    InstructionRow{"JGT", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if A>
    InstructionRow{"JNE", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if not EQ
    InstructionRow{"JNC", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if not C
    InstructionRow{"JOC", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if C
    InstructionRow{"JNO", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if not OV
    InstructionRow{"JL", JUMP, 0, NONE, NO_BITS, TRANSFERS},  // if not L>, not EQ
    InstructionRow{"JH", JUMP, 0, NONE, NO_BITS, TRANSFERS},  // if L>, not EQ
    InstructionRow{"JOP", JUMP, 0, NONE, NO_BITS, TRANSFERS}, // if OP
    // Format II: single CRU bits, addressed from register 12.
    InstructionRow{"SBO", CRU_BIT, 0, CRU_BASE},            // bit := 1
    InstructionRow{"SBZ", CRU_BIT, 0, CRU_BASE},            // bit := 0
    InstructionRow{"TB", CRU_BIT, 0, CRU_BASE, EQUAL_ONLY}, // EQ := bit
    // Format III: a general source and a register.
    InstructionRow{"COC", GENERAL_REGISTER, R1 | R2, NONE, EQUAL_ONLY},  // EQ := S & ~W = 0
    InstructionRow{"CZC", GENERAL_REGISTER, R1 | R2, NONE, EQUAL_ONLY},  // EQ := S & W = 0
    InstructionRow{"XOR", GENERAL_REGISTER, R1 | R2 | W2, NONE, RESULT}, // W := W ^ S
    // Format IV: CRU fields of c bits from register 12 (a byte for 1 to 8 bits).
    InstructionRow{"LDCR", CRU_FIELD, R1, CRU_BASE, TRANSFERRED}, // bits := S
    InstructionRow{"STCR", CRU_FIELD, W1, CRU_BASE, TRANSFERRED}, // S := bits
    // Format V: shifts of a register by c (c = 0: by register 0's low 4 bits, 0 there: 16).
    InstructionRow{"SLA", SHIFT, R1 | W1, SHIFT_COUNT, ARITHMETIC},   // W := W << c
    InstructionRow{"SRA", SHIFT, R1 | W1, SHIFT_COUNT, RESULT_CARRY}, // W := W >> c, sign
    InstructionRow{"SRL", SHIFT, R1 | W1, SHIFT_COUNT, RESULT_CARRY}, // W := W >> c
    InstructionRow{"SRC", SHIFT, R1 | W1, SHIFT_COUNT, RESULT_CARRY}, // W rotated by c
    // Format VI: one general operand.
    InstructionRow{"CLR", ONE_GENERAL, W1},                                     // S := 0
    InstructionRow{"SETO", ONE_GENERAL, W1},                                    // S := >FFFF
    InstructionRow{"INV", ONE_GENERAL, R1 | W1, NONE, RESULT},                  // S := ~S
    InstructionRow{"NEG", ONE_GENERAL, R1 | W1, NONE, ARITHMETIC},              // S := -S
    InstructionRow{"ABS", ONE_GENERAL, R1 | W1, NONE, OLD_VALUE},               // S := |S|
    InstructionRow{"SWPB", ONE_GENERAL, R1 | W1},                               // S's bytes swapped
    InstructionRow{"INC", ONE_GENERAL, R1 | W1, NONE, ARITHMETIC},              // S := S + 1
    InstructionRow{"INCT", ONE_GENERAL, R1 | W1, NONE, ARITHMETIC, NEXT, UP_2}, // S := S + 2
    InstructionRow{"DEC", ONE_GENERAL, R1 | W1, NONE, ARITHMETIC},              // S := S - 1
    InstructionRow{"DECT", ONE_GENERAL, R1 | W1, NONE, ARITHMETIC, NEXT, DOWN_2}, // S := S - 2
    InstructionRow{"B", ONE_GENERAL, 0, NONE, NO_BITS, TRANSFERS},    // PC := S's address
    InstructionRow{"BL", ONE_GENERAL, 0, RETURN, NO_BITS, TRANSFERS}, // R11 := PC; B
    InstructionRow{"BLWP", ONE_GENERAL, 0, NONE, NO_BITS, TRANSFERS}, // new WP, PC at S
    InstructionRow{"X", ONE_GENERAL, R1, NONE, NO_BITS, TRANSFERS},   // runs S
    // Format VII: no operand.
    InstructionRow{"RTWP", NO_OPERAND, 0, CONTEXT, NO_BITS, TRANSFERS}, // WP, PC, ST := R13-15
    InstructionRow{"IDLE", NO_OPERAND, 0, NONE, NO_BITS, NOT_MODELLED}, // waits
    InstructionRow{"RSET", NO_OPERAND, 0, NONE, NO_BITS, NOT_MODELLED}, // resets the I/O
    InstructionRow{"CKON", NO_OPERAND, 0, NONE, NO_BITS, NOT_MODELLED}, // clock on
    InstructionRow{"CKOF", NO_OPERAND, 0, NONE, NO_BITS, NOT_MODELLED}, // clock off
    InstructionRow{"LREX", NO_OPERAND, 0, NONE, NO_BITS, NOT_MODELLED}, // load ROM, execute
    // Format VIII: a register and an immediate, an immediate, or a register.
    InstructionRow{"LI", REGISTER_IMMEDIATE, W1, NONE, RESULT}, // W := i
    InstructionRow{"AI", REGISTER_IMMEDIATE, R1 | W1, NONE, ARITHMETIC, NEXT, BY_IMMEDIATE}, // +i
    InstructionRow{"ANDI", REGISTER_IMMEDIATE, R1 | W1, NONE, RESULT}, // W := W & i
    InstructionRow{"ORI", REGISTER_IMMEDIATE, R1 | W1, NONE, RESULT},  // W := W | i
    InstructionRow{"CI", REGISTER_IMMEDIATE, R1, NONE, COMPARE},       // W ? i
    InstructionRow{"LWPI", IMMEDIATE, 0, NONE, NO_BITS, NOT_MODELLED}, // WP := i
    InstructionRow{"LIMI", IMMEDIATE, 0, NONE, NO_BITS, NOT_MODELLED}, // mask := i
    InstructionRow{"STWP", REGISTER, W1},                              // W := WP
    InstructionRow{"STST", REGISTER, W1, NONE, READ},                  // W := ST
    // Format IX: a general source and a register pair, or an extended operation.
    InstructionRow{"MPY", GENERAL_REGISTER, R1 | R2 | W2, PAIR_WRITE}, // W:W+1 := W * S
    InstructionRow{"DIV", GENERAL_REGISTER, R1 | R2 | W2, PAIR,
                   OVERFLOW_ONLY},                                       // W, W+1 := W:W+1 / S
    InstructionRow{"XOP", GENERAL_NUMBER, R1, NONE, NO_BITS, TRANSFERS}, // new WP, PC
    // Pseudo-instructions.
    InstructionRow{"NOP", NO_OPERAND, 0, NONE, NO_BITS, TRANSFERS},   // JMP $+2
    InstructionRow{"RT", NO_OPERAND, 0, RETURNS, NO_BITS, TRANSFERS}, // B *11
};

// The compiler's runtime push, BL 15, which the model follows as an instruction of its own.
inline constexpr InstructionRow PUSH_CALL = {"BL", ONE_GENERAL, 0, Implicit::PUSH}; // *--R14 := R8

} // namespace instruction_rows

using instruction_rows::INSTRUCTIONS;

// The mnemonic as a number: its up to four characters packed, the first in the highest byte, so
// that comparing codes compares mnemonics; 0 for a longer text.
constexpr uint32_t mnemonicCode(std::string_view mnemonic) {
    uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = code << 8 | (i < mnemonic.size() ? static_cast<unsigned char>(mnemonic[i]) : 0u);
    return mnemonic.size() <= 4 ? code : 0;
}

// The row of the mnemonic whose code is `code`, or nullptr.
const InstructionRow* findInstruction(uint32_t code);
