// Runs the optimizer on generated programs and checks, by executing the input
// and the output from the same random machine states, that every rewrite keeps
// the program's meaning: programs in the compiler's form, where every pattern
// must be rewritten, and programs close to it, where the rules must decline
// what they cannot prove and still rewrite the harmless variants.
#include "near_form_generator.h"
#include "program_generator.h"
#include "tms9900.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <set>
#include <span>
#include <sstream>

namespace semantics {
namespace {

namespace fs = std::filesystem;

// Multiplied by programScale() in checkCompilerFormPrograms. The per-rule and per-variant minimums
// below are totals over a whole run, so a smaller number here can make those checks fail although
// the optimizer has not changed.
constexpr int kPrograms = 30;
// Compared with the number of rewrites the generator placed for one rule, summed over all programs
// of the run, at the default level. The -O2 run returns before this check.
constexpr int kMinimumRewritesPerRule = 50;
// The same kind of total for each variant name listed in checkCompilerFormPrograms. It catches a
// variant that the generator has stopped placing while its rule still reaches its own minimum
// through other variants.
constexpr int kMinimumPerForm = 5;
// Also multiplied by programScale(). With few programs per category, a variant that is placed
// rarely can be absent from a whole run, and checkNearFormPrograms reports each named variant it
// has not seen.
constexpr int kNearFormProgramsPerCategory = 2;

// Blanks are kept, which matters because a line's first column holds a label: " LI 3,0/C$1 NOP"
// gives " LI 3,0" and "C$1 NOP". No test line can contain a slash itself.
std::vector<std::string> splitLines(const std::string& program) {
    std::vector<std::string> lines;
    std::istringstream in(program);
    // An empty string gives no line at all, two slashes in a row give an empty line between them,
    // and a slash at the very end adds nothing, since getline finds no characters after it.
    for (std::string line; std::getline(in, line, '/');) {
        lines.push_back(line);
    }
    return lines;
}

// -- the interpreter --------------------------------------------------------

// The status bits, as STST stores them.
constexpr std::uint16_t kLgt = status::kLogicalGreater;
// The signed comparison, where kLgt is the unsigned one. Comparing >8000 with 1 sets L> alone,
// because >8000 is large unsigned but negative signed; comparing 1 with >8000 sets A> alone.
constexpr std::uint16_t kAgt = status::kArithmeticGreater;
constexpr std::uint16_t kEq = status::kEqual;
// After a subtraction this bit means that there was no borrow: subtracting a register from itself
// sets it, and DEC of 0 leaves it clear. An addition sets it for a carry out of the top bit.
constexpr std::uint16_t kC = status::kCarry;
// For SLA it records a change of sign at any step, not just between start and end. >1234 shifted
// by 4 goes through >2468, >48D0 and >91A0 to >2340: the last value is positive again, yet the bit
// is expected to be set.
constexpr std::uint16_t kOv = status::kOverflow;
// Set when the byte handled has an odd number of one bits. MOVB of >07, with three ones, sets it;
// MOVB of >12, with two, does not. The rows expect it from byte operations, and from LDCR and STCR
// when they move up to eight bits.
constexpr std::uint16_t kOp = status::kOddParity;

// The interpreter tests' start: R3 = >1234, R8 = >ABCD, R9 = X, R10 = the
// address of R8's low byte, R14 = >D000, other registers 0, memory zero but
// the word at X = >0102 and at X+2 = >0304, the status register 0, the CRU
// bits 0-15 = >A5C3 (bit n is the number's bit of value 2^n), the rest 0.
Machine interpreterStart() {
    // X and Y are neighbouring words, so X+2, or a displacement of 2 from R9, must read what @Y
    // reads. Many rows rely on this to tell a right address from one that is off by a word.
    SymbolTable symbols{{"X", 0x2000}, {"Y", 0x2002}, {"TAB", 0x6000}};
    Machine m(kWorkspace, symbols);
    m.setReg(3, 0x1234);
    m.setReg(8, 0xABCD);
    m.setReg(9, 0x2000);
    // Registers are words in memory from the workspace on, high byte first. R8 therefore occupies
    // offsets 16 and 17, and its low byte, here >CD, is at 17. A MOVB through *10 stores that byte
    // without a SWPB.
    m.setReg(10, kWorkspace + 17);
    m.setReg(14, 0xD000);
    // Four different bytes, so that a read at the wrong address, of the wrong size or with its
    // bytes swapped gives a visibly different result: the word at X is >0102 and the one at Y is
    // >0304.
    m.poke(0x2000, 1);
    m.poke(0x2001, 2);
    m.poke(0x2002, 3);
    m.poke(0x2003, 4);
    // Bit n of the constant goes to CRU bit n, which sets bits 0, 1, 6, 7, 8, 10, 13 and 15.
    // Expected STCR results follow from this: four bits from base 0 are 0011, and four from bit 4
    // on are 1100.
    for (int bit = 0; bit < 16; ++bit) {
        m.setCruBit(bit, (0xA5C3 >> bit & 1) != 0);
    }
    return m;
}

// A row checks one place. With a register number the address and byte flag are ignored, which is
// why register rows carry 0 and false there; with -1 the address counts, and the flag chooses
// between a byte and a word.
struct InterpreterCase {
    const char* name;
    const char* program; // lines separated by "/"
    int reg;             // register to check, or -1 for memory
    std::uint16_t address;
    std::uint16_t expected; // word, or byte when `isByte`
    bool isByte;
};

// Runs each case from interpreterStart() and checks its register or memory.
void expectResults(std::span<const InterpreterCase> cases) {
    // Each row gets a machine of its own, so rows can be added, removed or moved without changing
    // what the others expect.
    for (const InterpreterCase& c : cases) {
        Machine m = interpreterStart();
        // A row that throws ends this function, and the rows after it are not run. A wrong value
        // is reported by EXPECT_EQ below and the loop goes on, so one run can show several wrong
        // values but just the first exception.
        ASSERT_NO_THROW(m.run(splitLines(c.program))) << c.name;
        const std::uint16_t got = c.reg >= 0 ? m.reg(c.reg)
                                  : c.isByte ? m.readByte(c.address)
                                             : m.readWord(c.address);
        EXPECT_EQ(got, c.expected) << c.name << ": " << c.program;
    }
}

TEST(Interpreter, ExecutesTheCompilersInstructions) {
    // Expected values come from interpreterStart(). In "A S SOC", R8 goes from >ABCD by +>1234 to
    // >BE01, by ->0102 to >BCFF, and by OR with >1234 to >BEFF. In the INC to NEG row, R3 goes
    // from >1234 to >1235, >1237, >1235, >1234 and >1233, and its negative is >EDCD. When the
    // start state changes, these numbers must be worked out again.
    const InterpreterCase cases[] = {
        {"MOVB from a register takes its high byte", " MOVB 3,@Y", -1, 0x2002, 0x12, true},
        {"MOVB to a register sets its high byte only", " MOVB @X,8", 8, 0, 0x01CD, false},
        {"MOVB *10,*9 stores R8's low byte", " MOVB *10,*9", -1, 0x2000, 0xCD, true},
        {"SRL 8,8 shifts logically", " SRL 8,8", 8, 0, 0x00AB, false},
        {"SRL with count 0 takes R0", " LI 0,4/ SRL 8,0", 8, 0, 0x0ABC, false},
        {"BL 15 moves the stack pointer down", " BL 15", 14, 0, 0xCFFE, false},
        {"BL 15 pushes R8", " BL 15", -1, 0xCFFE, 0xABCD, false},
        {"*n+ steps a word access by 2", " MOV *9+,4/ MOV *9+,5", 5, 0, 0x0304, false},
        {"*n+ steps a byte access by 1", " MOVB *9+,4/ MOVB *9+,5", 5, 0, 0x0200, false},
        {"a pop reads the top and raises R14", " BL 15/ LI 8,7/ MOV *14+,9", 9, 0, 0xABCD, false},
        {"word accesses ignore the low address bit", " LI 6,X+1/ MOV *6,7", 7, 0, 0x0102, false},
        {"indexed with a difference", " LI 14,X/ MOV @10-8(14),4", 4, 0, 0x0304, false},
        {"indexed with a negative displacement", " LI 2,Y/ MOV @-2(2),4", 4, 0, 0x0102, false},
        {"absolute address", " MOV @8194,4", 4, 0, 0x0304, false},
        {"immediate difference", " LI 4,10-4", 4, 0, 6, false},
        {"immediate symbol is its address", " LI 4,TAB", 4, 0, 0x6000, false},
        {"negative immediate", " LI 4,-5", 4, 0, 0xFFFB, false},
        {"AI ANDI ORI", " AI 3,1/ ANDI 3,255/ ORI 3,256", 3, 0, 0x0135, false},
        {"A S SOC", " A 3,8/ S @X,8/ SOC 3,8", 8, 0, 0xBEFF, false},
        {"INC INCT DEC DECT NEG", " INC 3/ INCT 3/ DECT 3/ DEC 3/ DEC 3/ NEG 3", 3, 0, 0xEDCD,
         false},
        {"CLR memory", " CLR @X", -1, 0x2000, 0, false},
        {"comments and labels do nothing", "* LI 3,0/C$12/C$L1 EQU $/*", 3, 0, 0x1234, false},
        {"a label alone with trailing blanks", "C$12  ", 3, 0, 0x1234, false},
        {"a label runs the instruction after it", "C$1 SOC 8,@X", -1, 0x2000, 0xABCF, false},
        {"a tab separates a label from its instruction", "C$1\tMOV 8,@Y", -1, 0x2002, 0xABCD,
         false},
        {"any register is a destination", " MOV @X,9/ A @Y,12", 12, 0, 0x0304, false},
        {"text after the operands is a comment", " MOV @X,8 * MOV @Y,8", 8, 0, 0x0102, false},
        {"a comment after a tab", " MOV @Y,8\t* X,8", 8, 0, 0x0304, false},
        {"blanks between the fields", "  MOV   @Y,4   comment", 4, 0, 0x0304, false},
        {"a sum as a displacement", " LI 14,X/ MOV @0+2(14),4", 4, 0, 0x0304, false},
        {"a symbol as a displacement", " LI 5,0/ MOV @Y(5),4", 4, 0, 0x0304, false},
        {"a displacement wraps at 65536", " LI 14,X/ MOV @65538(14),4", 4, 0, 0x0304, false},
        {"a base of R9", " MOV @2(9),4", 4, 0, 0x0304, false},
        {"a base of R10 reads the workspace", " MOV @-1(10),4", 4, 0, 0xABCD, false},
        {"hex numbers", " LI 4,>1F+>a", 4, 0, 0x0029, false},
        {"hex address", " MOV @>2002,4", 4, 0, 0x0304, false},
        {"a register with a leading zero", " MOV @2(09),04", 4, 0, 0x0304, false},
    };
    expectResults(cases);
}

// Every instruction's result and status bits. A status row ends in STST, and
// its expected value is the status word from a start of 0.
TEST(Interpreter, ExecutesEveryInstruction) {
    // Setup instructions leave status bits too, and an expected status includes them. In the row
    // where DIV "sets OV alone", L> and A> come from the LI 6,7 before it; in "DIV by 0 overflows"
    // the setup uses CLR, which changes no status, so OV stands alone. AB of >7F and >01 gives
    // >80: not zero, so L>; negative, so no A>; the sign changed, so OV; a single one bit, so OP.
    const InterpreterCase cases[] = {
        // Two general operands.
        {"AB adds the high bytes", " LI 4,>FF77/ LI 5,>0188/ AB 4,5", 5, 0, 0x0088, false},
        {"AB carries out of >FF+1", " LI 4,>FF77/ LI 5,>0188/ AB 4,5/ STST 6", 6, 0, kEq | kC,
         false},
        {"AB overflows at >7F+1, odd parity", " LI 4,>7F00/ LI 5,>0100/ AB 5,4/ STST 6", 6, 0,
         kLgt | kOv | kOp, false},
        {"SB borrows", " LI 4,>0100/ LI 5,>0200/ SB 5,4", 4, 0, 0xFF00, false},
        {"SB borrowing clears C", " LI 4,>0100/ LI 5,>0200/ SB 5,4/ STST 6", 6, 0, kLgt, false},
        {"SB without a borrow sets C", " LI 4,>0200/ LI 5,>0100/ SB 5,4/ STST 6", 6, 0,
         kLgt | kAgt | kC | kOp, false},
        {"S of >8000 from 0 overflows", " CLR 4/ LI 5,>8000/ S 5,4/ STST 6", 6, 0, kLgt | kOv,
         false},
        {"S of a register from itself", " S 3,3/ STST 4", 4, 0, kEq | kC, false},
        {"A >7FFF+1 overflows", " LI 4,>7FFF/ LI 5,1/ A 5,4/ STST 6", 6, 0, kLgt | kOv, false},
        {"A >FFFF+1 carries", " SETO 4/ LI 5,1/ A 5,4/ STST 6", 6, 0, kEq | kC, false},
        {"A >8000+>8000 carries and overflows", " LI 4,>8000/ A 4,4/ STST 6", 6, 0, kEq | kC | kOv,
         false},
        {"A without a carry clears C", " SETO 4/ INC 4/ A 3,4/ STST 6", 6, 0, kLgt | kAgt, false},
        {"SOCB sets bits of the high byte", " LI 4,>0F00/ SOCB 3,4", 4, 0, 0x1F00, false},
        {"SOCB's parity", " LI 4,>0F00/ SOCB 3,4/ STST 5", 5, 0, kLgt | kAgt | kOp, false},
        {"SZC clears the source's bits", " SETO 4/ SZC 3,4", 4, 0, 0xEDCB, false},
        {"SZCB clears them in the high byte", " SETO 4/ SZCB 3,4", 4, 0, 0xEDFF, false},
        {"SZCB's status", " SETO 4/ SZCB 3,4/ STST 5", 5, 0, kLgt, false},
        {"C: L> compares unsigned", " LI 4,>8000/ LI 5,1/ C 4,5/ STST 6", 6, 0, kLgt, false},
        {"C: A> compares signed", " LI 4,>8000/ LI 5,1/ C 5,4/ STST 6", 6, 0, kAgt, false},
        {"C of equal words", " C 3,3/ STST 4", 4, 0, kEq, false},
        {"C stores nothing", " C 3,8", 8, 0, 0xABCD, false},
        {"CB: OP from the source byte", " LI 4,>8000/ LI 5,>7F00/ CB 4,5/ STST 6", 6, 0, kLgt | kOp,
         false},
        {"CB ignores the low bytes", " LI 4,>12FF/ CB 3,4/ STST 5", 5, 0, kEq, false},
        {"MOVB of an odd byte sets OP", " LI 4,>0700/ MOVB 4,5/ STST 6", 6, 0, kLgt | kAgt | kOp,
         false},
        {"MOVB of an even byte", " MOVB 3,4/ STST 5", 5, 0, kLgt | kAgt, false},
        {"MOVB tests the byte, not the word", " LI 4,>00FF/ MOVB 4,5/ STST 6", 6, 0, kEq, false},
        {"MOV of a negative word", " MOV 8,4/ STST 5", 5, 0, kLgt, false},
        {"MOV of zero", " CLR 4/ MOV 4,5/ STST 6", 6, 0, kEq, false},
        // A general source and a register.
        {"COC: every source bit set in W", " LI 4,>1230/ COC 4,3/ STST 5", 5, 0, kLgt | kAgt | kEq,
         false},
        {"COC clears EQ when one is not", " C 3,3/ COC 8,3/ STST 5", 5, 0, 0, false},
        {"CZC: every source bit clear in W", " LI 4,>0100/ CZC 4,3/ STST 5", 5, 0,
         kLgt | kAgt | kEq, false},
        {"CZC clears EQ when one is set", " C 3,3/ CZC 3,3/ STST 5", 5, 0, 0, false},
        {"COC and CZC store nothing", " COC 8,3/ CZC 8,3", 3, 0, 0x1234, false},
        {"XOR", " XOR 8,3", 3, 0, 0xB9F9, false},
        {"XOR's status", " XOR 8,3/ STST 4", 4, 0, kLgt, false},
        {"XOR of a register with itself", " XOR 3,3/ STST 4", 4, 0, kEq, false},
        {"MPY: the product's high word in W", " LI 4,>FFFF/ MPY 4,3", 3, 0, 0x1233, false},
        {"MPY: its low word in W+1", " LI 4,>FFFF/ MPY 4,3", 4, 0, 0xEDCC, false},
        {"MPY into R15 and the word after the workspace", " LI 15,>FFFF/ MPY 3,15", -1,
         kWorkspace + 32, 0xEDCC, false},
        {"DIV: the quotient in W", " CLR 4/ LI 5,100/ LI 6,7/ DIV 6,4", 4, 0, 14, false},
        {"DIV: the remainder in W+1", " CLR 4/ LI 5,100/ LI 6,7/ DIV 6,4", 5, 0, 2, false},
        {"DIV of a 32-bit dividend", " LI 4,1/ CLR 5/ LI 6,2/ DIV 6,4", 4, 0, 0x8000, false},
        {"DIV by a divisor not above W keeps W", " LI 4,7/ LI 5,9/ LI 6,7/ DIV 6,4", 4, 0, 7,
         false},
        {"... and W+1", " LI 4,7/ LI 5,9/ LI 6,7/ DIV 6,4", 5, 0, 9, false},
        {"... and sets OV alone", " LI 4,7/ LI 6,7/ DIV 6,4/ STST 7", 7, 0, kLgt | kAgt | kOv,
         false},
        {"DIV by 0 overflows", " CLR 4/ CLR 6/ DIV 6,4/ STST 7", 7, 0, kOv, false},
        {"DIV clears OV", " LI 4,7/ LI 6,7/ DIV 6,4/ LI 6,8/ DIV 6,4/ STST 7", 7, 0, kLgt | kAgt,
         false},
        // The CRU.
        {"STCR of 16 bits", " STCR 4,0", 4, 0, 0xA5C3, false},
        {"STCR of 8 bits into the high byte", " STCR 3,8", 3, 0, 0xC334, false},
        {"STCR of 4 bits, the rest of the byte cleared", " STCR 3,4", 3, 0, 0x0334, false},
        {"STCR of 12 bits into a word", " STCR 3,12", 3, 0, 0x05C3, false},
        {"STCR from R12's base", " LI 12,>0008/ STCR 4,4", 4, 0, 0x0C00, false},
        {"R12's low bit is not part of the base", " LI 12,>0009/ STCR 4,4", 4, 0, 0x0C00, false},
        {"the CRU base wraps at 4096 bits", " LI 12,>2000/ STCR 4,0", 4, 0, 0xA5C3, false},
        {"STCR of a byte to memory", " STCR @X,4", -1, 0x2000, 0x0302, false},
        {"STCR *n+ steps a byte count by 1", " STCR *9+,4/ STCR *9+,12", 9, 0, 0x2003, false},
        {"STCR *n+ steps a word count by 2", " STCR *9+,9", 9, 0, 0x2002, false},
        {"STCR's status from the word", " STCR 4,0/ STST 5", 5, 0, kLgt, false},
        {"STCR's status from the byte, odd", " STCR 4,1/ STST 5", 5, 0, kLgt | kAgt | kOp, false},
        {"STCR's status from the byte, even", " STCR 4,2/ STST 5", 5, 0, kLgt | kAgt, false},
        {"LDCR of 16 bits", " LDCR 3,0/ STCR 4,0", 4, 0, 0x1234, false},
        {"LDCR of 8 bits from the high byte", " LDCR 8,8/ STCR 4,0", 4, 0, 0xA5AB, false},
        {"LDCR of 4 bits, the byte's lowest", " LDCR 8,4/ STCR 4,0", 4, 0, 0xA5CB, false},
        {"LDCR *n+ steps a byte count by 1", " LDCR *9+,8", 9, 0, 0x2001, false},
        {"LDCR *n+ steps a word count by 2", " LDCR *9+,9", 9, 0, 0x2002, false},
        {"LDCR's status from the word", " LDCR 8,0/ STST 4", 4, 0, kLgt, false},
        {"LDCR's status from the byte", " LDCR @X,8/ STST 4", 4, 0, kLgt | kAgt | kOp, false},
        {"LDCR of a zero byte", " CLR 4/ LDCR 4,3/ STST 5", 5, 0, kEq, false},
        {"SBO sets a bit", " SBO 3/ STCR 4,0", 4, 0, 0xA5CB, false},
        {"SBZ clears a bit", " SBZ 0/ STCR 4,0", 4, 0, 0xA5C2, false},
        {"a negative displacement", " LI 12,>0010/ SBO -6/ CLR 12/ STCR 4,0", 4, 0, 0xA5C7, false},
        {"TB copies a bit into EQ", " TB 1/ STST 4", 4, 0, kEq, false},
        {"TB clears EQ for a zero bit", " C 3,3/ TB 2/ STST 4", 4, 0, 0, false},
        {"TB adds the displacement to the base", " LI 12,>0004/ TB -2/ STST 4", 4, 0,
         kLgt | kAgt | kEq, false},
        {"a displacement wraps below bit 0", " SBO -1/ LI 12,>1FFE/ TB 0/ STST 4", 4, 0,
         kLgt | kAgt | kEq, false},
        // Shifts.
        {"SLA", " SLA 3,4", 3, 0, 0x2340, false},
        {"SLA: C the last bit out, OV the sign changed", " SLA 3,4/ STST 4", 4, 0,
         kLgt | kAgt | kC | kOv, false},
        {"SLA keeping the sign", " LI 4,>C000/ SLA 4,1/ STST 5", 5, 0, kLgt | kC, false},
        {"SLA by 16 from R0", " CLR 0/ SLA 3,0/ STST 4", 4, 0, kEq | kOv, false},
        {"SRA copies the sign", " SRA 8,4", 8, 0, 0xFABC, false},
        {"SRA's carry", " SRA 8,1/ STST 4", 4, 0, kLgt | kC, false},
        {"SRA by 16 from R0", " CLR 0/ SRA 8,0", 8, 0, 0xFFFF, false},
        {"SRC rotates", " SRC 3,4", 3, 0, 0x4123, false},
        {"SRC: C the last bit out", " SRC 3,3/ STST 4", 4, 0, kLgt | kC, false},
        {"SRL by 16 from R0", " CLR 0/ SRL 8,0", 8, 0, 0, false},
        {"SRL by 16: C the top bit", " CLR 0/ SRL 8,0/ STST 4", 4, 0, kEq | kC, false},
        {"a count from R0's low four bits only", " LI 0,>0013/ SRL 8,0", 8, 0, 0x1579, false},
        // One general operand.
        {"SETO", " SETO 4", 4, 0, 0xFFFF, false},
        {"INV", " INV 3", 3, 0, 0xEDCB, false},
        {"INV's status", " INV 3/ STST 4", 4, 0, kLgt, false},
        {"NEG of >8000", " LI 4,>8000/ NEG 4", 4, 0, 0x8000, false},
        {"NEG of >8000 overflows", " LI 4,>8000/ NEG 4/ STST 5", 5, 0, kLgt | kOv, false},
        {"NEG of 0 carries", " CLR 4/ NEG 4/ STST 5", 5, 0, kEq | kC, false},
        {"NEG of a positive word", " NEG 3/ STST 4", 4, 0, kLgt, false},
        {"ABS of >8000", " LI 4,>8000/ ABS 4", 4, 0, 0x8000, false},
        {"ABS of >8000 overflows", " LI 4,>8000/ ABS 4/ STST 5", 5, 0, kLgt | kOv, false},
        {"ABS of a negative word", " LI 4,-5/ ABS 4", 4, 0, 5, false},
        {"ABS: status from the operand before", " LI 4,-5/ ABS 4/ STST 5", 5, 0, kLgt, false},
        {"ABS of a positive word clears C", " SETO 4/ INC 4/ ABS 3/ STST 5", 5, 0, kLgt | kAgt,
         false},
        {"ABS of zero", " CLR 4/ ABS 4/ STST 5", 5, 0, kEq, false},
        {"SWPB", " SWPB 3", 3, 0, 0x3412, false},
        {"INC carries out of >FFFF", " SETO 4/ INC 4/ STST 5", 5, 0, kEq | kC, false},
        {"INCT overflows at >7FFE", " LI 4,>7FFE/ INCT 4/ STST 5", 5, 0, kLgt | kOv, false},
        {"DEC borrows below 0", " CLR 4/ DEC 4/ STST 5", 5, 0, kLgt, false},
        {"DEC overflows at >8000", " LI 4,>8000/ DEC 4/ STST 5", 5, 0, kLgt | kAgt | kC | kOv,
         false},
        {"DECT to zero", " LI 4,2/ DECT 4/ STST 5", 5, 0, kEq | kC, false},
        // Immediates and the status and workspace registers.
        {"LI of 0", " LI 4,0/ STST 5", 5, 0, kEq, false},
        {"LI of a negative word", " LI 4,-1/ STST 5", 5, 0, kLgt, false},
        {"AI carries", " SETO 4/ AI 4,2/ STST 5", 5, 0, kLgt | kAgt | kC, false},
        {"AI overflows", " LI 4,>7FFF/ AI 4,1/ STST 5", 5, 0, kLgt | kOv, false},
        {"ANDI's status", " ANDI 3,>00F0/ STST 4", 4, 0, kLgt | kAgt, false},
        {"ORI's status", " ORI 3,>8000/ STST 4", 4, 0, kLgt, false},
        {"CI of an equal value", " CI 3,>1234/ STST 4", 4, 0, kEq, false},
        {"CI: the register compared with the value", " CI 3,>8000/ STST 4", 4, 0, kAgt, false},
        {"CI: L> unsigned", " CI 8,1/ STST 4", 4, 0, kLgt, false},
        {"CI stores nothing", " CI 3,0", 3, 0, 0x1234, false},
        {"STWP", " STWP 4", 4, 0, kWorkspace, false},
        // Transfers of control do not move execution.
        {"a conditional jump goes on with the next line", " JEQ $+4/ LI 3,5", 3, 0, 5, false},
        {"B *n+ steps its register", " B *9+", 9, 0, 0x2002, false},
        {"BLWP *n+ steps its register", " BLWP *9+", 9, 0, 0x2002, false},
        {"BL other than BL 15 pushes nothing", " BL @SUB", 14, 0, 0xD000, false},
        {"XOP *n+ steps its register by 2", " XOP *9+,2", 9, 0, 0x2002, false},
    };
    expectResults(cases);
}

// STST stores the whole status register, interrupt mask included.
TEST(Interpreter, StoresTheWholeStatusRegister) {
    // >FC0F sets all six flags and the four bits of the interrupt mask, and >8405 mixes two flags
    // with a mask of 5. An STST that copied the flags and dropped the mask would fail on these
    // two, while it would pass with 0, >2000 and >0800.
    for (const std::uint16_t value : {0x0000, 0xFC0F, 0x8405, 0x2000, 0x0800}) {
        Machine m = interpreterStart();
        m.setStatus(value);
        m.execute(" STST 4");
        EXPECT_EQ(m.reg(4), value);
    }
}

// Each instruction changes the status bits it sets and no other: run from a
// status of all zeros and of all ones, the other bits stay.
TEST(Interpreter, ChangesOnlyItsOwnStatusBits) {
    // The bits that come from comparing a result with zero, or two operands with each other. Byte
    // instructions add kOp to this set, and additions and subtractions add carry and overflow.
    constexpr std::uint16_t kCompare = kLgt | kAgt | kEq;
    constexpr std::uint16_t kArithmetic = kCompare | kC | kOv;
    // The mask names the bits that may change, not bits that must. DIV is listed twice for its two
    // outcomes: with R3 = >1234 and R4 = 0, DIV 3,4 divides and clears OV, while DIV 4,3 divides
    // by 0 and sets it. LDCR and STCR are listed with a count of 16 (written 0) and of 8, since
    // parity belongs to the byte form alone.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {" MOV 3,4", kCompare},
        {" MOVB 3,4", kCompare | kOp},
        {" A 3,4", kArithmetic},
        {" AB 3,4", kArithmetic | kOp},
        {" S 3,4", kArithmetic},
        {" SB 3,4", kArithmetic | kOp},
        {" SOC 3,4", kCompare},
        {" SOCB 3,4", kCompare | kOp},
        {" SZC 3,4", kCompare},
        {" SZCB 3,4", kCompare | kOp},
        {" C 3,4", kCompare},
        {" CB 3,4", kCompare | kOp},
        {" COC 3,4", kEq},
        {" CZC 3,4", kEq},
        {" XOR 3,4", kCompare},
        {" MPY 3,4", 0},
        {" DIV 3,4", kOv},
        {" DIV 4,3", kOv},
        {" SLA 3,1", kArithmetic},
        {" SRA 3,1", kCompare | kC},
        {" SRL 3,1", kCompare | kC},
        {" SRC 3,1", kCompare | kC},
        {" CLR 3", 0},
        {" SETO 3", 0},
        {" INV 3", kCompare},
        {" NEG 3", kArithmetic},
        {" ABS 8", kArithmetic},
        {" SWPB 3", 0},
        {" INC 3", kArithmetic},
        {" INCT 3", kArithmetic},
        {" DEC 3", kArithmetic},
        {" DECT 3", kArithmetic},
        {" LI 3,1", kCompare},
        {" AI 3,1", kArithmetic},
        {" ANDI 3,1", kCompare},
        {" ORI 3,1", kCompare},
        {" CI 3,1", kCompare},
        {" STWP 3", 0},
        {" STST 3", 0},
        {" SBO 1", 0},
        {" SBZ 1", 0},
        {" TB 1", kEq},
        {" LDCR 3,0", kCompare},
        {" LDCR 3,8", kCompare | kOp},
        {" STCR 3,0", kCompare},
        {" STCR 3,8", kCompare | kOp},
        {" B *11", 0},
        {" BL @SUB", 0},
        {" BL 15", 0},
        {" BLWP @X", 0},
        {" X 3", 0},
        {" XOP @X,1", 0},
        {" RTWP", 0},
        {" RT", 0},
        {" JMP $+4", 0},
        {" JEQ $+4", 0},
        {" NOP", 0},
        {" DATA 5", 0},
    };
    for (const auto& [line, affected] : cases) {
        // Both starts are needed: a bit wrongly set shows from a status of zeros, and a bit
        // wrongly cleared shows from a status of ones.
        for (const std::uint16_t start : {0x0000, 0xFFFF}) {
            Machine m = interpreterStart();
            m.setStatus(start);
            ASSERT_NO_THROW(m.execute(line)) << line;
            // The allowed bits are masked out on both sides, so this says nothing of their values;
            // ExecutesEveryInstruction checks those.
            EXPECT_EQ(m.status() & ~affected, start & ~affected)
                << line << " from status " << std::hex << start;
        }
    }
}

// Each jump is an observation point, taken or not by its status bits.
TEST(Interpreter, JumpsTestTheStatusBits) {
    struct JumpCase {
        const char* line;
        std::uint16_t status;
        bool taken;
    };
    // Jumps that test two bits have rows that separate them. JLE is taken when L> is clear or EQ
    // is set, so L> with EQ is taken although L> alone is not; JH needs L> set and EQ clear, JL
    // needs both clear. The JEQ row with the five other flags set shows that no other bit can take
    // its place.
    const JumpCase cases[] = {
        {" JMP L", 0, true},           {" NOP", 0, true},
        {" JLT L", 0, true},           {" JLT L", kAgt, false},
        {" JLT L", kEq, false},        {" JLE L", 0, true},
        {" JLE L", kLgt, false},       {" JLE L", kLgt | kEq, true},
        {" JEQ L", kEq, true},         {" JEQ L", kLgt | kAgt | kC | kOv | kOp, false},
        {" JHE L", kLgt, true},        {" JHE L", kEq, true},
        {" JHE L", kAgt, false},       {" JGT L", kAgt, true},
        {" JGT L", kLgt | kEq, false}, {" JNE L", 0, true},
        {" JNE L", kEq, false},        {" JNC L", 0, true},
        {" JNC L", kC, false},         {" JOC L", kC, true},
        {" JOC L", kOv, false},        {" JNO L", kC, true},
        {" JNO L", kOv, false},        {" JL L", kAgt, true},
        {" JL L", kEq, false},         {" JL L", kLgt, false},
        {" JH L", kLgt, true},         {" JH L", kLgt | kEq, false},
        {" JH L", kAgt, false},        {" JOP L", kOp, true},
        {" JOP L", kC, false},
    };
    for (const JumpCase& c : cases) {
        Machine m = interpreterStart();
        m.setStatus(c.status);
        m.execute(c.line);
        // Fatal on purpose: the next statement indexes the first observation, which does not exist
        // if the line recorded none.
        ASSERT_EQ(m.observations().size(), 1u) << c.line;
        EXPECT_EQ(m.observations()[0].transfers, c.taken)
            << c.line << " with status " << std::hex << c.status;
    }
}

// Every transfer and directive is one observation point holding the state
// there, and execution goes on with the next line.
TEST(Interpreter, RecordsEveryTransferAndDirective) {
    // After " LI 3,7" from status 0: L> and A> set, the other bits clear.
    const std::pair<const char*, bool> cases[] = {
        {" JMP C$L1", true},   {" JEQ $+4", false},     {" JNE $-2", true}, {" JNC C$L1", true},
        {" NOP", true},        {"C$L1 JMP C$L1", true}, {" B *11", true},   {" RT", true},
        {" B @EXIT", true},    {" BL @SUB", true},      {" BL *15", true},  {" BLWP @VEC", true},
        {" X 4", true},        {" XOP @X,1", true},     {" RTWP", true},    {" DATA 1,2", false},
        {"TAB BYTE 1", false}, {" TEXT 'AB'", false},   {" BSS 4", false},  {" BES 4", false},
        {" EVEN", false},      {" AORG >A000", false},  {" RORG", false},   {" DORG 0", false},
        {" DEF START", false}, {" REF PRINT", false},   {" END", false},    {" IDT 'NAME'", false},
        {" TITL 'T'", false},  {" COPY 'F'", false},    {" PAGE", false},   {" LIST", false},
        {" UNL", false},
    };
    // The line under test stands between two loads of R3, so R3 tells where a state was taken: 7
    // at the observation point, 9 once the line after it has run. Labels such as C$L1 and EXIT are
    // defined nowhere in these programs, and run() must still accept them as transfer targets.
    for (const auto& [line, transfers] : cases) {
        Machine m = interpreterStart();
        ASSERT_NO_THROW(m.run({" LI 3,7", line, " LI 3,9"})) << line;
        // Fatal, because the reference taken below would have nothing to refer to. It also rules
        // out a line that records its state twice.
        ASSERT_EQ(m.observations().size(), 1u) << line;
        const Observation& point = m.observations()[0];
        EXPECT_EQ(point.line, 2u) << line;
        EXPECT_EQ(point.text, line);
        // The flag is true for a transfer that is taken. LI 3,7 has left EQ and carry clear, so
        // JEQ gives false while JNE and JNC give true; directives give false.
        EXPECT_EQ(point.transfers, transfers) << line;
        EXPECT_EQ(point.state.registers[3], 7) << line;
        EXPECT_EQ(m.reg(3), 9) << line;
    }

    // A point sees the writes before it, not those after it.
    Machine m = interpreterStart();
    // The same byte and the same CRU bit are written before and after the B *11: >12 and then >AB
    // at X, bit 5 set and then cleared. A point that referred to the live machine instead of
    // keeping its own copy would show the later values.
    m.run({" SBO 5", " MOV 3,@X", " B *11", " MOV 8,@X", " SBZ 5"});
    const State& at = m.observations().at(0).state;
    EXPECT_EQ(at.memory[0x2000], 0x12);
    // One store of a word counts as one write. Neither the pokes nor the CRU bits that
    // interpreterStart() sets are counted, so the numbers cover what the program itself has done
    // up to the point.
    EXPECT_EQ(at.writes, 1u);
    EXPECT_TRUE(at.cru[5]);
    EXPECT_EQ(at.cruWrites, 1u);
    EXPECT_EQ(m.readByte(0x2000), 0xAB);
    EXPECT_FALSE(m.cruBit(5));

    // A call's point sees R11 as " BL 15" sets it; the call changes nothing else.
    Machine push = interpreterStart();
    // Both machines execute their call as the first line. BL @SUB is one word longer than BL 15,
    // and R11 must be the same all the same, so the value cannot depend on the length of the
    // instruction.
    push.execute(" BL 15");
    Machine call = interpreterStart();
    call.execute(" BL @SUB");
    EXPECT_EQ(call.observations().at(0).state.registers[11], push.reg(11));
    // Without this the comparison above would also hold if neither call touched R11.
    EXPECT_NE(push.reg(11), interpreterStart().reg(11));
}

// What lies just outside the compiler's form, read as an assembler reads it: character
// constants, "$" and labels at the addresses the lines are laid out at, and register fields
// written as expressions.
TEST(Interpreter, ReadsOperandsAsAnAssemblerDoes) {
    // The address given to a program's first line. Later addresses follow from the instruction
    // lengths: a MOV between registers takes 2 bytes, and each symbolic or indexed operand and
    // each immediate adds 2.
    constexpr std::uint16_t kCode = Machine::kCodeStart;
    // Displacements in quotes are made to come out at familiar values: ' ' is 32, so ' '-30 is 2
    // and ' '-33 is -1, which from R10 is the first byte of R8. In the row expecting 24, the lines
    // before C$9 take 4, 6, 2, 4, 4, 2 and 2 bytes. A label alone on a line takes none, so after
    // C$1 and MOV 14,8 the AI is at C$1 plus 2, and R8 becomes >D002.
    const InterpreterCase cases[] = {
        // Character constants, with the blanks, commas and parentheses in them.
        {"a blank is 32", " LI 4,' '", 4, 0, 32, false},
        {"a comma", " LI 4,','", 4, 0, 44, false},
        {"two characters make a word", " LI 4,'AB'", 4, 0, 0x4142, false},
        {"two quotes stand for one", " LI 4,''''", 4, 0, 39, false},
        {"in a sum, with a comment after the field", " LI 4,' '+1 * ' '", 4, 0, 33, false},
        {"a stack displacement", " LI 14,X/ MOV @' '-30(14),4", 4, 0, 0x0304, false},
        {"a displacement with a parenthesis", " LI 14,X/ MOV @'('-38(14),4", 4, 0, 0x0304, false},
        {"a displacement with a comma, then the destination", " LI 14,X/ MOV @','-42(14),4", 4, 0,
         0x0304, false},
        {"@' '-33(10) is register 8", " MOV @' '-33(10),4", 4, 0, 0xABCD, false},
        {"an address", " MOV @X+' '-30,4", 4, 0, 0x0304, false},
        // "$" and labels: each line at the address after the one before.
        {"$ at the first line", " LI 4,$", 4, 0, kCode, false},
        {"$ after a symbolic operand", " MOV @X,5/ LI 4,$", 4, 0, kCode + 4, false},
        {"$ less a label before it", "C$1/ MOV 14,8/ AI 8,$-C$1", 8, 0, 0xD002, false},
        {"a label after the line",
         " LI 4,C$9-$/ MOV @2(3),@X/ A 3,5/ AI 3,1/ B @EXIT/ JMP $/ MOV *14+,6/C$9", 4, 0, 24,
         false},
        {"an instruction after an odd byte count starts at an even address",
         " LI 4,C$9-$/ BYTE 1/C$9 NOP", 4, 0, 6, false},
        {"EQU gives a label its operand's value", "C$2 EQU $+6/ LI 4,C$2-$", 4, 0, 6, false},
        {"$-$ is 0 on any line", " MOV @X+$-$,4", 4, 0, 0x0102, false},
        // Register fields as expressions.
        {"LI 8+1 loads register 9", " LI 8+1,5", 9, 0, 5, false},
        {"AI 8+1 adds to register 9", " AI 8+1,4", 9, 0, 0x2004, false},
        {"a destination 7+1 is register 8", " MOV @Y,7+1", 8, 0, 0x0304, false},
        {"a base 8+1 is register 9", " MOV @2(8+1),4", 4, 0, 0x0304, false},
        {"*4+5 reads through register 9", " MOV *4+5,4", 4, 0, 0x0102, false},
    };
    expectResults(cases);

    // These go through run() and not execute(), because labels belong to a whole program: a
    // missing or doubly defined one can be judged only with all the lines at hand.
    for (const char* program : {" LI 4,'",                // not closed
                                " LI 4,''",               // no character
                                " LI 4,'ABC'",            // three
                                " MOV 8,15+1",            // register 16
                                " MOV 8,0-1",             // register >FFFF
                                " LI 4,C$9",              // no such label
                                "C$1/ NOP/C$1/ LI 4,C$1", // defined twice
                                " MOV @' '(14,4"}) {
        Machine m(kWorkspace, programSymbols());
        // Any other exception type fails the test as well, so a standard library error from a bad
        // index or number does not count as a rejection.
        EXPECT_THROW(m.run(splitLines(program)), ExecutionError) << "'" << program << "'";
    }
}

// A line that the interpreter skipped or misread would be skipped in the input and the output
// alike, and the two could then compare equal without having been tested. Throwing makes such a
// line visible.
TEST(Interpreter, RejectsWhatItDoesNotUnderstand) {
    // Several lines sit just past a limit: register 16, a shift count of 16, CRU displacements of
    // 128 and -129 around the signed byte's range, an XOP number of 16. Others have an operand too
    // many or too few, or a general operand where the instruction takes a plain register. "MOV
    // 8,9" without a leading blank puts MOV in the label column, and R0 cannot be an index
    // register.
    for (const char* line : {" INC *14,8",
                             " MOV 8",
                             "MOV 8,9",
                             "C$1 LWPI >8300",
                             " MOV @UNKNOWN,8",
                             " MOV @2(0),8",
                             " MOV 16,8",
                             " MOV @2(016),8",
                             " LI 3,>",
                             " LI 3,>G",
                             " EQU $",
                             "1$ MOV 8,9",
                             " MOV 8 ,9",
                             "",
                             "   ",
                             " IDLE",
                             " RSET",
                             " CKON",
                             " CKOF",
                             " LREX",
                             " LWPI >8300",
                             " LIMI 2",
                             " JMP",
                             " JEQ 1,2",
                             " SLA 3,16",
                             " SRC *3,2",
                             " SBO 128",
                             " SBZ -129",
                             " TB @X",
                             " LDCR 3,16",
                             " STCR 3",
                             " COC 3,*4",
                             " XOR 1,2,3",
                             " MPY 3",
                             " DIV 3,@X",
                             " XOP @X,16",
                             " XOP @X",
                             " STST *4",
                             " STWP 3,4",
                             " CI *3,5",
                             " B",
                             " BL 15,3",
                             " ABS 3,4",
                             " SWPB",
                             " X @UNKNOWN+"}) {
        // The start state does not matter here, so the machine has the generator's symbols and no
        // registers set up. UNKNOWN must stay out of programSymbols(), or its rows would stop
        // throwing for the intended reason.
        Machine m(kWorkspace, programSymbols());
        EXPECT_THROW(m.execute(line), ExecutionError) << "'" << line << "'";
    }
}

// -- the checker can fail ---------------------------------------------------

struct RewriteCase {
    // Names the row in a failure message. The rows whose difference is empty are as important as
    // the others: they fix which differences the comparison must let pass.
    const char* name;
    const char* input;
    const char* output;
    const char* difference; // expected start of the report; "" when equal
    // Has a default, so rows that leave it out run without comparing the status register. The
    // pairs with >8000 and DEC use it to show the same two programs both ways.
    bool compareStatus = false;
};

// A comparison that found everything equal would let the tests on generated programs pass for any
// optimizer. One that was too strict would reject good rewrites, for instance over words left
// below the stack pointer.
TEST(EquivalenceCheck, DetectsWrongRewrites) {
    // The first two rows show the re-basing that displacements need. After BL 15 the stack pointer
    // is 2 lower, so @6(14) in the input reads the word at 4 above the original pointer; the
    // output has no push and must say @4(14). The second row keeps 6, loads another word, and must
    // be reported. Further rows end in equal memory or CRU bits and differ on the way there, so
    // the order and number of writes are compared too.
    const RewriteCase cases[] = {
        {"correct re-basing",
         " MOV 14,8/ INCT 8/ BL 15/ MOV @6(14),8/ AI 8,1/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ INCT 9/ MOV @4(14),8/ AI 8,1/ MOV 8,*9", ""},
        {"displacement not re-based",
         " MOV 14,8/ INCT 8/ BL 15/ MOV @6(14),8/ AI 8,1/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ INCT 9/ MOV @6(14),8/ AI 8,1/ MOV 8,*9", "R8"},
        {"push kept, pop dropped", " MOV 14,8/ BL 15/ LI 8,5/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ BL 15/ LI 8,5/ MOV 8,*9", "R14"},
        {"a store to the wrong address", " LI 3,1/ MOV 3,@X", " LI 3,1/ MOV 3,@Y", "memory"},
        {"a wrong value that a later store hides", " LI 3,1/ MOV 3,@X/ LI 3,2/ MOV 3,@X",
         " LI 3,5/ MOV 3,@X/ LI 3,2/ MOV 3,@X", "write #1"},
        {"a reload dropped that was still used", " INC @X/ MOV @X,8/*/ MOV 8,3",
         " INC @X/*/ MOV 8,3", "R3"},
        {"R11 is not compared", " BL 15/ MOV *14+,4", " MOV 14,4/ DECT 4/ MOV 8,*4/ MOV *4,4", ""},
        {"stores in the dead stack are not compared", " LI 8,3/ BL 15/ MOV *14+,4",
         " LI 8,3/ MOV 8,4", ""},
        {"a hex slot offset read as 0 (the stack top taken for the slot)",
         " MOV 14,8/ AI 8,>C/ BL 15/ MOV @2(14),8/ ANDI 8,48912/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ AI 9,>C/ MOV *9,8/ ANDI 8,48912/ MOV 8,*9", "R8"},
        {"a load into R7 whose comment ends in \",8\" taken for a load of R8",
         " MOV @16(14),8/ MOV 8,9/ MOV @2(14),7 * to,8/ MOV 8,*9",
         " MOV @16(14),9/ MOV @2(14),7 * to,8/ MOV 8,*9", "R8"},
        {"a cleared register stored by a labelled line", " S 8,8/ MOV 8,@X/C$305 MOV 8,@Y/ S 8,8",
         " CLR @X/C$305 MOV 8,@Y/ S 8,8", "memory"},
        // Observation points.
        {"R9 differs at a B *11 and is set equal after it", " LI 9,1/ B *11/ LI 9,3",
         " LI 9,2/ B *11/ LI 9,3", "point 1: R9"},
        {"a store moved past a jump", " MOV 8,@X/ JMP C$L1/ MOV 3,@Y",
         " JMP C$L1/ MOV 8,@X/ MOV 3,@Y", "point 1: memory"},
        {"a CRU bit set only after a call", " SBO 1/ BL @SUB/ SBZ 1", " SBZ 1/ BL @SUB/ SBZ 1",
         "point 1: CRU bit"},
        {"a transfer changed", " B *11", " B *12", "point 1: line"},
        {"a transfer dropped", " B *11/ NOP", " B *11", "observation points"},
        {"the dead stack at a point is not compared", " LI 8,3/ BL 15/ MOV *14+,4/ B *11",
         " LI 8,3/ MOV 8,4/ B *11", ""},
        {"a dropped push whose word a later push writes again",
         " LI 8,1/ BL 15/ MOV *14+,3/ LI 8,2/ BL 15/ B *11/ MOV *14+,4",
         " LI 8,1/ MOV 8,3/ LI 8,2/ BL 15/ B *11/ MOV *14+,4", ""},
        {"a live pushed word with another value", " LI 8,1/ BL 15/ LI 8,3/ B *11/ MOV *14+,4",
         " LI 8,2/ BL 15/ LI 8,3/ B *11/ MOV *14+,4", "point 1: memory"},
        // The status register and the CRU.
        {"the same result without the overflow, seen through STST", " LI 3,>8000/ A 3,3/ STST 4",
         " LI 3,1/ DEC 3/ STST 4", "R4"},
        {"a status difference alone is not compared by default", " LI 3,>8000/ A 3,3",
         " LI 3,1/ DEC 3", ""},
        {"a status difference when asked for", " LI 3,>8000/ A 3,3", " LI 3,1/ DEC 3", "status",
         true},
        {"a jump that goes the other way, when asked for", " LI 3,>8000/ A 3,3/ JNO C$L1",
         " LI 3,1/ DEC 3/ JNO C$L1", "point 1: taken", true},
        {"a CRU bit written once instead of three times", " SBO 1/ SBZ 1/ SBO 1", " SBO 1",
         "CRU write #2"},
        {"fewer CRU bits loaded", " LI 3,>FF00/ LDCR 3,8", " LI 3,>FF00/ LDCR 3,4", "CRU"},
        // Just outside the compiler's form: what the lines mean to an assembler.
        {"$ of a prefix moved to another line (the slot changes)",
         "C$1/ MOV 14,8/ AI 8,$-C$1/ BL 15/ LI 8,5/ MOV *14+,9/ MOV 8,*9/ LI 9,0",
         "C$1/ LI 8,5/ MOV 8,@$-C$1(14)/ LI 9,0", "memory"},
        {"$ of a prefix kept on its line",
         "C$1/ MOV 14,8/ AI 8,$-C$1/ BL 15/ LI 8,5/ MOV *14+,9/ MOV 8,*9/ LI 9,0",
         "C$1/ MOV 14,9/ AI 9,$-C$1/ LI 8,5/ MOV 8,*9/ LI 9,0", ""},
        {"a stack displacement in quotes not re-based",
         " MOV 14,8/ BL 15/ MOV @' '(14),8/ AI 8,1/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ MOV @' '(14),8/ AI 8,1/ MOV 8,*9", "R8"},
        {"a stack displacement in quotes re-based",
         " MOV 14,8/ BL 15/ MOV @' '(14),8/ AI 8,1/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ MOV @' '-2(14),8/ AI 8,1/ MOV 8,*9", ""},
        {"AI 8+1 of a prefix turned into AI 9+1 (register 10)",
         " MOV 14,8/ AI 8+1,4/ BL 15/ LI 8,5/ MOV *14+,9/ MOV 8,*9",
         " MOV 14,9/ AI 9+1,4/ LI 8,5/ MOV 8,*9", "R10"},
        {"LI 8+1 kept where register 9 holds the address (the store goes to address 5)",
         " MOV 14,8/ BL 15/ LI 8+1,5/ MOV *14+,9/ MOV 8,*9/ LI 8,0/ LI 9,0",
         " MOV 14,9/ LI 8+1,5/ MOV 8,*9/ LI 8,0/ LI 9,0", "memory"},
    };
    for (const RewriteCase& c : cases) {
        // Everything but the two programs and the status flag is the same for each row, so a
        // report depends on the row alone.
        const std::string report = compareFrom(splitLines(c.input), splitLines(c.output), {}, 99,
                                               {.compareStatus = c.compareStatus});
        // Equality has to be a case of its own: each string starts with the empty string, so
        // starts_with("") would accept any report, including one that shows a difference.
        if (std::string(c.difference).empty()) {
            EXPECT_EQ(report, "") << c.name;
        } else {
            // Only the beginning is compared, which leaves the values and addresses that follow in
            // the report free to change with the random start state.
            EXPECT_TRUE(report.starts_with(c.difference)) << c.name << ": " << report;
        }
    }
}

// Runs that follow jumps, and the calling convention: what may differ where, and what may not.
TEST(EquivalenceCheck, FollowsJumpsAndAllowsOnlyWhatTheConventionAssumes) {
    // The number is how many words on the stack the routine takes as arguments, and the flag tells
    // whether it reads register 8. G takes two words here and one in the next map, so that one
    // pair of programs can be equal under one map and different under the other.
    const Routines reads8 = {{"F", {0, true}}, {"G", {2, false}}};
    const Routines stackOnly = {{"F", {0, false}}, {"G", {1, false}}};
    // A null routines pointer means that nothing is known of the routines called. Where the
    // convention is off, register 9 is compared at a call like any other register.
    struct FlowCase {
        const char* name;
        const char* input;
        const char* output;
        bool convention;
        const Routines* routines;
        const char* difference; // expected start of the report; "" when equal
    };
    // In the two rows that call G, the input pushes 5 twice and the output once, so their stack
    // pointers differ by 2 at the call. With one argument just the top word counts, and it is 5 in
    // both. With two, the second word is 5 in the input and whatever lay above the stack in the
    // output, hence "argument 2". H is in no map, so there the pointers themselves are compared.
    const FlowCase cases[] = {
        {"the lines jumped over are not run", " JMP C$1/ LI 3,7/C$1/ MOV 3,@X",
         " JMP C$1/ LI 3,9/C$1/ MOV 3,@X", false, nullptr, ""},
        {"register 8 at a jump ahead is not compared", " LI 8,1/ JMP C$1/C$1/ LI 8,2",
         " LI 8,5/ JMP C$1/C$1/ LI 8,2", false, nullptr, ""},
        {"register 3 at a jump ahead is", " LI 3,1/ JMP C$1/C$1/ LI 3,2",
         " LI 3,5/ JMP C$1/C$1/ LI 3,2", false, nullptr, "point 1: R3"},
        {"register 8 at a jump back is", "C$1/ LI 8,1/ JMP C$1/ LI 8,0",
         "C$1/ LI 8,2/ JMP C$1/ LI 8,0", false, nullptr, "point 1: R8"},
        {"a jump ahead that goes the other way", " LI 3,0/ JEQ C$1/ LI 4,1/C$1",
         " LI 3,1/ JEQ C$1/ LI 4,1/C$1", false, nullptr, "point 1: taken"},
        {"register 9 at a call without the convention", " LI 9,1/ BL @F/ LI 9,0",
         " LI 9,2/ BL @F/ LI 9,0", false, nullptr, "point 1: R9"},
        {"register 9 at a call under it, and given one value after it", " LI 9,1/ BL @F/ MOV 9,@X",
         " LI 9,2/ BL @F/ MOV 9,@X", true, nullptr, ""},
        {"register 9 at a return under it", " LI 9,1/ B *11", " LI 9,2/ B *11", true, nullptr, ""},
        {"register 3 at a call under it", " LI 3,1/ BL @F/ LI 3,0", " LI 3,2/ BL @F/ LI 3,0", true,
         nullptr, "point 1: R3"},
        {"register 8 at a call of a routine that reads it", " LI 8,1/ BL @F", " LI 8,2/ BL @F",
         true, &reads8, "point 1: R8"},
        {"register 8 at a call of a routine that does not, which returns a value",
         " LI 8,1/ BL @F/ MOV 8,@X", " LI 8,2/ BL @F/ MOV 8,@X", true, &stackOnly, ""},
        {"the stack pointer at a call, the argument the same",
         " LI 8,5/ BL 15/ BL 15/ BL @G/ AI 14,4/ MOV 8,@X",
         " LI 8,5/ BL 15/ BL @G/ INCT 14/ MOV 8,@X", true, &stackOnly, ""},
        {"the stack pointer at a call, an argument not the same",
         " LI 8,5/ BL 15/ BL 15/ BL @G/ AI 14,4", " LI 8,5/ BL 15/ BL @G/ INCT 14", true, &reads8,
         "point 1: argument 2"},
        {"the stack pointer at a call of a routine not known", " BL 15/ BL 15/ BL @H/ AI 14,4",
         " BL 15/ BL @H/ INCT 14", true, &reads8, "point 1: R14"},
    };
    for (const FlowCase& c : cases) {
        // Jumps are followed in each of these rows, so lines that are jumped over do not count,
        // and a wrong value still in use after the jump shows in what the program does from its
        // target on.
        const std::string report = compareFrom(
            splitLines(c.input), splitLines(c.output), {}, 99,
            {.followsJumps = true, .callingConvention = c.convention, .routines = c.routines});
        if (std::string(c.difference).empty()) {
            EXPECT_EQ(report, "") << c.name;
        } else {
            EXPECT_TRUE(report.starts_with(c.difference)) << c.name << ": " << report;
        }
    }
    // Each jump back is taken twice, then passed.
    Machine loop = interpreterStart();
    loop.runFollowingJumps(splitLines("C$1/ INC 3/ JMP C$1/ MOV 3,@X"), {});
    // INC runs once on the way in and once after each of the two jumps back, so R3 goes from >1234
    // to >1237 before it is stored.
    EXPECT_EQ(loop.readWord(0x2000), 0x1234 + 3);
    // JMP is reached three times, and the last time, when it is passed, is recorded too. The limit
    // on repeats is what makes a loop without an exit come to an end.
    EXPECT_EQ(loop.observations().size(), 3u);
}

// The random start states vary the status register and the CRU too, so that
// a difference in either can show.
TEST(EquivalenceCheck, StartsFromRandomStatusAndCru) {
    // A set, so its size is the number of different status values seen. If each seed gave the same
    // one, the size would be 1 and the last check would fail.
    std::set<std::uint16_t> statuses;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        Machine m(kWorkspace, programSymbols());
        // The empty constraints name no locals as pointers or indices. The constraints have no
        // bearing on the status register and the CRU, which are all that is looked at here.
        randomizeState(m, {}, seed);
        statuses.insert(m.status());
        // The mask covers what lies between the lowest flag, at >0400, and the four bits of the
        // interrupt mask. A start state with one of these bits set would be one that a program
        // could not have reached by itself.
        EXPECT_EQ(m.status() & 0x03F0, 0) << "bits no instruction sets, seed " << seed;
        int ones = 0;
        for (int bit = 0; bit < kCruBits; ++bit) {
            ones += m.cruBit(bit) ? 1 : 0;
        }
        // With all bits 0 a dropped SBZ could not show, and with all bits 1 a dropped SBO could
        // not. A mixture lets either leave a trace.
        EXPECT_GT(ones, 0) << seed;
        EXPECT_LT(ones, kCruBits) << seed;
    }
    EXPECT_GT(statuses.size(), 1u);
}

