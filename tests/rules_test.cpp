// The default level's rewrite rules end to end, as tables of rows (see rule_cases.h).
#include "rule_cases.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Dispatch, ChoosesOneFamilyByTheFrontLineAndFallsBackToCopying) {
    checkBothLevels({
        {"prefix without a store after it", " MOV 14,8| BL 15| CLR 8", " MOV 14,8| BL 15| CLR 8", 3,
         0, 0},
        {"prefix line as the last line", " CLR 8| MOV 14,8", " CLR 8| MOV 14,8", 2, 0, 0},
        {"trailing blank after MOV 14,8", " MOV 14,8 | BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
         " MOV 14,8 | BL 15| LI 8,5| MOV *14+,9| MOV 8,*9", 5, 0, 0},
        {"lower case", " mov 14,8| bl 15| li 8,5| mov *14+,9| mov 8,*9",
         " mov 14,8| bl 15| li 8,5| mov *14+,9| mov 8,*9", 5, 0, 0},
        {"no leading blank", "MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
         "MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9", 5, 0, 0},
        {"INC *14 selects nothing", " INC *14| MOV @N,8|*| LI 8,1", " INC *14| MOV @N,8|*| LI 8,1",
         4, 0, 0},
        {"S 8,8 with a trailing blank", " S 8,8 | MOV 8,@N|*| LI 8,1",
         " S 8,8 | MOV 8,@N|*| LI 8,1", 4, 0, 0},
        {"a failed family leaves line 2 to the next turn",
         " MOV @X,8| MOV @Y,8| MOV 8,9| LI 8,3| MOV 8,*9", " MOV @X,8| MOV @Y,9| LI 8,3| MOV 8,*9",
         5, 1, 2},
        {"a line starting with byte 127 is an ordinary line", "\x7f X| LI 8,5| NEG 8| BL 15",
         "\x7f X| LI 8,-5| BL 15", 4, 1, 2},
        {"the longest pattern cut short by the end",
         " MOV 14,8| AI 8,6| BL 15| LI 8,T| BL 15| MOV @8(14),8| A 8,8| A *14+,8| MOV *8,8|"
         " MOV *14+,9",
         " MOV 14,8| AI 8,6| BL 15| LI 8,T| BL 15| MOV @8(14),8| A 8,8| A *14+,8| MOV *8,8|"
         " MOV *14+,9",
         10, 0, 0},
    });
}

TEST(Dispatch, NeverMatchesTheStaleTextBehindTheEndOfTheInput) {
    // Nineteen lines: the window slot after the last line last held line 5, the store that
    // would complete the pattern at the end. The end of the input must stop the match.
    std::string input = "*1|*2|*3|*4| MOV 8,*9|*6|*7|*8|*9|*10|*11|*12|*13|*14|*15|"
                        " MOV 14,8| BL 15| LI 8,5| MOV *14+,9";
    // One string serves as input and expected output, and the row has no separate -O2 result, so
    // both levels must copy all nineteen lines. A match with the stale store would show up in
    // three places: the last four lines would become MOV 14,9, LI 8,5 and MOV 8,*9, the rule count
    // would be 1, and 4 bytes would be reported as saved.
    checkBothLevels({{"stale store", input, input, 19, 0, 0}});
}

TEST(RegisterRules, FoldRegisterCopy) {
    checkBothLevels({
        {"LI load", " MOV @P,8| MOV 8,9| LI 8,3| MOV 8,*9", " MOV @P,9| LI 8,3| MOV 8,*9", 4, 1, 2},
        {"S load, byte store", " MOV @P,8| MOV 8,9| S 8,8| MOVB *10,*9",
         " MOV @P,9| S 8,8| MOVB *10,*9", 4, 1, 2},
        {"MOV @ load through register 9", " MOV @P,8| MOV 8,9| MOV @Q(9),8| MOV 8,*9",
         " MOV @P,9| MOV @Q(9),8| MOV 8,*9", 4, 1, 2},
        {"bare LI 8,", " MOV @P,8| MOV 8,9| LI 8,| MOV 8,*9", " MOV @P,9| LI 8,| MOV 8,*9", 4, 1,
         2},
        {"stack operand", " MOV @4(14),8| MOV 8,9| LI 8,3| MOV 8,*9",
         " MOV @4(14),9| LI 8,3| MOV 8,*9", 4, 1, 2},
        {"MOV 8,9 with a trailing blank", " MOV @P,8| MOV 8,9 | LI 8,3| MOV 8,*9",
         " MOV @P,8| MOV 8,9 | LI 8,3| MOV 8,*9", 4, 0, 0},
        {"line 1 with a trailing blank", " MOV @P,8 | MOV 8,9| LI 8,3| MOV 8,*9",
         " MOV @P,8 | MOV 8,9| LI 8,3| MOV 8,*9", 4, 0, 0},
        {"line 1 is just MOV @", " MOV @| MOV 8,9| LI 8,3| MOV 8,*9",
         " MOV @| MOV 8,9| LI 8,3| MOV 8,*9", 4, 0, 0},
        {"line 1 loads another register", " MOV @P,5| MOV 8,9| LI 8,3| MOV 8,*9",
         " MOV @P,5| MOV 8,9| LI 8,3| MOV 8,*9", 4, 0, 0},
        {"line 3 is no load of 8", " MOV @P,8| MOV 8,9| CLR 8| MOV 8,*9",
         " MOV @P,8| MOV 8,9| CLR 8| MOV 8,*9", 4, 0, 0},
        {"MOV *14,8 is no load for this rule", " MOV @P,8| MOV 8,9| MOV *14,8| MOV 8,*9",
         " MOV @P,8| MOV 8,9| MOV *14,8| MOV 8,*9", 4, 0, 0},
        {"line 4 is another store", " MOV @P,8| MOV 8,9| LI 8,3| MOV 8,@Q",
         " MOV @P,8| MOV 8,9| LI 8,3| MOV 8,@Q", 4, 0, 0},
        {"cut short", " MOV @P,8| MOV 8,9| LI 8,3", " MOV @P,8| MOV 8,9| LI 8,3", 3, 0, 0},
    });
}

