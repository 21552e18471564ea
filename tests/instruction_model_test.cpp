// The instruction model and the liveness proof on their own. The first table reads lines as the
// TMS9900 defines them, one row per case, grouped by format: which registers a line reads (as
// values, or only to form an address) and writes, whether it writes memory, transfers control or
// accesses bytes, its count, how it moves the stack pointer, its size in bytes, the status bits it
// sets and how its operands are written. The second table runs the proof "register r is dead from
// here on" over short runs of lines.
#include "rules/decoded_lines.h"
#include "rules/instruction_model.h"
#include "rules/liveness.h"
#include "rules/registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A line and what decodeLine makes of it, written as `describe` writes it: the operand forms;
// "reads" the registers read as values, "address" those read only to form an address; "writes",
// "memory" (writes memory), "transfers", "byte", "count", "stack" (the move of register 14),
// "size" in bytes when not 2, and the status bits it sets when any. A line that is no
// instruction is NOT_UNDERSTOOD, COMMENT or LABEL.
struct DecodeCase {
    std::string_view line;
    std::string_view expected;
};

const DecodeCase DECODE_CASES[] = {
    // Format I, two general operands: MOV and MOVB read S and write D, the others read D too, C
    // and CB write nothing. A byte written to a register keeps its low byte: it is read too.
    {" MOV 1,2", "n,n reads 1 writes 2 RESULT"},
    {" MOV @X,@Y", "@x,@x memory size 6 RESULT"},
    {" MOVB 1,2", "n,n reads 1 2 writes 2 byte RESULT"},
    {" A 1,2", "n,n reads 1 2 writes 2 ARITHMETIC"},
    {" AB @X,2", "@x,n reads 2 writes 2 byte size 4 ARITHMETIC"},
    {" S *3,4", "*n,n reads 4 address 3 writes 4 ARITHMETIC"},
    {" SB *3+,4", "*n+,n reads 4 address 3 writes 3 4 byte ARITHMETIC"},
    {" SOC @2(5),@X", "@x(n),@x address 5 memory size 6 RESULT"},
    {" SOCB 1,*2", "n,*n reads 1 address 2 memory byte RESULT"},
    {" SZC 1,2", "n,n reads 1 2 writes 2 RESULT"},
    {" SZCB @X(3),4", "@x(n),n reads 4 address 3 writes 4 byte size 4 RESULT"},
    {" C 1,2", "n,n reads 1 2 COMPARE"},
    {" CB *14+,*14+", "*n+,*n+ address 14 writes 14 byte stack 2 COMPARE"},
    // S r,r and SZC r,r give 0 whatever r holds: they set r without reading it.
    {" S 3,3", "n,n writes 3 ARITHMETIC"},
    {" SZC 3,3", "n,n writes 3 RESULT"},
    {" SOC 3,3", "n,n reads 3 writes 3 RESULT"},
    {" SB 3,3", "n,n reads 3 writes 3 byte ARITHMETIC"},
    {" S *3,3", "*n,n reads 3 writes 3 ARITHMETIC"},
    // The stack: *14+ pops a word (2) or a byte (1); register 14 as a value moves nothing.
    {" MOV *14+,8", "*n+,n address 14 writes 8 14 stack 2 RESULT"},
    {" MOVB *14+,8", "*n+,n reads 8 address 14 writes 8 14 byte stack 1 RESULT"},
    {" MOV 8,*14", "n,*n reads 8 address 14 memory RESULT"},
    {" MOV @2(14),8", "@x(n),n address 14 writes 8 size 4 RESULT"},
    {" MOV 14,8", "n,n reads 14 writes 8 RESULT"},
    // Register 10 points into registers 8 and 9: reading through it reads them, writing through
    // it writes them. A line that changes register 10 itself is not understood.
    {" MOV *10,1", "*n,n reads 8 9 address 10 writes 1 RESULT"},
    {" MOVB @1(10),1", "@x(n),n reads 1 8 9 address 10 writes 1 byte size 4 RESULT"},
    {" MOV 1,*10", "n,*n reads 1 8 9 address 10 writes 8 9 memory RESULT"},
    {" MOVB 1,@1(10)", "n,@x(n) reads 1 8 9 address 10 writes 8 9 memory byte size 4 RESULT"},
    {" MOV 10,1", "n,n reads 10 writes 1 RESULT"},
    {" MOV 1,10", "NOT_UNDERSTOOD"},
    {" MOVB @X,10", "NOT_UNDERSTOOD"},
    {" MOV *10+,1", "NOT_UNDERSTOOD"},
    {" MOV 1,*10+", "NOT_UNDERSTOOD"},
    {" INC 10", "NOT_UNDERSTOOD"},
    // Only @-1(10) to @2(10) lie in registers 8 and 9; further on lie register 10 itself and the
    // others, which the model does not follow.
    {" MOVB @-1(10),1", "@x(n),n reads 1 8 9 address 10 writes 1 byte size 4 RESULT"},
    {" MOVB @2(10),1", "@x(n),n reads 1 8 9 address 10 writes 1 byte size 4 RESULT"},
    {" MOV 1,@3(10)", "NOT_UNDERSTOOD"},
    {" MOV @5(10),1", "NOT_UNDERSTOOD"},
    {" MOV @-3(10),1", "NOT_UNDERSTOOD"},
    {" MOV @N(10),1", "NOT_UNDERSTOOD"},
    {" LI 10,0", "NOT_UNDERSTOOD"},
    {" STST 10", "NOT_UNDERSTOOD"},

    // Format II, jumps: on the status bits, they transfer control.
    {" JMP L1", "text transfers"},
    {" JLT L1", "text transfers"},
    {" JLE L1", "text transfers"},
    {" JEQ L1", "text transfers"},
    {" JHE L1", "text transfers"},
    {" JGT L1", "text transfers"},
    {" JNE L1", "text transfers"},
    {" JNC L1", "text transfers"},
    {" JOC L1", "text transfers"},
    {" JNO L1", "text transfers"},
    {" JL L1", "text transfers"},
    {" JH L1", "text transfers"},
    {" JOP L1", "text transfers"},
    {" JMP", "NOT_UNDERSTOOD"},
    {" JMP L1,L2", "NOT_UNDERSTOOD"},
    {" JMP $+4", "NOT_UNDERSTOOD"}, // the line's own address
    // Format II, CRU bits: addressed from register 12.
    {" SBO 5", "text reads 12"},
    {" SBZ 0", "text reads 12"},
    {" TB 7", "text reads 12 EQUAL_ONLY"},
    {" SBO 1,2", "NOT_UNDERSTOOD"},

    // Format III: COC and CZC read S and W and set EQ; XOR writes W, and XOR r,r sets r.
    {" COC @X,3", "@x,n reads 3 size 4 EQUAL_ONLY"},
    {" CZC 1,3", "n,n reads 1 3 EQUAL_ONLY"},
    {" XOR *1,3", "*n,n reads 3 address 1 writes 3 RESULT"},
    {" XOR 3,3", "n,n writes 3 RESULT"},
    {" COC 1,*3", "NOT_UNDERSTOOD"},
    {" XOR 1,@X", "NOT_UNDERSTOOD"},

    // Format IV, CRU fields of c bits from register 12: 1 to 8 bits move a byte, 0 means 16.
    {" LDCR @X,8", "@x,text reads 12 byte count 8 size 4 TRANSFERRED"},
    {" LDCR 1,1", "n,text reads 1 12 byte count 1 TRANSFERRED"},
    {" LDCR 1,0", "n,text reads 1 12 count 0 TRANSFERRED"},
    {" LDCR *2,9", "*n,text reads 12 address 2 count 9 TRANSFERRED"},
    {" STCR 1,4", "n,text reads 1 12 writes 1 byte count 4 TRANSFERRED"},
    {" STCR 1,0", "n,text reads 12 writes 1 count 0 TRANSFERRED"},
    {" STCR 1,15", "n,text reads 12 writes 1 count 15 TRANSFERRED"},
    {" STCR @X(2),8", "@x(n),text reads 12 address 2 memory byte count 8 size 4 TRANSFERRED"},
    {" STCR 1,N", "NOT_UNDERSTOOD"}, // a byte or a word: not known
    {" LDCR 1,16", "NOT_UNDERSTOOD"},
    {" STCR 10,0", "NOT_UNDERSTOOD"},

    // Format V, shifts of W by c: a count of 0 comes from register 0, and a name may stand for 0.
    {" SLA 1,3", "n,text reads 1 writes 1 count 3 ARITHMETIC"},
    {" SRA 1,15", "n,text reads 1 writes 1 count 15 RESULT_CARRY"},
    {" SRL 1,0", "n,text reads 0 1 writes 1 count 0 RESULT_CARRY"},
    {" SRC 1,N", "n,text reads 0 1 writes 1 RESULT_CARRY"},
    {" SLA 1,16", "NOT_UNDERSTOOD"},
    {" SLA *1,3", "NOT_UNDERSTOOD"},
    {" SRL 10,1", "NOT_UNDERSTOOD"},

    // Format VI, one general operand. CLR and SETO read only the registers of S's address.
    {" CLR 1", "n writes 1"},
    {" CLR *1", "*n address 1 memory"},
    {" SETO @X(1)", "@x(n) address 1 memory size 4"},
    {" SETO 1", "n writes 1"},
    {" INV 1", "n reads 1 writes 1 RESULT"},
    {" NEG @X", "@x memory size 4 ARITHMETIC"},
    {" ABS 1", "n reads 1 writes 1 OLD_VALUE"},
    {" SWPB 1", "n reads 1 writes 1"},
    {" INC 1", "n reads 1 writes 1 ARITHMETIC"},
    {" INCT 1", "n reads 1 writes 1 ARITHMETIC"},
    {" DEC 1", "n reads 1 writes 1 ARITHMETIC"},
    {" DECT 1", "n reads 1 writes 1 ARITHMETIC"},
    {" INCT 14", "n reads 14 writes 14 stack 2 ARITHMETIC"},
    {" DECT 14", "n reads 14 writes 14 stack -2 ARITHMETIC"},
    {" DECT *14", "*n address 14 memory ARITHMETIC"},
    {" B @L1", "@x transfers size 4"},
    {" B *11", "*n address 11 transfers"},
    {" BL @F", "@x writes 11 transfers size 4"},
    {" BL *15", "*n address 15 writes 11 transfers"},
    // The runtime's push: register 14 down by 2, register 8 stored there, register 11 set.
    {" BL 15", "n reads 8 14 writes 11 14 memory stack -2"},
    {" BLWP @V", "@x transfers size 4"},
    {" X 1", "n reads 1 transfers"},
    {" X @I(2)", "@x(n) address 2 transfers size 4"},
    {" CLR 1,2", "NOT_UNDERSTOOD"},

    // Format VII: RTWP takes WP, PC and ST from registers 13 to 15; the others change the machine
    // in ways the model does not follow.
    {" RTWP", "reads 13 14 15 transfers"},
    {" IDLE", "NOT_UNDERSTOOD"},
    {" RSET", "NOT_UNDERSTOOD"},
    {" CKON", "NOT_UNDERSTOOD"},
    {" CKOF", "NOT_UNDERSTOOD"},
    {" LREX", "NOT_UNDERSTOOD"},

    // Format VIII: a register and an immediate word; AI 14,n moves the stack pointer by n.
    {" LI 1,5", "n,text writes 1 size 4 RESULT"},
    {" AI 1,5", "n,text reads 1 writes 1 size 4 ARITHMETIC"},
    {" AI 14,4", "n,text reads 14 writes 14 stack 4 size 4 ARITHMETIC"},
    {" AI 14,-2", "n,text reads 14 writes 14 stack -2 size 4 ARITHMETIC"},
    {" ANDI 1,>FF", "n,text reads 1 writes 1 size 4 RESULT"},
    {" ORI 1,3", "n,text reads 1 writes 1 size 4 RESULT"},
    {" CI 1,5", "n,text reads 1 size 4 COMPARE"},
    {" STWP 1", "n writes 1"},
    {" STST 1", "n writes 1 READ"},
    {" LWPI >8300", "NOT_UNDERSTOOD"},
    {" LIMI 2", "NOT_UNDERSTOOD"},
    {" LI @X,5", "NOT_UNDERSTOOD"},
    {" LI 1", "NOT_UNDERSTOOD"},
    {" CI *1,5", "NOT_UNDERSTOOD"},

    // Format IX: MPY writes W and W+1, DIV reads and writes both; XOP transfers.
    {" MPY @X,3", "@x,n reads 3 writes 3 4 size 4"},
    {" MPY 1,7", "n,n reads 1 7 writes 7 8"},
    {" DIV 1,3", "n,n reads 1 3 4 writes 3 4 OVERFLOW_ONLY"},
    {" DIV *2,7", "*n,n reads 7 8 address 2 writes 7 8 OVERFLOW_ONLY"},
    {" XOP @X,2", "@x,text transfers size 4"},
    {" XOP 1,2", "n,text reads 1 transfers"},
    {" MPY 1,15", "NOT_UNDERSTOOD"}, // W+1 is no register
    {" DIV 1,15", "NOT_UNDERSTOOD"},
    {" MPY 1,9", "NOT_UNDERSTOOD"}, // W+1 is register 10
    {" DIV 1,9", "NOT_UNDERSTOOD"},
    {" MPY 1,10", "NOT_UNDERSTOOD"},

    // Pseudo-instructions: NOP is JMP $+2, RT is B *11.
    {" NOP", "transfers"},
    {" RT", "address 11 transfers"},

    // The operand field ends at the first blank: what follows is a comment, and so is all that
    // follows a mnemonic without operands. "$" in a name.
    {" MOV 1,2 a comment, 'quoted', $+2", "n,n reads 1 writes 2 RESULT"},
    {"   MOV   1,2   * a comment", "n,n reads 1 writes 2 RESULT"},
    {" RT 'quoted', $+2", "address 11 transfers"},
    {" MOV @C$1,8", "@x,n writes 8 size 4 RESULT"},
    {" MOV @A1$,8", "@x,n writes 8 size 4 RESULT"},
    // Mnemonics of four and five characters, with and without operands after them.
    {" MOVB", "NOT_UNDERSTOOD"},
    {" MOVBX 1,2", "NOT_UNDERSTOOD"},
    {" CLRX", "NOT_UNDERSTOOD"},
    // Registers as names, with a leading zero, as expressions, or out of range; R0 as an index.
    {" MOV R1,2", "NOT_UNDERSTOOD"},
    {" MOV 1,R2", "NOT_UNDERSTOOD"},
    {" MOV *R1,2", "NOT_UNDERSTOOD"},
    {" MOV @X(R14),2", "NOT_UNDERSTOOD"},
    {" MOV 08,1", "NOT_UNDERSTOOD"},
    {" MOV @X(08),1", "NOT_UNDERSTOOD"},
    {" MOV 8+1,1", "NOT_UNDERSTOOD"},
    {" LI 8+1,5", "NOT_UNDERSTOOD"},
    {" SLA R1,3", "NOT_UNDERSTOOD"},
    {" MOV 16,1", "NOT_UNDERSTOOD"},
    {" MOV @X(0),1", "NOT_UNDERSTOOD"},
    {" CLR @X(0)", "NOT_UNDERSTOOD"},
    // Operand fields that fit no form.
    {" MOV", "NOT_UNDERSTOOD"},
    {" MOV 1", "NOT_UNDERSTOOD"},
    {" MOV 1,2,3", "NOT_UNDERSTOOD"},
    {" MOV @,1", "NOT_UNDERSTOOD"},
    {" MOV @(14),1", "NOT_UNDERSTOOD"},
    {" MOV *,1", "NOT_UNDERSTOOD"},
    {" MOV @X@Y,1", "NOT_UNDERSTOOD"},
    {" MOV @X)1,2", "NOT_UNDERSTOOD"},
    {" MOV @X(1,2", "NOT_UNDERSTOOD"},
    // Unknown mnemonics and directives.
    {" MOVE 1,2", "NOT_UNDERSTOOD"},
    {" mov 1,2", "NOT_UNDERSTOOD"},
    {" * a blank before the star", "NOT_UNDERSTOOD"},
    {" DATA 5", "NOT_UNDERSTOOD"},
    {" BYTE 5", "NOT_UNDERSTOOD"},
    {" TEXT 'AB'", "NOT_UNDERSTOOD"},
    {" BSS 2", "NOT_UNDERSTOOD"},
    {" BES 2", "NOT_UNDERSTOOD"},
    {" EVEN", "NOT_UNDERSTOOD"},
    {" AORG >A000", "NOT_UNDERSTOOD"},
    {" RORG 0", "NOT_UNDERSTOOD"},
    {" DORG 0", "NOT_UNDERSTOOD"},
    {" DEF MAIN", "NOT_UNDERSTOOD"},
    {" REF F", "NOT_UNDERSTOOD"},
    {" EQU 5", "NOT_UNDERSTOOD"},
    {"N EQU 5", "NOT_UNDERSTOOD"},
    {" END", "NOT_UNDERSTOOD"},
    {" IDT 'PROG'", "NOT_UNDERSTOOD"},
    {" TITL 'PROG'", "NOT_UNDERSTOOD"},
    {" COPY 'F'", "NOT_UNDERSTOOD"},
    {" PAGE", "NOT_UNDERSTOOD"},
    {" LIST", "NOT_UNDERSTOOD"},
    {" UNL", "NOT_UNDERSTOOD"},
    // A label with an instruction, a tab, a quote in the operand field, "$" for the line's own
    // address.
    {"C$1 MOV 1,2", "NOT_UNDERSTOOD"},
    {"L1 RT", "NOT_UNDERSTOOD"},
    {" MOV\t1,2", "NOT_UNDERSTOOD"},
    {"\tMOV 1,2", "NOT_UNDERSTOOD"},
    {" MOV 1,2\t* comment", "NOT_UNDERSTOOD"},
    {" RT * return\t", "NOT_UNDERSTOOD"},
    {" MOV @' '(14),8", "NOT_UNDERSTOOD"},
    {" LI 8,' '", "NOT_UNDERSTOOD"},
    {" CB @X,@'A'", "NOT_UNDERSTOOD"},
    {" MOV @$+4,8", "NOT_UNDERSTOOD"},
    {" MOV @$-C$1,8", "NOT_UNDERSTOOD"},
    {" B @$", "NOT_UNDERSTOOD"},
    {" MOV @C$1+$,8", "NOT_UNDERSTOOD"},
    {" JMP 1$", "NOT_UNDERSTOOD"},
    {" AI 14,$-L1", "NOT_UNDERSTOOD"},
    // Comments, blank lines and labels alone.
    {"* a comment", "COMMENT"},
    {"*", "COMMENT"},
    {"", "COMMENT"},
    {" ", "COMMENT"},
    {"    ", "COMMENT"},
    {"L1", "LABEL"},
    {"C$1", "LABEL"},
    {"MAIN   ", "LABEL"},
    {"_X", "LABEL"},
    {"1L", "NOT_UNDERSTOOD"},
    {"L-1", "NOT_UNDERSTOOD"},
};