// -- the tool on generated programs -----------------------------------------

// Compiler-form programs: at the default level the tool makes exactly the rewrites placed, and
// every one keeps the program's meaning; at -O2 it keeps the meaning too, and saves at least as
// many bytes as the default level.
void checkCompilerFormPrograms(const LevelOptions& level) {
    // getenv gives a null pointer when the variable is not set, so that is checked first: building
    // a path from a null pointer is undefined.
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    ASSERT_TRUE(fs::exists(toolPath)) << toolPath;
    const std::uint64_t seed = baseSeed();
    // The default level is recognized by its empty option list. It decides below whether rewrite
    // counts must match exactly or byte savings are compared.
    const bool atDefault = level.empty();

    std::array<int, kRuleCount> exercised{};
    std::map<std::string, int> forms;
    int failures = 0;
    long savedHere = 0;
    long savedAtDefault = 0;
    // Stops after three programs whose meaning changed, since each adds long listings. The totals
    // checked after the loop then cover fewer programs, so shortages reported along with such
    // failures may be no more than a consequence of them.
    for (int p = 0; p < kPrograms * programScale() && failures < 3; ++p) {
        // Programs use consecutive seeds, and a program depends on its own seed alone. The one
        // printed in a failure is enough to generate that program again without those before it.
        const std::uint64_t programSeed = seed + static_cast<std::uint64_t>(p);
        const GeneratedProgram program = generateProgram(programSeed);
        // Half the inputs end their lines in CR LF, half in LF.
        const char* lineEnd = p % 2 == 0 ? "\r\n" : "\n";
        const ::ToolRun run = runOnLines(program.lines, lineEnd, level);
        std::vector<std::string> output;
        // The sum over all rules, because the console total that it is compared with does not tell
        // the rules apart.
        const int placed = std::accumulate(program.rewrites.begin(), program.rewrites.end(), 0);
        // Built before the first check, so that each failure below carries the seed, the level,
        // the input and the console text, even when the output cannot be split.
        const std::string context = "program seed " + std::to_string(programSeed) + " at " +
                                    levelName(level) + "\ninput:\n" + listing(program.lines) +
                                    "console:\n" + run.console;
        // Checked before the output is looked at. This and the other ASSERTs in the loop leave the
        // whole function, so after one of them neither the remaining programs nor the totals are
        // checked.
        ASSERT_EQ(run.status, 7) << context;
        // CR LF is expected for the LF inputs as well, so one check serves both halves.
        ASSERT_TRUE(splitOutput(run.output, output)) << "output is not the header and CR LF lines\n"
                                                     << context;
        const std::string both = context + "output:\n" + listing(output);
        // Shows that the tool read the whole program under either line ending. A reader that
        // stopped early or counted line ends twice would fail here, with a clearer message than a
        // difference in behaviour.
        ASSERT_EQ(reportedTotal(run.console, " source lines processed"),
                  static_cast<int>(program.lines.size()))
            << both;
        // Exact in both directions: one rewrite too few means that a rule missed its pattern, and
        // one too many means that a rule fired on filler lines or on a near miss.
        if (atDefault) {
            ASSERT_EQ(reportedTotal(run.console, " instructions optimized"), placed)
                << "the tool did not make exactly the rewrites placed\n"
                << both;
            // linesRemoved is the generator's own sum over the rewrites it placed, so this catches
            // a rewrite that is counted correctly but writes a line too many or too few.
            ASSERT_EQ(output.size(),
                      program.lines.size() - static_cast<std::size_t>(program.linesRemoved))
                << both;
        } else {
            // The savings at this level are compared with a second run of the tool on the same
            // lines at the default level. That makes a run of this loop at -O2 start the tool
            // twice per program.
            const int bytes = reportedBytes(run.console);
            const int defaultBytes =
                reportedBytes(runOnLines(program.lines, lineEnd, kDefaultLevel).console);
            // Compared per program and not as a total, so a loss on one program cannot be made up
            // by a gain on another. Equal savings are accepted.
            ASSERT_GE(bytes, defaultBytes) << "-O2 saves less than the default level\n" << both;
            savedHere += bytes;
            savedAtDefault += defaultBytes;
        }
        // An empty string means that no difference was found. The failure is not fatal, so the
        // program still adds to the totals below and the loop goes on to the next seed.
        if (!firstDifference(program.lines, output, program, programSeed).empty()) {
            ADD_FAILURE() << describeFailure(program, programSeed, level);
            ++failures;
        }
        // These are the rewrites placed, not a count from the tool. At the default level the check
        // above has already shown that the tool made the same number in all.
        for (int r = 0; r < kRuleCount; ++r) {
            exercised[static_cast<std::size_t>(r)] += program.rewrites[static_cast<std::size_t>(r)];
        }
        for (const auto& [name, count] : program.forms) {
            forms[name] += count;
        }
    }
    // The totals for rules and variants come from the generator and do not depend on the level, so
    // their minimums are checked in the default run and not repeated here.
    if (!atDefault) {
        std::cout << "bytes saved on the compiler-form programs: " << savedAtDefault
                  << " at the default level, " << savedHere << " at -O2\n";
        return;
    }
    std::cout << "rewrites exercised, by rule:\n";
    for (int r = 0; r < kRuleCount; ++r) {
        std::cout << "  " << std::left << std::setw(28) << ruleName(r)
                  << exercised[static_cast<std::size_t>(r)] << "\n";
        // Not fatal, so one run lists each rule that falls short.
        EXPECT_GE(exercised[static_cast<std::size_t>(r)], kMinimumRewritesPerRule) << ruleName(r);
    }
    // Every variant of the patterns must have been placed, not only every rule.
    for (const char* name : {"prefix kind 1",
                             "prefix kind 2",
                             "prefix kind 3",
                             "store word",
                             "store byte",
                             "operand static",
                             "operand *9",
                             "operand *14",
                             "operand @m(14)",
                             "post-increment same slot",
                             "post-increment other slot",
                             "post-increment static",
                             "post-increment *14",
                             "post-increment @m(14)",
                             "word indexed no load",
                             "word indexed word load",
                             "word indexed static",
                             "word indexed @m(14)",
                             "byte indexed no load",
                             "byte indexed byte load",
                             "byte indexed static",
                             "byte indexed *14",
                             "byte indexed @m(14)",
                             "constant offset no load",
                             "constant offset word load",
                             "constant offset byte load",
                             "constant no load",
                             "constant word load",
                             "constant byte load",
                             "copy word store",
                             "copy byte store",
                             "reload by a pattern",
                             "reload by a load line",
                             "near miss",
                             "expression a-b",
                             "filler auto-increment",
                             "store under a temporary"}) {
        // Indexing the map adds a missing name with a count of 0, so a variant that was not placed
        // fails here instead of being passed over. The names must match the generator's spelling
        // exactly.
        EXPECT_GE(forms[name], kMinimumPerForm) << name;
    }
}