TEST(RegisterRules, DropReloadAfterIncDec) {
    checkBothLevels({
        {"INC and a comment", " INC @N| MOV @N,8|* c| LI 8,1", " INC @N|* c| LI 8,1", 4, 1, 4},
        {"DEC, another variable, a label", " DEC @N| MOV @M,8|C$12| MOV *14,8",
         " DEC @N|C$12| MOV *14,8", 4, 1, 4},
        {"MOV 14,8 as line 4", " INC @N| MOV @N,8|*| MOV 14,8", " INC @N|*| MOV 14,8", 4, 1, 4},
        {"MOV 14,8 with a blank is no load",
         " INC @N| MOV @N,8|*| MOV 14,8 ",
         " INC @N| MOV @N,8|*| MOV 14,8 ",
         4,
         0,
         0,
         {" INC @N|*| MOV 14,8 ", 1, 4}},
        {"LI 8, followed by anything", " INC @N| MOV @N,8|*| LI 8,X+1", " INC @N|*| LI 8,X+1", 4, 1,
         4},
        {"empty line 3",
         " INC @N| MOV @N,8|| LI 8,1",
         " INC @N| MOV @N,8|| LI 8,1",
         4,
         0,
         0,
         {" INC @N|| LI 8,1", 1, 4}},
        {"line 3 begins with a blank", " INC @N| MOV @N,8| * c| LI 8,1",
         " INC @N| MOV @N,8| * c| LI 8,1", 4, 0, 0},
        {"lower-case label",
         " INC @N| MOV @N,8|c$1| LI 8,1",
         " INC @N| MOV @N,8|c$1| LI 8,1",
         4,
         0,
         0,
         {" INC @N|c$1| LI 8,1", 1, 4}},
        {"line 2 loads no memory", " INC @N| MOV 8,9|*| LI 8,1", " INC @N| MOV 8,9|*| LI 8,1", 4, 0,
         0},
        {"line 4 is no load", " INC @N| MOV @N,8|*| CLR 8", " INC @N| MOV @N,8|*| CLR 8", 4, 0, 0},
        {"line 4 starts a clear store at once",
         " INC @N| MOV @N,8|* a| S 8,8| MOV 8,@M|* b| LI 8,2", " INC @N|* a| CLR @M|* b| LI 8,2", 7,
         2, 6},
        {"line 4 starts a register copy at once",
         " INC @N| MOV @N,8|* a| MOV @X,8| MOV 8,9| LI 8,3| MOV 8,*9",
         " INC @N|* a| MOV @X,9| LI 8,3| MOV 8,*9", 7, 2, 6},
        {"cut short", " INC @N| MOV @N,8|* c", " INC @N| MOV @N,8|* c", 3, 0, 0},
    });
}

// S 8,8 takes 2 bytes and MOV 8,@N takes 4, while CLR @N does the same to memory in 4, so 2 are
// saved. The difference is that register 8 is no longer zeroed. The match therefore needs a line
// that passes through and then a fresh load of register 8; with A 8,8 in that place the old zero
// would still be read, and the lines are copied. The text after the @ moves to the CLR as it
// stands, including anything behind the operand, as @N+2 X shows. A target such as *9 is not
// taken.
TEST(RegisterRules, FoldClearStore) {
    checkBothLevels({
        {"static variable", " S 8,8| MOV 8,@N|* c| MOV @M,8", " CLR @N|* c| MOV @M,8", 4, 1, 2},
        {"operand text kept whole", " S 8,8| MOV 8,@N+2 X|C$1| S 8,8", " CLR @N+2 X|C$1| S 8,8", 4,
         1, 2},
        {"bare MOV 8,@", " S 8,8| MOV 8,@|*| LI 8,1", " CLR @|*| LI 8,1", 4, 1, 2},
        {"a store through a register", " S 8,8| MOV 8,*9|*| LI 8,1", " S 8,8| MOV 8,*9|*| LI 8,1",
         4, 0, 0},
        {"no pass-through line", " S 8,8| MOV 8,@N| CLR 8| LI 8,1",
         " S 8,8| MOV 8,@N| CLR 8| LI 8,1", 4, 0, 0},
        {"register 8 still live", " S 8,8| MOV 8,@N|*| A 8,8", " S 8,8| MOV 8,@N|*| A 8,8", 4, 0,
         0},
    });
}

// The minus sign goes directly in front of the digits, so the rewrite is right only if those
// digits are the whole constant. For 5+X the result would be -5+X, not -(5+X), and the lines are
// copied; a blank after the digits ends the constant, so 12 x becomes -12 x. Zero becomes -0,
// which is the same value. The push BL 15 must follow and is kept. In the long row there is
// deliberately no separator before NEG 8: 80 + 6 characters form one input line, yet the row
// counts three lines read because the long one arrives in two pieces.
TEST(RegisterRules, FoldNegatedConstant) {
    const std::string line80 = " LI 8,7 " + std::string(72, 'x');
    checkBothLevels({
        {"constant", " LI 8,5| NEG 8| BL 15", " LI 8,-5| BL 15", 3, 1, 2},
        {"zero", " LI 8,0| NEG 8| BL 15", " LI 8,-0| BL 15", 3, 1, 2},
        {"digits then a comment", " LI 8,12 x| NEG 8| BL 15", " LI 8,-12 x| BL 15", 3, 1, 2},
        // An input line of 86 characters arrives as 80 and " NEG 8".
        {"an 80-character line becomes 81", line80 + " NEG 8| BL 15",
         " LI 8,-7 " + std::string(72, 'x') + "| BL 15", 3, 1, 2},
        {"an expression is not negated as a whole", " LI 8,5+X| NEG 8| BL 15",
         " LI 8,5+X| NEG 8| BL 15", 3, 0, 0},
        {"digits run into a letter", " LI 8,5X| NEG 8| BL 15", " LI 8,5X| NEG 8| BL 15", 3, 0, 0},
        {"already negative", " LI 8,-5| NEG 8| BL 15", " LI 8,-5| NEG 8| BL 15", 3, 0, 0},
        {"blank before the constant", " LI 8, 5| NEG 8| BL 15", " LI 8, 5| NEG 8| BL 15", 3, 0, 0},
        {"nothing after the comma", " LI 8,| NEG 8| BL 15", " LI 8,| NEG 8| BL 15", 3, 0, 0},
        {"no push after the negation", " LI 8,5| NEG 8| MOV 8,@X", " LI 8,5| NEG 8| MOV 8,@X", 3, 0,
         0},
        {"cut short", " LI 8,5| NEG 8", " LI 8,5| NEG 8", 2, 0, 0},
    });
}