std::string_view statusName(Status status) {
    switch (status) {
    case Status::NONE:
        return "";
    case Status::RESULT:
        return "RESULT";
    case Status::RESULT_CARRY:
        return "RESULT_CARRY";
    case Status::ARITHMETIC:
        return "ARITHMETIC";
    case Status::OLD_VALUE:
        return "OLD_VALUE";
    case Status::COMPARE:
        return "COMPARE";
    case Status::TRANSFERRED:
        return "TRANSFERRED";
    case Status::EQUAL_ONLY:
        return "EQUAL_ONLY";
    case Status::OVERFLOW_ONLY:
        return "OVERFLOW_ONLY";
    case Status::READ:
        return "READ";
    }
    return "?";
}

std::string_view modeName(OperandMode mode) {
    switch (mode) {
    case OperandMode::NONE:
        return "";
    case OperandMode::REGISTER:
        return "n";
    case OperandMode::INDIRECT:
        return "*n";
    case OperandMode::AUTO_INCREMENT:
        return "*n+";
    case OperandMode::SYMBOLIC:
        return "@x";
    case OperandMode::INDEXED:
        return "@x(n)";
    case OperandMode::TEXT:
        return "text";
    }
    return "?";
}

// Appends `word` to `text`, a blank between.
void add(std::string& text, std::string_view word) {
    if (word.empty())
        return;
    if (!text.empty())
        text += ' ';
    text += word;
}