TEST(SemanticEquivalence, EveryRewriteKeepsTheProgramsMeaning) {
    // kDefaultLevel has to stay an empty list: with any option in it, the function would take the
    // -O2 path and drop the exact counts and the coverage checks.
    checkCompilerFormPrograms(kDefaultLevel);
}

TEST(SemanticEquivalence, EveryRewriteKeepsTheProgramsMeaningAtO2) {
    checkCompilerFormPrograms(kLevel2);
}

// The input lines around line `at` (counted from 0), and what -O2 wrote for a rewrite there.
std::string patternReport(const std::vector<std::string>& lines, std::size_t at,
                          const Rewrite* rewrite) {
    std::ostringstream out;
    const std::size_t from = at >= 3 ? at - 3 : 0;
    const std::size_t to = std::min(lines.size(), at + 14);
    for (std::size_t i = from; i < to; ++i) {
        // Printed numbers start at 1 while `at` counts from 0. The ">" marks the pattern's first
        // line.
        out << std::setw(5) << i + 1 << (i == at ? ">|" : " |") << lines[i] << "\n";
    }
    out << "written at -O2 for it:\n";
    // A null pointer is a normal argument here: the caller passes it when -O2 left the pattern
    // alone or when another rule's rewrite was discounted.
    if (rewrite == nullptr) {
        out << "      (no rewrite)\n";
    } else {
        for (const std::string& line : rewrite->output) {
            out << "      |" << line << "\n";
        }
    }
    return out.str();
}