// The original computes the slot address in register 8, pushes it, computes the value and pops the
// address into register 9. Building the address in register 9 from the start removes the push and
// the pop, 2 bytes each. Without the push the stack pointer is 2 higher during the value lines, so
// @10(14) must become @8(14), while @6(13) and @6 stay. @2(14) becomes *14 and saves 2 more. With
// AI 8,6 the slot lies 6 above the old stack pointer, and @8(14) after the push names that same
// word, so it becomes *9 and the total is 6.
TEST(MemoryStores, StoreImmediateOp) {
    checkBothLevels({
        {"bare prefix, static operand", " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @X,8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"INCT prefix", " MOV 14,8| INCT 8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| MOV @X,8| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"AI prefix, the stored slot itself",
         " MOV 14,8| AI 8,6| BL 15| MOV @8(14),8| ANDI 8,255| MOV *14+,9| MOVB *10,*9",
         " MOV 14,9| AI 9,6| MOV *9,8| ANDI 8,255| MOVB *10,*9", 7, 1, 6},
        {"ORI with another slot", " MOV 14,8| BL 15| MOV @10(14),8| ORI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @8(14),8| ORI 8,1| MOV 8,*9", 6, 1, 4},
        {"the stack top", " MOV 14,8| INCT 8| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| MOV *14,8| AI 8,1| MOV 8,*9", 7, 1, 6},
        {"AI immediate as a difference",
         " MOV 14,8| AI 8,10-4| BL 15| MOV @8(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,10-4| MOV *9,8| AI 8,1| MOV 8,*9", 7, 1, 6},
        {"negative AI immediate",
         " MOV 14,8| AI 8,-4| BL 15| MOV @6(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,-4| MOV @4(14),8| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"AI line without its comma is no prefix",
         " MOV 14,8| AI 8| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| AI 8| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9", 7, 0, 0},
        {"AI line whose register is an expression is no prefix",
         " MOV 14,8| AI 8+1,4| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| AI 8+1,4| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9", 7, 0, 0},
        {"comment after the operand kept",
         " MOV 14,8| BL 15| MOV @6(14),8 C| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @4(14),8 C| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"another base register", " MOV 14,8| BL 15| MOV @6(13),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @6(13),8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"absolute address", " MOV 14,8| BL 15| MOV @6,8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @6,8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"store to memory", " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9| MOV 8,@Y",
         " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9| MOV 8,@Y", 6, 0, 0},
        {"no pop", " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14,9| MOV 8,*9",
         " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14,9| MOV 8,*9", 6, 0, 0},
        {"cut short after the pop", " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9",
         " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9", 5, 0, 0},
    });
}

// Both the load and the operation can name a stack slot, and the two operands are adjusted
// independently. In the first row INCT puts the slot 2 above the old stack pointer. After the
// push, @2(14) is the old stack top and becomes *14, while @4(14) is the slot itself and becomes
// *9. Each loses its two-byte displacement word, so the saving is 4 + 2 + 2 = 8. @6(14) only drops
// to @4(14) and static operands keep their text. The DEC row is taken by -O2 alone, since DEC does
// not combine a memory operand into register 8.
TEST(MemoryStores, StoreMemoryOp) {
    checkBothLevels({
        {"two stack operands",
         " MOV 14,8| INCT 8| BL 15| MOV @2(14),8| SOC @4(14),8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| MOV *14,8| SOC *9,8| MOV 8,*9", 7, 1, 8},
        {"subtract a slot, byte store",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| S @6(14),8| MOV *14+,9| MOVB *10,*9",
         " MOV 14,9| INCT 9| MOV @X,8| S @4(14),8| MOVB *10,*9", 7, 1, 4},
        {"add two statics", " MOV 14,8| BL 15| MOV @X,8| A @Y,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @X,8| A @Y,8| MOV 8,*9", 6, 1, 4},
        {"DEC is no operation of this family",
         " MOV 14,8| BL 15| MOV @X,8| DEC @X| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| MOV @X,8| DEC @X| MOV *14+,9| MOV 8,*9",
         6,
         0,
         0,
         {" MOV 14,9| MOV @X,8| DEC @X| MOV 8,*9", 1, 4}},
        {"no pop", " MOV 14,8| BL 15| MOV @X,8| A @Y,8| MOV 8,*9",
         " MOV 14,8| BL 15| MOV @X,8| A @Y,8| MOV 8,*9", 5, 0, 0},
    });
}