// Appends `name` and the registers of `set`, when there are any.
void addRegisters(std::string& text, std::string_view name, RegisterSet set) {
    if (set == 0)
        return;
    add(text, name);
    for (int n = 0; n <= LAST_REGISTER; ++n) {
        if ((set & registerBit(n)) != 0)
            add(text, std::to_string(n));
    }
}

// What decodeLine made of `line`, decoded into `ins`, in the words of the table.
std::string describe(std::string_view line, Instruction& ins) {
    switch (decodeLine(line, ins)) {
    case LineKind::COMMENT:
        return "COMMENT";
    case LineKind::LABEL:
        return "LABEL";
    case LineKind::NOT_UNDERSTOOD:
        return "NOT_UNDERSTOOD";
    case LineKind::INSTRUCTION:
        break;
    }
    std::string text(modeName(ins.source.mode));
    if (ins.destination.mode != OperandMode::NONE)
        text += "," + std::string(modeName(ins.destination.mode));
    addRegisters(text, "reads", ins.valueReads);
    addRegisters(text, "address", static_cast<RegisterSet>(ins.reads & ~ins.valueReads));
    addRegisters(text, "writes", ins.writes);
    add(text, ins.writesMemory ? "memory" : "");
    add(text, ins.transfers ? "transfers" : "");
    add(text, ins.byteAccess ? "byte" : "");
    add(text, ins.count >= 0 ? "count " + std::to_string(ins.count) : "");
    add(text, ins.stackMove != 0 ? "stack " + std::to_string(ins.stackMove) : "");
    add(text, ins.size != 2 ? "size " + std::to_string(ins.size) : "");
    add(text, statusName(statusOf(ins)));
    if ((ins.valueReads & ~ins.reads) != 0)
        add(text, "(values read that are not among the reads)");
    return text;
}