// True when `row` is one of the stores through a pushed stack address.
bool isStoreRow(const RuleRow* row) {
    // The braces hold copies of the rows, so their addresses differ from the one `row` holds, and
    // the comparison has to go through isRow. A new store rule must be added to this list;
    // otherwise checkRewritesAtO2 would take its rewrite of a pattern that must be declined for
    // the work of another rule, and let it pass.
    for (const RuleRow& store : {rule_lines::STORE_DIRECT, rule_lines::STORE_COMPUTED_VALUE,
                                 rule_lines::STORE_IMMEDIATE_OP, rule_lines::STORE_MEMORY_OP,
                                 rule_lines::STORE_BYTE_POST_INCREMENT,
                                 rule_lines::STORE_WORD_INDEXED, rule_lines::STORE_BYTE_INDEXED,
                                 rule_lines::STORE_CONSTANT_OFFSET, rule_lines::STORE_CONSTANT}) {
        if (isRow(row, store))
            return true;
    }
    return false;
}

// Checks the patterns whose -O2 rewrite the generator predicts against what the tool's core,
// run in-process, rewrote; returns the number checked.
int checkRewritesAtO2(const GeneratedProgram& program, const std::vector<std::string>& output,
                      const std::string& context, int& mismatches) {
    // Filled by rewritesAtO2 with the lines that the core writes, next to the map of rewrites that
    // the call returns.
    std::vector<std::string> inProcess;
    // Keyed like rewrittenAtO2, by the index of a pattern's first line in the input, counted from
    // 0. A rewrite that began at another line would not be found and would count as declined.
    const std::map<std::size_t, Rewrite> made = rewritesAtO2(program.lines, inProcess);
    // The map describes the run in this process, not the executable's. It says something about the
    // executable only if both wrote the same lines, so this is checked first.
    EXPECT_EQ(inProcess, output) << "the core in-process and velm -O2 wrote different lines\n"
                                 << context;
    // Patterns that the generator makes no prediction for are absent from this map, so what -O2
    // does with them is judged by behaviour alone.
    for (const auto& [line, expected] : program.rewrittenAtO2) {
        const auto found = made.find(line);
        bool rewritten = found != made.end();
        // A pattern that the store rules must decline may still be taken by another rule of -O2
        // that proves its own rewrite: what the programs compute judges that one.
        if (rewritten && !expected && !isStoreRow(found->second.rule))
            rewritten = false;
        // The counter goes up for each mismatch but not for a match, because && evaluates its
        // right side just when the left is true. The caller passes the same counter for all
        // programs, so three patterns in the whole run are described, and a single cause does not
        // fill the log.
        if (rewritten != expected && mismatches++ < 3) {
            ADD_FAILURE() << (expected ? "-O2 declined a pattern it must rewrite"
                                       : "-O2 rewrote a pattern it must decline")
                          << "\n"
                          << context.substr(0, context.find('\n')) << "\n"
                          << patternReport(program.lines, line,
                                           rewritten ? &found->second : nullptr);
        }
    }
    return static_cast<int>(program.rewrittenAtO2.size());
}