// The value is a byte read through a pointer that is advanced after its old value was loaded into
// register 8. MOVB puts the byte in the upper half of the register and SRL 8,8 moves it down. Load
// and increment are adjusted separately, so they may name different slots: @6(14) and @8(14)
// become @4(14) and @6(14). When the pointer is the stored slot, the default level still writes it
// relative to register 14, and -O2 uses *9. With the bare prefix, *14 and *9 are the same word and
// both save 8; with INCT, @2(14) saves 4 and *9 saves 8.
TEST(MemoryStores, StoreBytePostIncrement) {
    checkBothLevels({
        {"AI prefix, pointer in a slot",
         " MOV 14,8| AI 8,6| BL 15| MOV @12(14),8| INC @12(14)| MOVB *8,8| SRL 8,8| MOV *14+,9|"
         " MOV 8,*9",
         " MOV 14,9| AI 9,6| MOV @10(14),8| INC @10(14)| MOVB *8,8| SRL 8,8| MOV 8,*9", 9, 1, 4},
        {"pointer on the stack top",
         " MOV 14,8| BL 15| MOV @2(14),8| INC @2(14)| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV *14,8| INC *14| MOVB *8,8| SRL 8,8| MOV 8,*9",
         8,
         1,
         8,
         {" MOV 14,9| MOV *9,8| INC *9| MOVB *8,8| SRL 8,8| MOV 8,*9", 1, 8}},
        {"static pointer, byte store",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8| MOV *14+,9| MOVB *10,*9",
         " MOV 14,9| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8| MOVB *10,*9", 8, 1, 4},
        {"load and increment name different slots",
         " MOV 14,8| BL 15| MOV @6(14),8| INC @8(14)| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @4(14),8| INC @6(14)| MOVB *8,8| SRL 8,8| MOV 8,*9", 8, 1, 4},
        {"static load, increment of a slot",
         " MOV 14,8| BL 15| MOV @P,8| INC @8(14)| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @P,8| INC @6(14)| MOVB *8,8| SRL 8,8| MOV 8,*9", 8, 1, 4},
        {"the stored slot is never taken for the pointer",
         " MOV 14,8| INCT 8| BL 15| MOV @4(14),8| INC @4(14)| MOVB *8,8| SRL 8,8| MOV *14+,9|"
         " MOV 8,*9",
         " MOV 14,9| INCT 9| MOV @2(14),8| INC @2(14)| MOVB *8,8| SRL 8,8| MOV 8,*9",
         9,
         1,
         4,
         {" MOV 14,9| INCT 9| MOV *9,8| INC *9| MOVB *8,8| SRL 8,8| MOV 8,*9", 1, 8}},
        {"no shift",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         7,
         0,
         0,
         {" MOV 14,9| MOV @P,8| INC @P| MOVB *8,8| MOV 8,*9", 1, 4}},
        {"no load after the increment",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOV *14+,9| MOV 8,*9",
         6,
         0,
         0,
         {" MOV 14,9| MOV @P,8| INC @P| MOV 8,*9", 1, 4}},
        {"store of another form",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,@Q",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,@Q", 8, 0, 0},
        {"cut short after the shift", " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8",
         " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8", 6, 0, 0},
    });
}

// A complete prefix is MOV 14,8, then optionally INCT 8 or AI 8 with an immediate, then the push
// BL 15. Two of these rows carry a full constant store behind the faulty prefix, so only the
// second line can be the reason for copying them. AI 9,6 changes a different register, which means
// the pushed address would still be the plain stack pointer. The last row ends before the push,
// and the prefix must not count as complete there.
TEST(AddressPrefix, IncompletePrefixesAreCopied) {
    checkBothLevels({
        {"INCT without push", " MOV 14,8| INCT 8| CLR 8", " MOV 14,8| INCT 8| CLR 8", 3, 0, 0},
        {"INC 8 is no prefix", " MOV 14,8| INC 8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| INC 8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9", 6, 0, 0},
        {"AI on register 9 is no prefix", " MOV 14,8| AI 9,6| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| AI 9,6| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9", 6, 0, 0},
        {"AI prefix cut short", " MOV 14,8| AI 8,6", " MOV 14,8| AI 8,6", 2, 0, 0},
    });
}