TEST(InstructionModel, DecodesEveryRowOfTheTable) {
    // One Instruction for every row, as the cache of decoded lines reuses its entries: what one
    // line leaves in it must not show in the next.
    Instruction ins;
    for (const DecodeCase& c : DECODE_CASES)
        EXPECT_EQ(describe(c.line, ins), c.expected) << "'" << c.line << "'";
}

// A run of lines after the one whose value a rewrite drops, and whether the proof holds for
// `reg` from the first of them. `filler` lines " INC 1" come before them, and the turn holds at
// most `reach` lines.
struct LivenessCase {
    std::vector<std::string_view> lines;
    int reg;
    Proof proof;
    bool dead;
    int filler = 0;
    int reach = 64;
};

constexpr Proof VALUE = Proof::VALUE, STATUS = Proof::VALUE_AND_STATUS;
constexpr bool PROVED = true, UNPROVED = false;

const LivenessCase LIVENESS_CASES[] = {
    // A line that sets the register without reading it proves it dead.
    {{" MOV @X,8"}, 8, VALUE, PROVED},
    {{" MOV 1,8"}, 8, VALUE, PROVED},
    {{" MOV @2(14),8"}, 8, VALUE, PROVED},
    {{" MOV *14+,8"}, 8, VALUE, PROVED},
    {{" LI 8,5"}, 8, VALUE, PROVED},
    {{" S 8,8"}, 8, VALUE, PROVED},
    {{" SZC 8,8"}, 8, VALUE, PROVED},
    {{" XOR 8,8"}, 8, VALUE, PROVED},
    {{" CLR 8"}, 8, VALUE, PROVED},
    {{" SETO 8"}, 8, VALUE, PROVED},
    {{" STST 8"}, 8, VALUE, PROVED},
    {{" STWP 8"}, 8, VALUE, PROVED},
    {{" STCR 8,0"}, 8, VALUE, PROVED},
    {{" MPY 1,7"}, 8, VALUE, PROVED},
    {{" LI 9,1"}, 9, VALUE, PROVED},
    {{" BL 15"}, 11, VALUE, PROVED},
    // A byte written to the register keeps its low byte; a line that reads it, as a value or to
    // form an address, or reads or writes it through register 10, comes first.
    {{" MOVB @X,8"}, 8, VALUE, UNPROVED},
    {{" MOVB *14+,8"}, 8, VALUE, UNPROVED},
    {{" STCR 8,8"}, 8, VALUE, UNPROVED},
    {{" MOV 8,8"}, 8, VALUE, UNPROVED},
    {{" MOV *8,8"}, 8, VALUE, UNPROVED},
    {{" MOV @2(8),8"}, 8, VALUE, UNPROVED},
    {{" A @X,8"}, 8, VALUE, UNPROVED},
    {{" INC 8"}, 8, VALUE, UNPROVED},
    {{" MOV 8,@X", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV *8,1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV @4(8),1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" BL 15", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV *10,1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV @1(10),1", " LI 9,1"}, 9, VALUE, UNPROVED},
    {{" MOV 1,*10", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" DIV 1,7", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" SLA 1,0", " LI 0,1"}, 0, VALUE, UNPROVED},
    {{" TB 3", " LI 12,1"}, 12, VALUE, UNPROVED},
    // Lines that use other registers are passed.
    {{" MOV 9,1", " MOV *9,2", " A @2(14),3", " C 1,2", " LI 8,1"}, 8, VALUE, PROVED},
    // A line that may transfer control ends the proof.
    {{" JMP L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JNE L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" B @L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" B *11", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" RT", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" BL @F", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" BL @F"}, 11, VALUE, UNPROVED},
    {{" BLWP @V", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" X 1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" XOP @X,1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" RTWP", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" NOP", " LI 8,1"}, 8, VALUE, UNPROVED},
    // So does a line that is not understood.
    {{" MOV 1,R8", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" DATA 5", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{"C$1 MOV 1,2", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" IDLE", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV @$+4,1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV @' '(14),1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" MOV 1,10", " LI 8,1"}, 8, VALUE, UNPROVED},
    // Comments, blank lines and labels alone are passed over.
    {{"* a comment", "", "L1", "C$2   ", " LI 8,1"}, 8, VALUE, PROVED},
    // The end of the lines, of the turn's reach, or of the 32 lines a proof reads ends it.
    {{}, 8, VALUE, UNPROVED},
    {{" INC 1"}, 8, VALUE, UNPROVED},
    {{" INC 1", " LI 8,1"}, 8, VALUE, UNPROVED, 0, 1},
    {{" INC 1", " LI 8,1"}, 8, VALUE, PROVED, 0, 2},
    {{" LI 8,1"}, 8, VALUE, PROVED, PROOF_LOOKAHEAD - 1},
    {{" LI 8,1"}, 8, VALUE, UNPROVED, PROOF_LOOKAHEAD},
    // With the status bits: the line that sets the register sets L>, A> and EQ too, and no line
    // before it reads them.
    {{" MOV @X,8"}, 8, STATUS, PROVED},
    {{" MOV *14+,8"}, 8, STATUS, PROVED},
    {{" LI 8,5"}, 8, STATUS, PROVED},
    {{" S 8,8"}, 8, STATUS, PROVED},
    {{" XOR 8,8"}, 8, STATUS, PROVED},
    {{" CLR 8"}, 8, STATUS, UNPROVED},
    {{" SETO 8"}, 8, STATUS, UNPROVED},
    {{" STST 8"}, 8, STATUS, UNPROVED},
    {{" STWP 8"}, 8, STATUS, UNPROVED},
    {{" MPY 1,7"}, 8, STATUS, UNPROVED},
    {{" STST 1", " LI 8,1"}, 8, STATUS, UNPROVED},
    {{" STST 1", " LI 8,1"}, 8, VALUE, PROVED},
    {{" C 1,2", " CLR 1", " TB 3", " LI 8,1"}, 8, STATUS, PROVED},
    {{" MOV 8,1", " LI 8,1"}, 8, STATUS, UNPROVED},
};

// A turn over `text`, its lines numbered apart from every other turn's: the cache of decoded
// lines keeps the lines of the turn that asked last.
Turn turnOver(const std::vector<std::string>& text, std::vector<InputLine>& lines, int reach) {
    static int64_t nextFirstLine = 0;
    lines.clear();
    for (const std::string& line : text)
        lines.push_back({line.data(), static_cast<unsigned char>(line.size()), true});
    int count = std::min(static_cast<int>(lines.size()), reach);
    Turn turn(lines.data(), count, nextFirstLine);
    nextFirstLine += 1000;
    return turn;
}

std::string describe(const LivenessCase& c) {
    std::string text;
    for (std::string_view line : c.lines)
        text += "'" + std::string(line) + "' ";
    return text + "register " + std::to_string(c.reg) +
           (c.proof == VALUE ? ", value" : ", value and status") + ", after " +
           std::to_string(c.filler) + " lines, reach " + std::to_string(c.reach);
}

TEST(Liveness, ProvesEveryRowOfTheTable) {
    resetDecodedLines();
    std::vector<InputLine> lines;
    for (const LivenessCase& c : LIVENESS_CASES) {
        std::vector<std::string> text(static_cast<std::size_t>(c.filler), " INC 1");
        text.insert(text.end(), c.lines.begin(), c.lines.end());
        Turn turn = turnOver(text, lines, c.reach);
        EXPECT_EQ(isDeadFrom(turn, 0, c.reg, c.proof), c.dead) << describe(c);
    }
}

TEST(Liveness, ReadsOnFromTheLineGiven) {
    resetDecodedLines();
    std::vector<InputLine> lines;
    const std::vector<std::string> text = {" MOV 8,1", " LI 8,1"};
    Turn turn = turnOver(text, lines, 64);
    EXPECT_FALSE(isDeadFrom(turn, 0, 8, VALUE));
    EXPECT_TRUE(isDeadFrom(turn, 1, 8, VALUE));
    EXPECT_FALSE(isDeadFrom(turn, 2, 8, VALUE));
}

// The lines of `parts`, one after the other.
std::vector<std::string_view> joined(std::initializer_list<std::vector<std::string_view>> parts) {
    std::vector<std::string_view> lines;
    for (const std::vector<std::string_view>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

std::vector<std::string_view> repeated(std::string_view line, int count) {
    return std::vector<std::string_view>(static_cast<std::size_t>(count), line);
}

// Jumps: one to a label further on in the turn is followed there, and a conditional one to the
// next line too. The proof's limits hold over all the paths it follows.
const LivenessCase JUMP_CASES[] = {
    {{" JMP L1", " MOV 8,1", "L1", " LI 8,1"}, 8, VALUE, PROVED},
    {{" JMP L1", " LI 8,1", "L1", " MOV 8,1"}, 8, VALUE, UNPROVED},
    {{" JNE L1", " LI 8,1", "L1", " LI 8,2"}, 8, VALUE, PROVED},
    {{" JNE L1", " MOV 8,1", "L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JNE L1", " LI 8,1", "L1", " MOV 8,1"}, 8, VALUE, UNPROVED},
    {{" JNE C$7", " JMP C$7", " MOV 8,1", "C$7", " LI 8,1"}, 8, VALUE, PROVED},
    // The label is the name alone, maybe with blanks after it; the first such line counts, and
    // a target behind the jump or beyond the turn's lines is not followed.
    {{" JMP L1", " MOV 8,1", "L1   ", " LI 8,1"}, 8, VALUE, PROVED},
    {{" JMP L1", " MOV 8,1", "L12", "L1 LI 8,1", "L1", " LI 8,1"}, 8, VALUE, PROVED},
    {{" JMP L1", " MOV 8,1", "L12", "L1 LI 8,1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP L1", "L1", " MOV 8,1", "L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP L1", "L1", " LI 8,1", "L1", " MOV 8,1"}, 8, VALUE, PROVED},
    {{"L1", " JMP L1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP L1", "* L1", " LI 8,1", "L1"}, 8, VALUE, UNPROVED},
    {{" JMP L1", " INC 1", "L1", " LI 8,1"}, 8, VALUE, PROVED, 0, 4},
    {{" JMP L1", " INC 1", "L1", " LI 8,1"}, 8, VALUE, UNPROVED, 0, 3},
    {{" JMP L1", " INC 1", "L1", " LI 8,1"}, 8, VALUE, UNPROVED, 0, 2},
    {{" JMP A$", " MOV 8,1", "A$", " LI 8,1"}, 8, VALUE, PROVED},
    // A target that is no label alone: an expression, a character no label has, a leading digit.
    {{" JMP L1+2", " MOV 8,1", "L1+2", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP L1-2", " MOV 8,1", "L1-2", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP *", " MOV 8,1", "*", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP L.1", " MOV 8,1", "L.1", " LI 8,1"}, 8, VALUE, UNPROVED},
    {{" JMP 1F", " MOV 8,1", "1F", " LI 8,1"}, 8, VALUE, UNPROVED},
    // With the status bits: every conditional jump reads some of them, a JMP none.
    {{" JMP L1", "L1", " LI 8,1"}, 8, STATUS, PROVED},
    {{" JNE L1", " LI 8,1", "L1", " LI 8,2"}, 8, STATUS, UNPROVED},
    {{" JOP L1", " LI 8,1", "L1", " LI 8,2"}, 8, STATUS, UNPROVED},
    // PROOF_LOOKAHEAD lines on each path, a JMP's target on the same path.
    {joined({{" JMP L1", "L1"}, repeated(" INC 1", PROOF_LOOKAHEAD - 3), {" LI 8,1"}}), 8, VALUE,
     PROVED},
    {joined({{" JMP L1", "L1"}, repeated(" INC 1", PROOF_LOOKAHEAD - 2), {" LI 8,1"}}), 8, VALUE,
     UNPROVED},
    // Twice PROOF_LOOKAHEAD lines over all paths: 24 on the first and 20 on each of the two
    // others, then one more.
    {joined({{" JNE L1", " JNE L1", "*", "*", "L1"}, repeated(" INC 1", 18), {" LI 8,1"}}), 8,
     VALUE, PROVED},
    {joined({{" JNE L1", " JNE L1", "*", "*", "*", "L1"}, repeated(" INC 1", 18), {" LI 8,1"}}), 8,
     VALUE, UNPROVED},
    // Eight paths waiting at once, not nine.
    {joined({repeated(" JNE L1", 8), {"L1", " LI 8,1"}}), 8, VALUE, PROVED},
    {joined({repeated(" JNE L1", 9), {"L1", " LI 8,1"}}), 8, VALUE, UNPROVED},
};

// A turn over `text` whose first `held` lines are held (a rewrite wrote them) and the rest are
// input lines, numbered apart from every other turn's.
Turn heldTurnOver(const std::vector<std::string>& text, int held, std::vector<InputLine>& lines,
                  std::vector<LineFacts*>& facts, std::vector<LineFacts>& rooms, int reach) {
    static int64_t nextFirstLine = 1'000'000'000;
    lines.clear();
    for (const std::string& line : text)
        lines.push_back({line.data(), static_cast<unsigned char>(line.size()), true});
    int count = std::min(static_cast<int>(lines.size()), reach);
    held = std::min(held, count);
    rooms.assign(static_cast<std::size_t>(held), LineFacts{});
    facts.clear();
    for (int i = 0; i < held; ++i)
        facts.push_back(&lookUpFacts(text[static_cast<std::size_t>(i)], nextFirstLine,
                                     nextFirstLine, rooms[static_cast<std::size_t>(i)]));
    Turn turn(lines.data(), facts.data(), held, lines.data() + held, count - held, nextFirstLine);
    nextFirstLine += 1000;
    return turn;
}

TEST(Liveness, FollowsJumpsWhereverTheLinesAreHeld) {
    resetDecodedLines();
    std::vector<InputLine> lines;
    std::vector<LineFacts*> facts;
    std::vector<LineFacts> rooms;
    for (const LivenessCase& c : JUMP_CASES) {
        std::vector<std::string> text(c.lines.begin(), c.lines.end());
        EXPECT_EQ(isDeadFrom(turnOver(text, lines, c.reach), 0, c.reg, c.proof), c.dead)
            << describe(c);
        for (int held = 0; held <= static_cast<int>(text.size()); ++held) {
            Turn turn = heldTurnOver(text, held, lines, facts, rooms, c.reach);
            EXPECT_EQ(isDeadFrom(turn, 0, c.reg, c.proof), c.dead)
                << describe(c) << ", " << held << " held";
        }
    }
}

// The status bits: lines that set them all come before any line that reads them or may
// transfer control, but a jump to a label ahead, which is followed. Under the calling
// convention, a call or a return ends the proof proved, and for register 9 alone also the
// proof of a value.
struct StatusCase {
    std::vector<std::string_view> lines;
    StatusBits bits;
    bool convention;
    bool dead;
};

constexpr StatusBits CARRY = STATUS_C;

const StatusCase STATUS_CASES[] = {
    {{" A 1,2"}, ALL_STATUS_BITS, false, UNPROVED},
    {{" A 1,2"}, COMPARE_BITS | CARRY, false, PROVED},
    {{" INC 1", " MOVB 1,2"}, COMPARE_BITS | CARRY | STATUS_OV | STATUS_OP, false, PROVED},
    {{" MOV 1,2", " SRL 1,1"}, COMPARE_BITS | CARRY, false, PROVED},
    {{" MOV 1,2"}, COMPARE_BITS | CARRY, false, UNPROVED},
    {{" COC 1,2", " ABS 1"}, STATUS_EQ | CARRY, false, PROVED},
    {{" CLR 1", " MOV 1,2"}, COMPARE_BITS, false, PROVED},
    {{" STST 1", " A 1,2"}, CARRY, false, UNPROVED},
    {{"* a comment", "L1", " A 1,2"}, CARRY, false, PROVED},
    {{" DATA 5", " A 1,2"}, CARRY, false, UNPROVED},
    {{" B @F", " A 1,2"}, CARRY, false, UNPROVED},
    {{" JNE L1", " A 1,2", "L1", " SRL 1,1"}, CARRY, false, PROVED},
    {{" JNE L1", " A 1,2", "L1", " MOV 1,2"}, CARRY, false, UNPROVED},
    {{" JOC L1", " A 1,2", "L1", " SRL 1,1"}, CARRY, false, UNPROVED},
    {{" JMP L1", " STST 1", "L1", " A 1,2"}, CARRY, false, PROVED},
    {{" JMP L2", "L1", " A 1,2"}, CARRY, false, UNPROVED},
    {joined({repeated(" CLR 1", PROOF_LOOKAHEAD - 1), {" A 1,2"}}), CARRY, false, PROVED},
    {joined({repeated(" CLR 1", PROOF_LOOKAHEAD), {" A 1,2"}}), CARRY, false, UNPROVED},
    {{" BL @F"}, CARRY, false, UNPROVED},
    {{" BL @F"}, CARRY, true, PROVED},
    {{" RT"}, ALL_STATUS_BITS, true, PROVED},
    {{" B *11"}, ALL_STATUS_BITS, true, PROVED},
    {{" B *12"}, ALL_STATUS_BITS, true, UNPROVED},
    {{" BL 15"}, CARRY, true, UNPROVED},
    {{" JNE L1", " RT", "L1", " BL @F"}, CARRY, true, PROVED},
    {{" STST 1", " RT"}, CARRY, true, UNPROVED},
};

TEST(Liveness, ProvesTheStatusBitsDeadByEveryRowOfTheTable) {
    resetDecodedLines();
    std::vector<InputLine> lines;
    for (const StatusCase& c : STATUS_CASES) {
        std::vector<std::string> text(c.lines.begin(), c.lines.end());
        Turn turn = turnOver(text, lines, 64);
        turn.callingConvention = c.convention;
        EXPECT_EQ(areStatusBitsDeadFrom(turn, 0, c.bits), c.dead)
            << "'" << text.front() << "'..., bits " << int{c.bits}
            << (c.convention ? ", convention" : "");
    }
}

TEST(Liveness, TakesRegister9AsDeadAtACallOrReturnUnderTheConvention) {
    resetDecodedLines();
    std::vector<InputLine> lines;
    struct Case {
        std::vector<std::string> lines;
        int reg;
        Proof proof;
        bool convention;
        bool dead;
    };
    const Case cases[] = {
        {{" BL @F"}, 9, VALUE, true, PROVED},
        {{" BL @F"}, 9, VALUE, false, UNPROVED},
        {{" RT"}, 9, VALUE, true, PROVED},
        {{" B *11"}, 9, VALUE, true, PROVED},
        {{" BL *9"}, 9, VALUE, true, UNPROVED},
        {{" BL @F"}, 9, STATUS, true, UNPROVED},
        {{" BL @F"}, 8, VALUE, true, UNPROVED},
        {{" BL 15"}, 9, VALUE, true, UNPROVED},
        {{" MOV 9,1", " RT"}, 9, VALUE, true, UNPROVED},
        {{" JNE L1", " RT", "L1", " LI 9,1"}, 9, VALUE, true, PROVED},
    };
    for (const Case& c : cases) {
        Turn turn = turnOver(c.lines, lines, 64);
        turn.callingConvention = c.convention;
        EXPECT_EQ(isDeadFrom(turn, 0, c.reg, c.proof), c.dead)
            << "'" << c.lines.front() << "'..., register " << c.reg
            << (c.convention ? ", convention" : "");
    }
}

} // namespace