// Near-form programs hold one category of variants each. Every program must keep its meaning,
// and at the default level the tool must make exactly the rewrites whose variants the rules'
// checks let through (a tool that declined everything near the form would pass the first check
// alone). At -O2 it makes at least those, and where the category says which patterns -O2
// rewrites (lines just outside the compiler's form, slot reads), exactly those.
void checkNearFormPrograms(const LevelOptions& level) {
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    const std::uint64_t seed = baseSeed();
    // Chooses between two demands on the rewrite count below: equal to what the generator allows
    // at the default level, at least that many at -O2.
    const bool atDefault = level.empty();

    int programs = 0;
    int rewritesChecked = 0;
    int predictedChecked = 0;
    int mismatches = 0; // rewrite counts (default) or predicted patterns (-O2) that differ
    std::cout << "near-form programs at " << levelName(level)
              << " by category: rewrites the default's checks allow, rewrites made\n";
    for (int category = 0; category < kNearFormCount; ++category) {
        int allowed = 0;
        int made = 0;
        int failures = 0; // described, at most two per category
        std::map<std::string, int> forms;
        for (int p = 0; p < kNearFormProgramsPerCategory * programScale(); ++p) {
            // Categories are 1000 seeds apart: category 2 with p = 3 uses the base seed plus 3003.
            // The +1 keeps category 0 off the seeds that the compiler-form programs use. Both hold
            // as long as a category has no more than 1000 programs.
            const std::uint64_t programSeed = seed +
                                              1000 * static_cast<std::uint64_t>(category + 1) +
                                              static_cast<std::uint64_t>(p);
            // In these programs `rewrites` counts the variants that the default rules' checks let
            // through, not each pattern placed: many patterns are there to be declined.
            const GeneratedProgram program = generateNearFormProgram(programSeed, category);
            const ::ToolRun run = runOnLines(program.lines, p % 2 == 0 ? "\r\n" : "\n", level);
            std::vector<std::string> output;
            // The category, level and seed must stay together on the first line, because the
            // shorter reports cut this text at its first line break.
            const std::string context = std::string(nearFormName(category)) + " at " +
                                        levelName(level) + ", program seed " +
                                        std::to_string(programSeed) + "\ninput:\n" +
                                        listing(program.lines) + "console:\n" + run.console;
            ASSERT_EQ(run.status, 7) << context;
            ASSERT_TRUE(splitOutput(run.output, output))
                << "output is not the header and CR LF lines\n"
                << context;
            ASSERT_EQ(reportedTotal(run.console, " source lines processed"),
                      static_cast<int>(program.lines.size()))
                << context;
            const int rewrites = reportedTotal(run.console, " instructions optimized");
            // Zero is a valid result, as a program may hold nothing but variants that must be
            // declined.
            ASSERT_GE(rewrites, 0) << context;
            const int allowedHere =
                std::accumulate(program.rewrites.begin(), program.rewrites.end(), 0);
            if (atDefault && rewrites != allowedHere) {
                // The listings of the first such program only: they are long.
                ADD_FAILURE() << "the tool made " << rewrites
                              << " rewrites where the rules' checks "
                              << "allow " << allowedHere << "\n"
                              << (mismatches++ == 0 ? context + "output:\n" + listing(output)
                                                    : context.substr(0, context.find('\n')));
            } else if (!atDefault) {
                // A lower bound, since -O2 has further rules that may rewrite a variant the
                // default rules decline. Whether those rewrites are right is left to the
                // comparison of behaviour below.
                EXPECT_GE(rewrites, allowedHere)
                    << "-O2 made fewer rewrites than the default rules' checks allow\n"
                    << context;
                // Categories without predictions leave this map empty, and for them the run in
                // this process is skipped.
                if (!program.rewrittenAtO2.empty()) {
                    predictedChecked += checkRewritesAtO2(program, output, context, mismatches);
                }
            }
            // Done at both levels and also after a wrong count, as none of the EXPECT or
            // ADD_FAILURE checks above leaves the function. A program can thus be reported both
            // for its count and for its meaning.
            if (!firstDifference(program.lines, output, program, programSeed).empty()) {
                ADD_FAILURE() << nearFormName(category) << ": "
                              << (failures < 2 ? describeFailure(program, programSeed, level)
                                               : "program seed " + std::to_string(programSeed));
                // Limits the descriptions and not the loop: after two full ones in a category,
                // later failures give the seed alone, and all programs are still checked.
                ++failures;
            }
            ++programs;
            made += rewrites;
            allowed += allowedHere;
            for (const auto& [name, count] : program.forms) {
                forms[name] += count;
            }
        }
        rewritesChecked += made;
        std::cout << "  " << std::left << std::setw(24) << nearFormName(category) << std::right
                  << std::setw(5) << allowed << std::setw(6) << made << "\n";
        // A category whose variants must all be declined has nothing allowed, and there no rewrite
        // is a correct result.
        if (allowed > 0) {
            EXPECT_GT(made, 0) << nearFormName(category)
                               << ": no rewrite, not even of the variants the checks let through";
        }
        // As in the compiler-form check, a missing name is added with 0 and fails. Once per
        // category is enough here, but a variant added to the list may need more programs before
        // chance places it.
        for (const std::string& name : nearFormVariants(category)) {
            EXPECT_GT(forms[name], 0) << nearFormName(category) << ": no '" << name << "' placed";
        }
    }
    std::cout << "near-form programs checked: " << programs
              << ", rewrites checked: " << rewritesChecked << "\n";
    if (!atDefault) {
        std::cout << "patterns whose -O2 rewrite was predicted and checked: " << predictedChecked
                  << "\n";
    }
}

TEST(SemanticEquivalence, NearFormProgramsKeepTheirMeaning) {
    checkNearFormPrograms(kDefaultLevel);
}

TEST(SemanticEquivalence, NearFormProgramsKeepTheirMeaningAtO2) {
    // kLevel2 is not empty, so this run takes the lower bound on rewrites and the predicted
    // patterns instead of the exact count.
    checkNearFormPrograms(kLevel2);
}

} // namespace
} // namespace semantics