// Two words are on the stack when the index is loaded: the slot address and the table address.
// Only the outer push is removed, because A *14+,8 still takes back the inner one, so the index
// displacement drops by 2 and not by 4. With the bare prefix, @4(14) is the stored slot itself;
// the default level writes @2(14) and -O2 writes *9 for 2 bytes more. With AI 8,6, @8(14) is only
// 4 above the old stack pointer and is not the slot. If the pushed constant is not added, the pop
// into register 9 takes the table address instead of the slot address, and both levels copy.
TEST(ComputedStores, StoreWordIndexed) {
    checkBothLevels({
        {"bare prefix, no load",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8| MOV 8,*9", 9, 1, 4},
        {"AI prefix with the word load: never the *9 form",
         " MOV 14,8| AI 8,6| BL 15| LI 8,TAB| BL 15| MOV @8(14),8| A 8,8| A *14+,8| MOV *8,8|"
         " MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,6| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOV *8,8| MOV 8,*9",
         11, 1, 4},
        {"index just above the pushed constant and address",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| BL 15| MOV @2(14),8| A 8,8| A *14+,8| MOV 8,*9",
         9,
         1,
         4,
         {" MOV 14,9| LI 8,TAB| BL 15| MOV *9,8| A 8,8| A *14+,8| MOV 8,*9", 1, 6}},
        {"static index",
         " MOV 14,8| INCT 8| BL 15| LI 8,TAB| BL 15| MOV @I,8| A 8,8| A *14+,8| MOV *14+,9|"
         " MOV 8,*9",
         " MOV 14,9| INCT 9| LI 8,TAB| BL 15| MOV @I,8| A 8,8| A *14+,8| MOV 8,*9", 10, 1, 4},
        {"byte store ends no pattern here",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOV *14+,9|"
         " MOVB *10,*9",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOV *14+,9|"
         " MOVB *10,*9",
         9,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8| MOVB *10,*9", 1, 4}},
        {"a byte load is not taken here",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOVB *8,8| SRL 8,8|"
         " MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| A *14+,8| MOVB *8,8| SRL 8,8|"
         " MOV *14+,9| MOV 8,*9",
         11,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8| MOVB *8,8| SRL 8,8| MOV 8,*9",
          1, 4}},
        {"index not doubled",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A *14+,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A *14+,8| MOV *14+,9| MOV 8,*9",
         8,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| BL 15| MOV @4(14),8| A *14+,8| MOV 8,*9", 1, 4}},
        {"pushed constant not added",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @6(14),8| A 8,8| MOV *14+,9| MOV 8,*9", 8, 0, 0},
        {"index not loaded from memory",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| CLR 8| A 8,8| A *14+,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| CLR 8| A 8,8| A *14+,8| MOV *14+,9| MOV 8,*9",
         9,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| BL 15| CLR 8| A 8,8| A *14+,8| MOV 8,*9", 1, 4}},
    });
}

// Here the index is added from memory in one instruction, with no doubling and no second push, so
// a single pushed word separates the old displacement from the new one: @6(14) becomes @4(14) and
// the odd @3(14) becomes @1(14). @2(14) turns into a register-indirect operand, which shortens the
// A by 2 bytes and gives 6 in total. The default level accepts either no load or MOVB followed by
// SRL 8,8. A byte load without its shift, or a word load, is left to -O2, which rewrites them for
// the usual 4 bytes.
TEST(ComputedStores, StoreByteIndexed) {
    checkBothLevels({
        {"bare prefix, no load", " MOV 14,8| BL 15| LI 8,TAB| A @6(14),8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| A @4(14),8| MOV 8,*9", 6, 1, 4},
        {"INCT prefix with the byte load",
         " MOV 14,8| INCT 8| BL 15| LI 8,TAB| A @X,8| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| LI 8,TAB| A @X,8| MOVB *8,8| SRL 8,8| MOV 8,*9", 9, 1, 4},
        {"index on the stack top",
         " MOV 14,8| BL 15| LI 8,TAB| A @2(14),8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| A *14,8| MOV 8,*9",
         6,
         1,
         6,
         {" MOV 14,9| LI 8,TAB| A *9,8| MOV 8,*9", 1, 6}},
        {"odd displacement three", " MOV 14,8| BL 15| LI 8,TAB| A @3(14),8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| A @1(14),8| MOV 8,*9", 6, 1, 4},
        {"byte load without its shift",
         " MOV 14,8| BL 15| LI 8,TAB| A @X,8| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| A @X,8| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         7,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| A @X,8| MOVB *8,8| MOV 8,*9", 1, 4}},
        {"a word load is not taken here",
         " MOV 14,8| BL 15| LI 8,TAB| A @X,8| MOV *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,TAB| A @X,8| MOV *8,8| MOV *14+,9| MOV 8,*9",
         7,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| A @X,8| MOV *8,8| MOV 8,*9", 1, 4}},
    });
}

// The two AI instructions must not be confused. The one in the prefix builds the slot address and
// moves to register 9 with it, while the one after LI 8 belongs to the value and keeps register 8:
// AI 8,6 becomes AI 9,6, but AI 8,4 stays. No value line in these rows refers to the stack, so
// nothing else is adjusted and the saving is just the push and the pop, 4 bytes, whichever load
// follows. The default level requires the word store at the end; the byte store is rewritten by
// -O2 only.
TEST(ComputedStores, StoreConstantOffset) {
    checkBothLevels({
        {"bare prefix, no load", " MOV 14,8| BL 15| LI 8,TAB| AI 8,4| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| AI 8,4| MOV 8,*9", 6, 1, 4},
        {"AI prefix, word load",
         " MOV 14,8| AI 8,6| BL 15| LI 8,TAB| AI 8,4| MOV *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,6| LI 8,TAB| AI 8,4| MOV *8,8| MOV 8,*9", 8, 1, 4},
        {"INCT prefix, byte load",
         " MOV 14,8| INCT 8| BL 15| LI 8,TAB| AI 8,4| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| LI 8,TAB| AI 8,4| MOVB *8,8| SRL 8,8| MOV 8,*9", 9, 1, 4},
        {"byte store",
         " MOV 14,8| BL 15| LI 8,TAB| AI 8,4| MOV *14+,9| MOVB *10,*9",
         " MOV 14,8| BL 15| LI 8,TAB| AI 8,4| MOV *14+,9| MOVB *10,*9",
         6,
         0,
         0,
         {" MOV 14,9| LI 8,TAB| AI 8,4| MOVB *10,*9", 1, 4}},
    });
}

// This is the shortest store pattern: with the bare prefix, five lines become three. LI 8 must
// have its comma directly after the register. LI 8+1,5 actually loads register 9, and in the
// rewritten form that would destroy the slot address before the store, so both levels decline it.
// CLR 8 would be an equally valid value line, but the default level looks for LI, and the same
// goes for a byte store or a byte load without its shift; -O2 takes all three. The last row stops
// at the pop, where the pattern is not yet complete.
TEST(ComputedStores, StoreConstant) {
    checkBothLevels({
        {"bare prefix", " MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,5| MOV 8,*9", 5, 1, 4},
        {"INCT prefix, word load",
         " MOV 14,8| INCT 8| BL 15| LI 8,T| MOV *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| LI 8,T| MOV *8,8| MOV 8,*9", 7, 1, 4},
        {"AI prefix, byte load",
         " MOV 14,8| AI 8,4| BL 15| LI 8,T| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,4| LI 8,T| MOVB *8,8| SRL 8,8| MOV 8,*9", 8, 1, 4},
        {"LI 8 without its comma", " MOV 14,8| BL 15| LI 8X| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8X| MOV *14+,9| MOV 8,*9", 5, 0, 0},
        {"LI whose register is an expression", " MOV 14,8| BL 15| LI 8+1,5| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8+1,5| MOV *14+,9| MOV 8,*9", 5, 0, 0},
        {"byte load without its shift",
         " MOV 14,8| BL 15| LI 8,T| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| LI 8,T| MOVB *8,8| MOV *14+,9| MOV 8,*9",
         6,
         0,
         0,
         {" MOV 14,9| LI 8,T| MOVB *8,8| MOV 8,*9", 1, 4}},
        {"byte store",
         " MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOVB *10,*9",
         " MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOVB *10,*9",
         5,
         0,
         0,
         {" MOV 14,9| LI 8,5| MOVB *10,*9", 1, 4}},
        {"CLR 8 starts no store",
         " MOV 14,8| BL 15| CLR 8| MOV *14+,9| MOV 8,*9",
         " MOV 14,8| BL 15| CLR 8| MOV *14+,9| MOV 8,*9",
         5,
         0,
         0,
         {" MOV 14,9| CLR 8| MOV 8,*9", 1, 4}},
        {"cut short at the store", " MOV 14,8| BL 15| LI 8,5| MOV *14+,9",
         " MOV 14,8| BL 15| LI 8,5| MOV *14+,9", 4, 0, 0},
    });
}

// Inputs outside the compiler's form whose rewrite would change what the program computes: each
// is copied unchanged. After a store rewrite register 9 holds the slot address from the start
// and the stack pointer is 2 bytes higher during the value lines; after a fold the register-8
// value that was dropped or changed must not be read.
TEST(Soundness, DeclinesWhereTheRewriteWouldChangeTheMeaning) {
    // The leading separator lets this tail be appended to any value lines. It supplies the pop and
    // the word store, so that the rows using it fail because of the operand or register named in
    // their title and not because the pattern is incomplete.
    const std::string store = "| MOV *14+,9| MOV 8,*9";
    // Completes a post-increment store: the byte load, its shift, then the common pop and store.
    // Rows using it end at the INC, which leaves the pointer load and the increment as the only
    // lines that vary.
    const std::string postIncrement = "| MOVB *8,8| SRL 8,8" + store;
    // Stops right after the @ so that a row can add its own index operand. Two words have been
    // pushed by then: @0(14) would be the table address and @2(14) the slot address. Addresses
    // wrap at 65536, so 65538 is displacement 2 again and reads the pushed address, a word that
    // the rewritten code does not put on the stack.
    const std::string indexed = " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @";
    // Only a title and an input are listed, since the expected output is the input itself. The
    // first rows clash with register 9 holding the slot address, or with register 11, which BL
    // sets and which changes once the push is gone. The next ones have a stack displacement that
    // reaches the pushed word, as 4-4 does, or that is not in a form whose adjustment is certain.
    // The last ones still use register 8 after a fold: in MOV 8,@2(8) the original writes to
    // address 2, because the register was just cleared, while CLR @2(8) would use its earlier
    // value.
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"value loaded into register 9", " MOV 14,8| INCT 8| BL 15| MOV @X,9| AI 8,1" + store},
        {"value read through register 9", " MOV 14,8| INCT 8| BL 15| MOV @2(9),8| AI 8,1" + store},
        {"second operand through register 9",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| A @Y(9),8" + store},
        {"increment through register 9", " MOV 14,8| BL 15| MOV @P,8| INC @P(9)" + postIncrement},
        {"value read through the return address the push leaves",
         " MOV 14,8| BL 15| MOV @0(11),8| AI 8,0" + store},
        {"register 9 read through register 10",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| A @1(10),8" + store},
        {"symbolic stack displacement", " MOV 14,8| BL 15| MOV @OFS(14),8| AI 8,1" + store},
        {"stack displacement as a sum", " MOV 14,8| BL 15| MOV @2+4(14),8| AI 8,1" + store},
        {"negative stack displacement", " MOV 14,8| BL 15| MOV @-2(14),8| AI 8,1" + store},
        {"the pushed address itself", " MOV 14,8| BL 15| MOV @0(14),8| AI 8,1" + store},
        {"the pushed address, odd", " MOV 14,8| BL 15| MOV @1(14),8| AI 8,1" + store},
        {"a difference that names the push", " MOV 14,8| BL 15| MOV @X,8| S @4-4(14),8" + store},
        {"byte index in the push", " MOV 14,8| BL 15| LI 8,TAB| A @1(14),8" + store},
        {"word index in the pushed address", indexed + "2(14),8| A 8,8| A *14+,8" + store},
        {"word index that wraps to the push", indexed + "65538(14),8| A 8,8| A *14+,8" + store},
        {"increment that wraps to the push",
         " MOV 14,8| BL 15| MOV @P,8| INC @65537(14)" + postIncrement},
        {"stack displacement beyond 32767", " MOV 14,8| BL 15| MOV @32770(14),8| AI 8,1" + store},
        {"base register with a leading zero", " MOV 14,8| BL 15| MOV @6(014),8| AI 8,1" + store},
        {"base register by name", " MOV 14,8| BL 15| MOV @6(SP),8| AI 8,1" + store},
        {"base without its parenthesis", " MOV 14,8| BL 15| MOV @6(14,8| AI 8,1" + store},
        {"operand followed by more", " MOV 14,8| BL 15| MOV @6(14)+,8| AI 8,1" + store},
        {"reload into register 9", " INC @N| MOV @N,9|*| LI 8,1"},
        {"load of register 5 after a dropped reload", " INC @N| MOV @N,8|*| MOV @M,5"},
        {"load of register 5 after a folded clear", " S 8,8| MOV 8,@N|*| MOV @M,5"},
        {"load of register 5 after a folded copy", " MOV @P,8| MOV 8,9| MOV @Q,5| MOV 8,*9"},
        {"load through a dropped reload", " INC @N| MOV @N,8|*| MOV @T(8),8"},
        {"load through register 10 after a dropped reload", " INC @N| MOV @N,8|*| MOV @-1(10),8"},
        {"load through a folded copy", " MOV @P,8| MOV 8,9| MOV @T(8),8| MOV 8,*9"},
        {"clear through the cleared register", " S 8,8| MOV 8,@2(8)|*| LI 8,1"},
        {"clear through a base by name", " S 8,8| MOV 8,@2(R8)|*| LI 8,1"},
        {"copy whose ,8 is in a comment", " MOV @P,8 x,8| MOV 8,9| S 8,8| MOV 8,*9"},
        {"copy with a comment after ,8", " MOV @P,8 x| MOV 8,9| S 8,8| MOV 8,*9"},
        {"label with an instruction after a folded clear", " S 8,8| MOV 8,@Y|C$1 SOC 8,@W| LI 8,1"},
        {"label with an instruction after a dropped reload",
         " INC @N| MOV @N,8|C$1 SOC 8,@W| LI 8,1"},
        {"label with a tab and an instruction", " INC @N| MOV @N,8|C$1\tA 8,3| LI 8,1"},
    };
    // Starts with the rows generated from the table, and the two rows whose -O2 result differs are
    // added afterwards, so that one call checks them all.
    std::vector<RuleCase> cases;
    // Turns the pairs into full rows. The titles are string literals, so the pointers copied into
    // the rows stay valid.
    for (const auto& [name, input] : inputs) {
        // The line total is taken from the same splitting on the separator that the tables use, so
        // a new entry needs no hand count. The cast is needed because the row's field is signed,
        // and a braced initializer does not allow a size to be narrowed to it implicitly.
        long long lines = static_cast<long long>(splitLines(input).size());
        // The input appears twice, as input and as expected output, with no rules and no bytes.
        // The -O2 column keeps its empty default, so that level is held to the same unchanged
        // copy.
        cases.push_back({name, input, input, lines, 0, 0});
    }
    // A read through the slot address in register 8 that -O2 proves: it stays at or above the
    // stack pointer before the push, so register 9 reads the same word.
    cases.push_back({"first value line through the slot address in register 8",
                     " MOV 14,8| AI 8,28| BL 15| MOV @4(8),8| AI 8,5" + store,
                     " MOV 14,8| AI 8,28| BL 15| MOV @4(8),8| AI 8,5" + store,
                     7,
                     0,
                     0,
                     {" MOV 14,9| AI 9,28| MOV @4(9),8| AI 8,5| MOV 8,*9", 1, 4}});
    // After the push, register 8 still holds the slot address, and with the bare prefix @0(8) is
    // the slot itself, at the old stack pointer and therefore above the pushed word. Register 9
    // holds the same address in the output, so @0(9) reads the same pointer. The displacement is
    // kept and not shortened to *9, which leaves the saving at the 4 bytes of push and pop. The
    // default level copies all eight lines.
    cases.push_back({"pointer read through the slot address in register 8",
                     " MOV 14,8| BL 15| MOV @0(8),8| INC @P" + postIncrement,
                     " MOV 14,8| BL 15| MOV @0(8),8| INC @P" + postIncrement,
                     8,
                     0,
                     0,
                     {" MOV 14,9| MOV @0(9),8| INC @P| MOVB *8,8| SRL 8,8| MOV 8,*9", 1, 4}});
    // Run at both levels so that the wider matching of -O2 is held to the same refusals; only the
    // two rows added last allow it a rewrite.
    checkBothLevels(cases);
}

// Inputs just outside the compiler's form that once made the tool crash or change what a program
// computes, each with the class it stands for: at both levels they are copied, or rewritten only
// as far as the rewrite keeps their meaning.
TEST(Soundness, NeverWrongJustOutsideTheForm) {
    // 78 characters: a load whose comment runs on towards the end of the line.
    const std::string load =
        " MOV @X,8 * a comment that runs on to column seventy-nine of this line........";
    // Pop and word store, as in the test above. Several rows append LI 9,0 behind it, which
    // overwrites register 9 and so shows that the address is not needed after the store. That
    // permits -O2 to do without register 9 altogether. With AI 8,4 the slot is @4(14) and @-2(8)
    // is @2(14), so six instructions of 16 bytes become two of 8. The refusals that also carry LI
    // 9,0 therefore hold even where this further step is open.
    const std::string store = "| MOV *14+,9| MOV 8,*9";
    checkBothLevels({
        // A combined move longer than a line: once built past the end of its buffer.
        {"a combined move of 105 characters", load + "| MOV 8,@VERYLONGSYMBOLNAME+1234(13)| LI 8,0",
         load + "| MOV 8,@VERYLONGSYMBOLNAME+1234(13)| LI 8,0", 3, 0, 0},
        {"a combined move of 97 characters", load + "| MOV 8,@SYMBOLNAMEOF20CHAR| LI 8,0",
         load + "| MOV 8,@SYMBOLNAMEOF20CHAR| LI 8,0", 3, 0, 0},
        {"a combined move of 81 characters", load + "| MOV 8,@Y+1| LI 8,0",
         load + "| MOV 8,@Y+1| LI 8,0", 3, 0, 0},
        {"a combined move of 80 characters",
         load + "| MOV 8,@Y1| LI 8,0",
         load + "| MOV 8,@Y1| LI 8,0",
         3,
         0,
         0,
         {" MOV @X,@Y1 * a comment that runs on to column seventy-nine of this line........|"
          " LI 8,0",
          1, 2}},
        // A quote starts a character constant: @' '(14) is @32(14), @' '-33(10) is register 8.
        {"a quoted stack displacement among the value lines",
         " MOV 14,8| BL 15| CLR 8| INC @' '(14)" + store,
         " MOV 14,8| BL 15| CLR 8| INC @' '(14)" + store, 6, 0, 0},
        {"a quoted displacement read through register 10",
         " MOV @X,8| MOV 8,@Y| A @Z,@' '-33(10)| STST 7| MOV 7,@V| LI 8,0",
         " MOV @X,8| MOV 8,@Y| A @Z,@' '-33(10)| STST 7| MOV 7,@V| LI 8,0", 6, 0, 0},
        {"a quoted stack displacement in the default's post-increment store",
         " MOV 14,8| BL 15| MOV @P,8| INC @' '(14)| MOVB *8,8| SRL 8,8" + store,
         " MOV 14,8| BL 15| MOV @P,8| INC @' '(14)| MOVB *8,8| SRL 8,8" + store, 8, 0, 0},
        {"a quoted source of a folded copy", " MOV @' ',8| MOV 8,9| LI 8,3| MOV 8,*9",
         " MOV @' ',8| MOV 8,9| LI 8,3| MOV 8,*9", 4, 0, 0},
        // A read through the slot address below the stack pointer before the push reads the
        // pushed word or a temporary, which the output no longer puts there.
        {"the pushed word read through the slot address", " MOV 14,8| BL 15| MOV @-2(8),8" + store,
         " MOV 14,8| BL 15| MOV @-2(8),8" + store, 5, 0, 0},
        {"the pushed word as a difference, register 9 dead after",
         " MOV 14,8| BL 15| MOV @0-2(8),8" + store + "| LI 9,0",
         " MOV 14,8| BL 15| MOV @0-2(8),8" + store + "| LI 9,0", 6, 0, 0},
        {"a temporary read through the slot address",
         " MOV 14,8| BL 15| DECT 14| MOV @X,*14| MOV @-4(8),8| A *14+,8" + store,
         " MOV 14,8| BL 15| DECT 14| MOV @X,*14| MOV @-4(8),8| A *14+,8" + store, 8, 0, 0},
        {"an odd byte of the pushed word", " MOV 14,8| INCT 8| BL 15| MOVB @-3(8),8" + store,
         " MOV 14,8| INCT 8| BL 15| MOVB @-3(8),8" + store, 6, 0, 0},
        {"a slot read with the slot's offset unknown",
         " MOV 14,8| AI 8,OFS| BL 15| MOV *8,8" + store,
         " MOV 14,8| AI 8,OFS| BL 15| MOV *8,8" + store, 6, 0, 0},
        {"a negative displacement that stays above the push",
         " MOV 14,8| AI 8,4| BL 15| MOV @-2(8),8" + store + "| LI 9,0",
         " MOV 14,8| AI 8,4| BL 15| MOV @-2(8),8" + store + "| LI 9,0",
         7,
         0,
         0,
         {" MOV @2(14),8| MOV 8,@4(14)| LI 9,0", 1, 8}},
        // "$" is the address of the line that holds it: text moved to another line changes.
        {"the line's own address as the slot's offset",
         "C$1| MOV 14,8| AI 8,$-C$1| BL 15| LI 8,5" + store + "| LI 9,0",
         "C$1| MOV 14,9| AI 9,$-C$1| LI 8,5| MOV 8,*9| LI 9,0", 8, 1, 4},
        {"the line's own address as a combined store's target", " MOV @X,8| MOV 8,@$+4| LI 8,0",
         " MOV @X,8| MOV 8,@$+4| LI 8,0", 3, 0, 0},
        {"the line's own address as a value", " MOV 14,8| BL 15| LI 8,$" + store + "| LI 9,0",
         " MOV 14,9| LI 8,$| MOV 8,*9| LI 9,0", 6, 1, 4},
        // A register written as an expression: AI 8+1 adds to register 9, LI 8+1 loads it.
        {"an AI prefix whose register is an expression",
         " MOV 14,8| AI 8+1,4| BL 15| LI 8,5" + store, " MOV 14,8| AI 8+1,4| BL 15| LI 8,5" + store,
         6, 0, 0},
        {"a constant store whose register is an expression", " MOV 14,8| BL 15| LI 8+1,5" + store,
         " MOV 14,8| BL 15| LI 8+1,5" + store, 5, 0, 0},
    });
}

// The compiler's own form next to each declined input still applies, and an AI immediate that
// is not a plain number still lets the store be rewritten, only never with the "*9" form.
TEST(Soundness, TheCompilersFormStillApplies) {
    // Several displacements are chosen so that a misread immediate would show in the output. For
    // AI 8,2+4 the slot is at 6, and @26(14) must become @24(14); taking the digits together as 24
    // would wrongly give *9. In the same way >10 is 16 and not 10, and 6 x2 is 6 and not 62. A
    // plain difference is evaluated: 10-4 is 6, so @8(14) is the slot and becomes *9. Operands
    // through register 8 are allowed once an earlier value line has replaced the slot address in
    // it, and they keep their text because only stack displacements shift.
    checkBothLevels({
        {"comment after ,8", " MOV 14,8| INCT 8| BL 15| MOV @X,8 x| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| MOV @X,8 x| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"second value line through register 8",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| A @Y(8),8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| INCT 9| MOV @X,8| A @Y(8),8| MOV 8,*9", 7, 1, 4},
        {"increment through register 8",
         " MOV 14,8| BL 15| MOV @P,8| INC @0(8)| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @P,8| INC @0(8)| MOVB *8,8| SRL 8,8| MOV 8,*9", 8, 1, 4},
        {"stack displacement as a difference",
         " MOV 14,8| BL 15| MOV @8-2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @4(14),8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"odd displacement above the push",
         " MOV 14,8| BL 15| MOV @3(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @1(14),8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"largest stack displacement",
         " MOV 14,8| BL 15| MOV @32767(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| MOV @32765(14),8| AI 8,1| MOV 8,*9", 6, 1, 4},
        {"AI immediate as a difference reaches *9",
         " MOV 14,8| AI 8,10-4| BL 15| MOV @8(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,10-4| MOV *9,8| AI 8,1| MOV 8,*9", 7, 1, 6},
        {"AI immediate by name",
         " MOV 14,8| AI 8,OFS| BL 15| MOV @2(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,OFS| MOV *14,8| AI 8,1| MOV 8,*9", 7, 1, 6},
        {"AI immediate as a sum",
         " MOV 14,8| AI 8,2+4| BL 15| MOV @26(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,2+4| MOV @24(14),8| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"AI immediate in hexadecimal",
         " MOV 14,8| AI 8,>10| BL 15| MOV @12(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,>10| MOV @10(14),8| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"AI immediate with a comment",
         " MOV 14,8| AI 8,6 x2| BL 15| MOV @64(14),8| AI 8,1| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| AI 9,6 x2| MOV @62(14),8| AI 8,1| MOV 8,*9", 7, 1, 4},
        {"word index through register 8",
         " MOV 14,8| BL 15| LI 8,TAB| BL 15| MOV @2(8),8| A 8,8| A *14+,8| MOV *14+,9| MOV 8,*9",
         " MOV 14,9| LI 8,TAB| BL 15| MOV @2(8),8| A 8,8| A *14+,8| MOV 8,*9", 9, 1, 4},
        {"load through register 9 after a dropped reload", " INC @N| MOV @N,8|*| MOV @T(9),8",
         " INC @N|*| MOV @T(9),8", 4, 1, 4},
        {"dropped reload with a comment", " INC @N| MOV @N,8 again|*| LI 8,1", " INC @N|*| LI 8,1",
         4, 1, 4},
        {"clear through register 9", " S 8,8| MOV 8,@2(9)|*| LI 8,1", " CLR @2(9)|*| LI 8,1", 4, 1,
         2},
        {"label with trailing blanks", " S 8,8| MOV 8,@Y|C$1  | LI 8,1", " CLR @Y|C$1  | LI 8,1", 4,
         1, 2},
        {"copy through a stack slot", " MOV @4(14),8| MOV 8,9| S 8,8| MOV 8,*9",
         " MOV @4(14),9| S 8,8| MOV 8,*9", 4, 1, 2},
    });
}

} // namespace
