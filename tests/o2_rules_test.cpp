// The rewrites of -O2 end to end, as tables of rows (see rule_cases.h): the store of any
// straight-line value, the direct store and the combined move where the lines that follow prove
// a register dead, the folds with any lines between, and every way each of them declines.
#include "rule_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The option list that checkO2 passes on. The one table that builds its own list is the last one
// of StoreOfACall, which adds -fcalling-convention.
const std::vector<std::string> O2 = {"-O2"};

// A row holds a name, the input, the expected output and three numbers, with "|" between lines.
// The numbers work out as input lines, rewrites made and bytes saved: " MOV @A,8| MOV 8,@B| LI
// 8,1" has 3, 1 and 2, since two moves of 4 bytes become one of 6. When a row changes, recount all
// three, because one rewrite often opens the way for another.
void checkO2(const std::vector<RuleCase>& cases) {
    checkCases(cases, O2);
}

// Input rows that -O2 must copy unchanged.
void checkDeclined(const std::vector<std::pair<const char*, std::string>>& inputs) {
    std::vector<RuleCase> cases;
    for (const auto& [name, input] : inputs) {
        // Counted from the input rather than written by hand, so a declined row can be edited
        // without keeping a number in step.
        long long lines = static_cast<long long>(splitLines(input).size());
        // The input is also the expected output, with 0 rewrites and 0 bytes saved. A row must
        // therefore keep clear of the other -O2 rules too, not just of the one its name is about.
        cases.push_back({name, input, input, lines, 0, 0});
    }
    checkO2(cases);
}

// The separator belongs to `line`, at its front or its end, so the caller decides whether the
// joined text begins or ends with one. A count of 0 gives an empty string.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// Each store is followed by B *11, which ends every proof: the address is built in register 9.
TEST(StoreComputedValue, DropsThePushAndThePopAroundAnyValue) {
    // With the push gone, the stack pointer is 2 higher while the value is computed, so
    // displacements that reach above the dropped word shrink by 2. In the second row the slot is
    // at offset 6, @8(14) becomes 6, and as that is the slot itself it is read as *9. An inner
    // push adds 2 more: @12(14) becomes @10(14), while @0(14) names the inner temporary and stays.
    // Dropping BL 15 and the pop saves 4 bytes, dropping DECT 14, MOV 8,*14 and the pop saves 6.
    // BL 15 overwrites register 11, so a value may read that register only after an inline push.
    checkO2({
        {"a static", " MOV 14,8| INCT 8| BL 15| MOV @B,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| MOV @B,8| MOV 8,*9| B *11", 7, 1, 4},
        {"the slot itself, shifted and negated",
         " MOV 14,8| AI 8,6| BL 15| MOV @8(14),8| SLA 8,2| NEG 8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,6| MOV *9,8| SLA 8,2| NEG 8| MOV 8,*9| B *11", 9, 1, 6},
        {"a read through the slot address",
         " MOV 14,8| INCT 8| BL 15| MOV *8,8| INC 8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| MOV *9,8| INC 8| MOV 8,*9| B *11", 8, 1, 4},
        {"an inline push",
         " MOV 14,8| AI 8,4| DECT 14| MOV 8,*14| MOV @A,8| A @6(14),8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,4| MOV @A,8| A *9,8| MOV 8,*9| B *11", 9, 1, 8},
        {"an inline push lets register 11 be read",
         " MOV 14,8| INCT 8| DECT 14| MOV 8,*14| MOV 11,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| MOV 11,8| MOV 8,*9| B *11", 8, 1, 6},
        {"a sum of three statics",
         " MOV 14,8| BL 15| MOV @A,8| A @B,8| S @C,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| MOV @A,8| A @B,8| S @C,8| MOV 8,*9| B *11", 8, 1, 4},
        {"a temporary pushed and popped inside",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| BL 15| MOV @Y,8| S *14+,8| NEG 8| MOV *14+,9| "
         "MOV 8,*9| B *11",
         // and then the operand pushed inside read where it is popped
         " MOV 14,9| INCT 9| MOV @Y,8| S @X,8| NEG 8| MOV 8,*9| B *11", 11, 2, 8},
        {"a temporary pushed inline, its top read",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| DECT 14| MOV 8,*14| MOV @Y,8| A *14,8| INCT 14| "
         "MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| MOV @X,8| DECT 14| MOV 8,*14| MOV @Y,8| A *14,8| INCT 14| "
         "MOV 8,*9| B *11",
         12, 1, 4},
        {"an inner temporary keeps its displacement, the locals above it move",
         " MOV 14,8| AI 8,6| BL 15| LI 8,TAB| BL 15| MOV @12(14),8| A @0(14),8| A *14+,8| "
         "MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,6| LI 8,TAB| BL 15| MOV @10(14),8| A @0(14),8| A *14+,8| MOV 8,*9| "
         "B *11",
         11, 1, 4},
        {"the slot read at an inner depth, then the table indexed",
         " MOV 14,8| AI 8,6| BL 15| LI 8,TAB| BL 15| MOV @10(14),8| A 8,8| A *14+,8| MOV *8,8| "
         "MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,6| MOV *9,8| A 8,8| MOV @TAB(8),8| MOV 8,*9| B *11", 12, 3, 12},
        {"a byte store", " MOV 14,8| BL 15| MOV @X,8| SWPB 8| MOV *14+,9| MOVB *10,*9| B *11",
         " MOV 14,9| MOV @X,8| SWPB 8| MOVB *10,*9| B *11", 7, 1, 4},
        {"comments among the value lines are kept",
         " MOV 14,8| INCT 8| BL 15|* load| MOV @B,8|* add| A @C,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9|* load| MOV @B,8|* add| A @C,8| MOV 8,*9| B *11", 10, 1, 4},
        {"a register cleared by subtracting it from itself",
         " MOV 14,8| INCT 8| BL 15| S 8,8| S @C,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| S 8,8| S @C,8| MOV 8,*9| B *11", 8, 1, 4},
    });
}

// What the default rules rewrite, -O2 rewrites to the same lines when the address stays in
// register 9, and rewrites those lines further where it can.
TEST(StoreComputedValue, GivesTheDefaultsLinesForItsPatterns) {
    // In the memory row the slot is at offset 4. @4(14) becomes @2(14), and @6(14) becomes offset
    // 4, which is the slot, so it turns into *9 and saves 2 bytes beyond the usual 4. In the
    // indexed row both pushes go, so @12(14) drops by 4 to @8(14).
    checkO2({
        {"immediate operation",
         " MOV 14,8| INCT 8| BL 15| MOV @X,8| AI 8,3| MOV *14+,9| "
         "MOV 8,*9| B *11",
         " MOV 14,9| INCT 9| MOV @X,8| AI 8,3| MOV 8,*9| B *11", 8, 1, 4},
        {"memory operation",
         " MOV 14,8| AI 8,4| BL 15| MOV @4(14),8| SOC @6(14),8| "
         "MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,4| MOV @2(14),8| SOC *9,8| MOV 8,*9| B *11", 8, 1, 6},
        {"word indexed, then the table indexed without its push",
         " MOV 14,8| AI 8,6| BL 15| LI 8,TAB| BL 15| MOV @12(14),8| A 8,8| "
         "A *14+,8| MOV *8,8| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| AI 9,6| MOV @8(14),8| A 8,8| MOV @TAB(8),8| MOV 8,*9| B *11", 12, 3, 10},
        {"constant", " MOV 14,8| BL 15| LI 8,10| MOV *14+,9| MOV 8,*9| B *11",
         " MOV 14,9| LI 8,10| MOV 8,*9| B *11", 6, 1, 4},
    });
}

// Each row puts one obstacle between a push and a store that would otherwise be rewritten, so a
// row that starts to change points at the condition that was loosened.
TEST(StoreComputedValue, DeclinesWhatItCannotProve) {
    // Ends in a separator because the value lines follow directly. The row without a value cuts
    // that last character off, since `store` brings its own.
    const std::string prefix = " MOV 14,8| INCT 8| BL 15|";
    // B *11 keeps the direct store out of play, so these rows test the value lines alone.
    const std::string store = "| MOV *14+,9| MOV 8,*9| B *11";
    // Register 8 holds the slot address when the value begins, so a value that reads or pushes it
    // first, or loads just its high byte with MOVB, would differ once the address is built in
    // register 9. Reads of the dropped word fail at any depth: after one more push it is @2(14),
    // not @0(14). @1(10) counts as a read of register 9, and a copy of register 14 would come out
    // 2 higher. Names such as N, OFS or R8 hide the number the proof needs.
    checkDeclined({
        {"a call among the value lines", prefix + " MOV @X,8| BL @F" + store},
        {"a jump among the value lines", prefix + " MOV @X,8| JEQ C$4" + store},
        {"register 8 read before it is written", prefix + " MOV 8,7| MOV @X,8" + store},
        {"register 8 pushed before it is written", prefix + " BL 15| MOV *14+,8" + store},
        {"a byte loaded into register 8 keeps its low byte", prefix + " MOVB @X,8" + store},
        {"no value at all", prefix.substr(0, prefix.size() - 1) + store},
        {"the dropped push read at depth 0", prefix + " MOV @0(14),8" + store},
        {"the dropped push read as the stack top", prefix + " MOV *14,8" + store},
        {"the dropped push read at depth 2",
         prefix + " MOV @X,8| BL 15| MOV @2(14),8| A *14,8| INCT 14" + store},
        {"a pop of the dropped push", prefix + " MOV @X,8| A *14+,8" + store},
        {"a value loaded into register 9", prefix + " MOV @X,9| MOV @Y,8" + store},
        {"register 9 read through register 10", prefix + " MOV @X,8| A @1(10),8" + store},
        {"register 11 after a BL 15 push", prefix + " MOV @X,8| A 11,8" + store},
        {"the stack pointer as a value", prefix + " MOV 14,7| MOV @X,8" + store},
        {"the stack pointer moved by a name", prefix + " MOV @X,8| AI 14,N" + store},
        {"a label among the value lines", prefix + " MOV @X,8|C$1| AI 8,3" + store},
        {"a label with an instruction", prefix + "C$1 MOV @X,8| AI 8,3" + store},
        {"a word allocated and read before it is written",
         prefix + " DECT 14| MOV *14,8| INCT 14" + store},
        {"an unbalanced AI 14,-4", prefix + " MOV @X,8| AI 14,-4" + store},
        {"the status read", prefix + " MOV @X,8| STST 7" + store},
        {"a register by name", prefix + " MOV @X,R8" + store},
        {"a directive", prefix + " MOV @X,8| DATA 3" + store},
        {"a symbolic stack displacement", prefix + " MOV @OFS(14),8| AI 8,3" + store},
        {"a pop into register 9 inside", prefix + " MOV @X,8| BL 15| MOV *14+,9" + store},
    });
}

// Register 9 is dead after the store when the lines that follow set it again before reading it:
// the store names the slot itself.
TEST(DirectStore, WritesTheSlotWhenRegister9IsSetAgain) {
    // Has no B *11 at its end, unlike the stores above: each row supplies its own following lines,
    // and those decide whether register 9 is dead.
    const std::string store = "| MOV *14+,9| MOV 8,*9";
    // Naming the slot costs 4 bytes for each use, except at offset 0, where *14 costs 2; an
    // address in register 9 costs its setup once and 2 bytes for each use. With the slot at offset
    // 2 read twice and stored once, the direct form takes 12 bytes and the form through register 9
    // takes 10, so that row keeps register 9. In the first row the second store's pop sets
    // register 9 again, which frees the first store to go direct, while the second meets B *11 and
    // does not.
    checkO2({
        {"two stores, the second before a return",
         " MOV 14,8| AI 8,12| BL 15| LI 8,10" + store + "|* next| MOV 14,8| BL 15| LI 8,3" + store +
             "| B *11",
         " LI 8,10| MOV 8,@12(14)|* next| MOV 14,9| LI 8,3| MOV 8,*9| B *11", 13, 2, 12},
        {"a store, its load combined, and a copy to register 9",
         " MOV 14,8| INCT 8| BL 15| MOV @B,8" + store +
             "| MOV @P,8| MOV 8,9| LI 8,3| MOV 8,*9| B *11",
         " MOV @B,@2(14)| MOV @P,9| LI 8,3| MOV 8,*9| B *11", 11, 2, 10},
        {"offset 0 becomes the stack top",
         " MOV 14,8| BL 15| MOV @X,8| AI 8,2" + store + "| MOV @P,9",
         " MOV @X,8| INCT 8| MOV 8,*14| MOV @P,9", 7, 2, 8},
        {"a byte store", " MOV 14,8| AI 8,5| BL 15| MOV @C,8| MOV *14+,9| MOVB *10,*9| MOV @P,9",
         " MOV @C,8| MOVB *10,@5(14)| MOV @P,9", 7, 1, 8},
        {"the AI immediate as written",
         " MOV 14,8| AI 8,FRAME| BL 15| LI 8,1" + store + "| MOV @P,9",
         " LI 8,1| MOV 8,@FRAME(14)| MOV @P,9", 7, 1, 8},
        {"a read through the slot address names the slot",
         " MOV 14,8| AI 8,4| BL 15| MOV *8,8| INC 8" + store + "| MOV @P,9",
         " MOV @4(14),8| INC 8| MOV 8,@4(14)| MOV @P,9", 8, 1, 6},
        {"the address in register 9 when that is smaller",
         " MOV 14,8| INCT 8| BL 15| MOV @4(14),8| A @4(14),8" + store + "| MOV @P,9",
         " MOV 14,9| INCT 9| MOV *9,8| A *9,8| MOV 8,*9| MOV @P,9", 8, 1, 8},
        {"comments and labels are passed over",
         " MOV 14,8| BL 15| LI 8,1" + store + "|* x|C$5| INC @Z| MOV @P,9",
         " LI 8,1| MOV 8,*14|* x|C$5| INC @Z| MOV @P,9", 9, 1, 6},
        {"set by a pop into register 9", " MOV 14,8| BL 15| LI 8,1" + store + "| MOV *14+,9",
         " LI 8,1| MOV 8,*14| MOV *14+,9", 6, 1, 6},
        {"a chain: each store proved by the next one's pop",
         " MOV 14,8| BL 15| LI 8,1" + store + "| MOV 14,8| INCT 8| BL 15| LI 8,2" + store +
             "| MOV 14,8| BL 15| LI 8,3" + store + "| B *11",
         " LI 8,1| MOV 8,*14| LI 8,2| MOV 8,@2(14)| MOV 14,9| LI 8,3| MOV 8,*9| B *11", 17, 3, 16},
        {"the last value line and the store combined, address in register 9",
         " MOV 14,8| INCT 8| BL 15| MOV @B,8" + store + "| LI 8,1| B *11",
         " MOV 14,9| INCT 9| MOV @B,*9| LI 8,1| B *11", 8, 1, 6},
        {"the setter 32 lines on",
         " MOV 14,8| BL 15| LI 8,1" + store + repeated("|*", 31) + "| MOV @P,9",
         " LI 8,1| MOV 8,*14" + repeated("|*", 31) + "| MOV @P,9", 37, 1, 6},
    });
}

// A failed proof costs only the direct form: the push and the pop still go, so the rows expect 1
// rewrite and 4 bytes saved rather than none.
TEST(DirectStore, KeepsRegister9WhereTheProofFails) {
    // The slot is at offset 2, so a direct store would show up as MOV 8,@2(14). The trailing
    // separator lets a follower be appended as it is.
    const std::string store = " MOV 14,8| INCT 8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9|";
    // The same lines with the address built in register 9, which is what remains when the proof
    // fails.
    const std::string kept = " MOV 14,9| INCT 9| LI 8,5| MOV 8,*9|";
    std::vector<RuleCase> cases;
    // Some of these do write register 9 and still prove nothing: MOVB @Q,9 sets only its high
    // byte, MOV @X(9),9 reads it first, and R9 is a name rather than the number. A label on a line
    // of its own is passed over, but one that shares its line with the instruction ends the proof.
    for (const char* follower : {" A 9,8", " BL @F", " JMP C$3", " MOVB @Q,9", " MOV *10,7",
                                 " DATA 3", " MOV @X(9),9", "C$1 MOV @P,9", " MOV @P,R9"}) {
        // The follower doubles as the row's name, and it must come out unchanged after the
        // rewritten store.
        cases.push_back({follower, store + follower, kept + follower, 7, 1, 4});
    }
    // Cuts the final separator so that the store is the last of 6 lines and nothing is left to
    // prove register 9 dead.
    cases.push_back({"the end of the input", store.substr(0, store.size() - 1),
                     kept.substr(0, kept.size() - 1), 6, 1, 4});
    // 32 comment lines put the setter on the 33rd line after the store, one past the row above
    // that still succeeds with 31. Together they pin the reach of the proof at 32 lines.
    cases.push_back({"the setter 33 lines on", store + repeated("*|", 32) + " MOV @P,9",
                     kept + repeated("*|", 32) + " MOV @P,9", 39, 1, 4});
    // The window lets a turn see 64 lines: a pattern of 55 lines leaves the proof 9.
    std::string values = " LI 8,1|" + repeated(" INC 8|", 49);
    cases.push_back(
        {"the setter beyond the window's reach",
         store.substr(0, 25) + values + " MOV *14+,9| MOV 8,*9|" + repeated("*|", 9) + " MOV @P,9",
         " MOV 14,9| INCT 9|" + values + " MOV 8,*9|" + repeated("*|", 9) + " MOV @P,9", 65, 1, 4});
    cases.push_back(
        {"the setter at the window's reach",
         store.substr(0, 25) + values + " MOV *14+,9| MOV 8,*9|" + repeated("*|", 8) + " MOV @P,9",
         values + " MOV 8,@2(14)|" + repeated("*|", 8) + " MOV @P,9", 64, 1, 6});
    checkO2(cases);
}

// `line` with a comment of `length` dots after it.
std::string withComment(const std::string& line, std::size_t length) {
    // The result is `length` + 1 characters longer than `line`, because of the blank that parts
    // the dots from the operands. This is why the sums below subtract from 79 to reach 80.
    return line + " " + std::string(length, '.');
}

// A value line whose re-based operand or store target brings it to 80 characters is written
// directly; one character more, and the address is built in register 9, whose operands are no
// longer. The slot's offset is 1, 2 or 3 digits long.
TEST(DirectStore, WritesNoLineLongerThanALine) {
    std::vector<RuleCase> cases;
    // At 9 and 10, and again at 99 and 100, the operand grows by a digit, so a length check that
    // assumed a fixed width would fail on one side of the step.
    for (std::string offset : {"9", "10", "99", "100"}) {
        std::string slot = "@" + offset + "(14)";
        // The input reaches the slot as *8, which is shorter than the operand that replaces it.
        // The input lines therefore stay under 80 characters, and only the rewritten one comes up
        // to the limit.
        std::string prefix = " MOV 14,8| AI 8," + offset + "| BL 15|";
        std::string prefixFor9 = " MOV 14,9| AI 9," + offset + "|";
        // The comment's length that brings the slot read to 80 characters, and one more.
        std::size_t fits = 79 - std::string(" MOV " + slot + ",8").size();
        // INC 8 keeps the read and the store apart, so the read's own length is tested. LI 9,0
        // proves register 9 dead. Register 8 is not set again, so the three lines are not folded
        // into one increment in memory.
        std::string rest = "| INC 8| MOV *14+,9| MOV 8,*9| LI 9,0";
        // For offset 9, " MOV @9(14),8" has 13 characters, so 66 dots and the blank make 80.
        cases.push_back(
            {"a slot read at the line's length", prefix + withComment(" MOV *8,8", fits) + rest,
             withComment(" MOV " + slot + ",8", fits) + "| INC 8| MOV 8," + slot + "| LI 9,0", 8, 1,
             6});
        // One more dot would make the direct read 81 characters long, so the whole pattern falls
        // back to register 9 and saves 4 bytes instead of 6.
        cases.push_back(
            {"a slot read one beyond the line's length",
             prefix + withComment(" MOV *8,8", fits + 1) + rest,
             prefixFor9 + withComment(" MOV *9,8", fits + 1) + "| INC 8| MOV 8,*9| LI 9,0", 8, 1,
             4});
        // The same for the last value line that takes the store along.
        fits = 79 - std::string(" MOV @X," + slot).size();
        // Here register 8 must be proved dead as well, or the load and the store could not become
        // one move; LI 8,0 does that.
        rest = "| MOV *14+,9| MOV 8,*9| LI 9,0| LI 8,0";
        // The slot is now the destination, and the load's comment moves along with the merged
        // line. The pattern shrinks from 16 bytes to one move of 6.
        cases.push_back({"a merged store at the line's length",
                         prefix + withComment(" MOV @X,8", fits) + rest,
                         withComment(" MOV @X," + slot, fits) + "| LI 9,0| LI 8,0", 8, 1, 10});
        // The load and the store still merge, but into *9, which leaves room for the longer
        // comment. Building the address costs 6 bytes and the move 4, so 6 are saved.
        cases.push_back({"a merged store one beyond the line's length",
                         prefix + withComment(" MOV @X,8", fits + 1) + rest,
                         prefixFor9 + withComment(" MOV @X,*9", fits + 1) + "| LI 9,0| LI 8,0", 8,
                         1, 6});
    }
    checkO2(cases);
}

// The pointer is computed in register 9 where its push, BL 15 or DECT 14 / MOV 8,*14, is among
// lines 2 to 6 and every line before it may compute a pointer.
TEST(StoreThroughPointer, FindsThePushWithinSixLines) {
    // Begins with a separator, so each row ends with its push. B *11 gives no proof about register
    // 9, so the pointer stays in that register.
    const std::string store = "| MOV @V,8| MOV *14+,9| MOV 8,*9| B *11";
    // Register 8 becomes register 9 on the lines that compute the pointer, as in A 8,8 to A 9,9,
    // while lines such as INC @Q that do not name it are copied. Nothing is saved on the pointer
    // itself: the 4 or 6 bytes are those of the push and the pop.
    checkO2({
        {"the push on line 2", " MOV @P,8| BL 15" + store, " MOV @P,9| MOV @V,8| MOV 8,*9| B *11",
         6, 1, 4},
        {"the push on line 6", " MOV @P,8| A 8,8| AI 8,T| INC @Q| INC @R| BL 15" + store,
         " MOV @P,9| A 9,9| AI 9,T| INC @Q| INC @R| MOV @V,8| MOV 8,*9| B *11", 10, 1, 4},
        {"an inline push", " LI 8,T| A @I,8| DECT 14| MOV 8,*14| MOV @V,8| MOV *14+,9| MOVB *10,*9",
         " LI 9,T| A @I,9| MOV @V,8| MOVB *10,*9", 7, 1, 6},
    });
    checkDeclined({
        {"the push on line 7", " MOV @P,8| A 8,8| AI 8,T| INC @Q| INC @R| INC @S| BL 15" + store},
        {"a jump before the push", " MOV @P,8| JMP C$1| BL 15" + store},
        {"a call before the push", " MOV @P,8| BL @F| BL 15" + store},
        {"a branch before the push", " MOV @P,8| B *11| BL 15" + store},
        {"a label before the push", " MOV @P,8|C$1| BL 15" + store},
        {"a comment before the push", " MOV @P,8|* p| BL 15" + store},
        {"BL 15 with a comment", " MOV @P,8| BL 15 x" + store},
        {"DECT 14 without its MOV", " MOV @P,8| DECT 14" + store},
        {"register 9 read before the push", " MOV @P,8| A 9,8| BL 15" + store},
        {"the end of the lines before a push", " MOV @P,8| A 8,8"},
    });
}

// A call right after the push: without the calling convention it may read register 9 and
// every store declines; with it, the slot is written directly where register 9 is dead after.
TEST(StoreOfACall, RightAfterThePushOnlyWithTheCallingConvention) {
    // Left without a line after the store, since the rows below differ in just that line.
    const std::string slot = " MOV 14,8| INCT 8| BL 15| BL @F| MOV *14+,9| MOV 8,*9";
    const std::string inlinePush = " MOV 14,8| DECT 14| MOV 8,*14| BL @F x| MOV *14+,9| MOV 8,*9";
    const std::string pointer = " MOV @P,8| BL 15| BL @F| MOV *14+,9| MOV 8,*9| B *11";
    // Not a store through a pushed address but an operand added after the call, to check that the
    // fold of pushed operands also stops at a call.
    const std::string operand = " MOV @X,8| BL 15| BL @F| A *14+,8| MOV 8,@Y| B *11";
    // B *11 after the store would not matter here: the call itself is already enough to decline,
    // whichever kind of push comes before it.
    checkDeclined({
        {"a slot", slot + "| B *11"},
        {"a slot, the inline push", inlinePush + "| B *11"},
        {"a pointer", pointer},
        {"a pushed operand", operand},
    });
    // Only a store that needs no address across the call is rewritten. The slot is named after BL
    // @F returns, and B *11 now counts as proof that register 9 is dead. Reading *9 after the
    // store, or having a computed pointer, would need register 9 to last through the call, so
    // those rows stay unchanged. The operand row stays too, as @X would be read after the call
    // instead of before it.
    checkCases(
        {
            {"a slot", slot + "| B *11", " BL @F| MOV 8,@2(14)| B *11", 7, 1, 6},
            {"a slot, the inline push", inlinePush + "| B *11", " BL @F x| MOV 8,*14| B *11", 7, 1,
             8},
            {"a slot, register 9 read after", slot + "| MOV *9,@Y", slot + "| MOV *9,@Y", 7, 0, 0},
            {"a pointer", pointer, pointer, 6, 0, 0},
            {"a pushed operand", operand, operand, 6, 0, 0},
        },
        {"-O2", "-fcalling-convention"});
}

TEST(CombinedMove, MakesALoadAndItsStoreOneMove) {
    // The last line of each row sets register 8 again, which the proof needs because the merged
    // move no longer loads it. MOV *8,8 may still merge: its source uses register 8 as it was
    // before the load, and so does the combined move.
    checkO2({
        {"statics", " MOV @A,8| MOV 8,@B| LI 8,1", " MOV @A,@B| LI 8,1", 3, 1, 2},
        {"pointers", " MOV *3+,8| MOV 8,*4+| S 8,8", " MOV *3+,*4+| S 8,8", 3, 1, 2},
        {"through register 8 itself", " MOV *8,8| MOV 8,@6(14)| MOV @X,8",
         " MOV *8,@6(14)| MOV @X,8", 3, 1, 2},
        {"a comment after the load is kept", " MOV @A,8 x| MOV 8,@B| MOV @C,8",
         " MOV @A,@B x| MOV @C,8", 3, 1, 2},
    });
    // The destinations *8 and @-1(10) depend on the value just loaded into register 8, so a merged
    // move would use the old one. At the end of the input nothing shows that register 8 is dead,
    // and that counts as still read.
    checkDeclined({
        {"register 8 read after", " MOV @A,8| MOV 8,@B| MOV 8,@C| B *11"},
        {"a destination through register 8", " MOV @A,8| MOV 8,*8| LI 8,1"},
        {"a destination through register 10", " MOV @A,8| MOV 8,@-1(10)| LI 8,1"},
        {"a byte move", " MOVB @A,8| MOVB 8,@B| LI 8,1"},
        {"a register source", " MOV 3,8| MOV 8,@B| LI 8,1"},
        {"the end of the input", " MOV @A,8| MOV 8,@B"},
    });
}

TEST(ProvedFolds, DropAReloadOrFoldAClearWithAnyLinesBetween) {
    // Both the register and the status must be dead. S 8,8 and the MOV set the status while CLR
    // does not, and a dropped reload no longer sets it either; LI 8,1 overwrites the register and
    // the status together.
    checkO2({
        {"clear store before a load", " S 8,8| MOV 8,@COUNT| LI 8,1", " CLR @COUNT| LI 8,1", 3, 1,
         2},
        {"clear store, other lines before the load", " S 8,8| MOV 8,@X| INC @Y|* c| LI 8,1",
         " CLR @X| INC @Y|* c| LI 8,1", 5, 1, 2},
        {"reload, two comments", " INC @N| MOV @N,8|* a|* b| LI 8,1", " INC @N|* a|* b| LI 8,1", 5,
         1, 4},
        {"reload, no line between", " DEC @N| MOV @N,8| MOV @M,8", " DEC @N| MOV @M,8", 3, 1, 4},
        {"reload, an unrelated line between", " INC @N| MOV @N,8| INC @M| S 8,8",
         " INC @N| INC @M| S 8,8", 4, 1, 4},
        {"reload, popped over", " INC @N| MOV @N,8| MOV *14+,8", " INC @N| MOV *14+,8", 3, 1, 4},
    });
    // CLR 8 sets register 8 but leaves the status of the reload in place, so it proves only half
    // of what is needed. STST 3 reads that status before LI 8,1 can replace it.
    checkDeclined({
        {"reload, a CLR leaves the status", " INC @N| MOV @N,8| CLR 8"},
        {"reload, STST before the load", " INC @N| MOV @N,8| STST 3| LI 8,1"},
        {"reload, register 8 read", " INC @N| MOV @N,8| A 8,3| LI 8,1"},
        {"clear store, register 8 read", " S 8,8| MOV 8,@X| MOV 8,@Y| LI 8,1"},
        {"clear store, a jump", " S 8,8| MOV 8,@X| JMP C$1| LI 8,1"},
    });
}

// The rewrites on memory, table addresses, constants and short forms, each as it is written:
// register 8 is set again after them (LI 8,0 and the like), which proves it dead.
TEST(ShorterForms, EachRewriteAsWritten) {
    // Some rows rest on more than a dead register. CI 8,0 goes because the MOV before it has
    // already compared the value with 0. MOVB *8,8 may drop its address load because SRL 8,8
    // shifts out the low byte that the address left behind. When a push goes, later displacements
    // shrink: @8(14) becomes @6(14), while the pushed @4(14) is read at its old offset. The
    // commuted form swaps the operands, which is right for SOC but not for S. AI has no form on
    // memory, so 7 goes through register 8 and only 4 bytes are saved.
    checkO2({
        {"short immediate", " AI 5,2| LI 8,0", " INCT 5| LI 8,0", 2, 1, 2},
        {"short immediate negative", " AI 14,-1| LI 8,0", " DEC 14| LI 8,0", 2, 1, 2},
        {"test after load", " MOV @X,8| CI 8,0| JEQ C$5", " MOV @X,8| JEQ C$5", 3, 1, 4},
        {"pop of four", " AI 14,4| MOV @X,8| A @Y,8| MOV 8,@Z| B *11",
         " C *14+,*14+| MOV @X,8| A @Y,8| MOV 8,@Z| B *11", 5, 1, 2},
        {"offset folded", " LI 8,TAB| AI 8,4| INC @C| LI 8,0", " LI 8,TAB+4| INC @C| LI 8,0", 4, 1,
         4},
        {"negation folded", " LI 8,5| NEG 8| INC @C| LI 8,0", " LI 8,-5| INC @C| LI 8,0", 4, 1, 2},
        {"constant address", " LI 8,TAB| MOV *8,@Y| LI 8,0", " MOV @TAB,@Y| LI 8,0", 3, 1, 2},
        {"constant byte address", " LI 8,TAB| MOVB *8,8| SRL 8,8| MOV 8,@Y",
         " MOVB @TAB,8| SRL 8,8| MOV 8,@Y", 4, 1, 2},
        {"indexed offset", " AI 8,TAB| MOV *8,@Y| LI 8,0", " MOV @TAB(8),@Y| LI 8,0", 3, 1, 2},
        {"indexed offset byte", " AI 8,TAB| MOVB *8,8| SRL 8,8| MOV 8,@Y",
         " MOVB @TAB(8),8| SRL 8,8| MOV 8,@Y", 4, 1, 2},
        {"indexed table", " LI 8,TAB| A @I,8| MOVB *8,8| SRL 8,8| MOV 8,@Y",
         " MOV @I,8| MOVB @TAB(8),8| SRL 8,8| MOV 8,@Y", 5, 1, 2},
        {"table without push",
         " LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8| MOV *8,8| MOV 8,@Y",
         " MOV @2(14),8| A 8,8| MOV @TAB(8),8| MOV 8,@Y", 7, 2, 6},
        {"pushed operand added", " MOV @X,8| BL 15| MOVB @K,8| SRL 8,8| A *14+,8| MOV 8,@Y",
         " MOVB @K,8| SRL 8,8| A @X,8| MOV 8,@Y", 6, 1, 4},
        {"pushed operand subtracted",
         " MOV @4(14),8| BL 15| MOV @8(14),8| INV 8| S *14+,8| MOV 8,@Y",
         " MOV @6(14),8| INV 8| S @4(14),8| MOV 8,@Y", 6, 1, 4},
        {"pushed constant ored", " LI 8,12| DECT 14| MOV 8,*14| MOV @K,8| SOC *14+,8| MOV 8,@Y",
         " MOV @K,8| ORI 8,12| MOV 8,@Y", 6, 1, 6},
        {"read modify write", " MOV @X,8| A @Y,8| MOV 8,@X| LI 8,0", " A @Y,@X| LI 8,0", 4, 1, 6},
        {"rmw commuted", " MOV @Y,8| SOC @X,8| MOV 8,@X| LI 8,0", " SOC @Y,@X| LI 8,0", 4, 1, 6},
        {"increment in memory", " MOV @X,8| INC 8| MOV 8,@X| LI 8,0", " INC @X| LI 8,0", 4, 1, 6},
        {"add immediate in memory", " MOV @X,8| AI 8,7| MOV 8,@X| LI 8,0",
         " LI 8,7| A 8,@X| LI 8,0", 4, 1, 4},
        {"byte moved", " MOVB @X,8| SRL 8,8| MOVB *10,@Y| LI 8,0", " MOVB @X,@Y| LI 8,0", 4, 1, 4},
        {"stored reload", " MOV 8,@X| MOV @X,8| B *11", " MOV 8,@X| B *11", 3, 1, 4},
        {"address into 9", " MOV @P,8| MOV 8,9| LI 8,3| MOV 8,*9", " MOV @P,9| LI 8,3| MOV 8,*9", 4,
         1, 2},
        {"dead load", " MOV @X,8| LI 8,3| MOV 8,@Y", " LI 8,3| MOV 8,@Y", 3, 1, 4},
        // A store of line 3 written with more blanks before its mnemonic.
        {"read modify write, the store indented", " MOV @X,8| A @Y,8|   MOV 8,@X| LI 8,0",
         " A @Y,@X| LI 8,0", 4, 1, 6},
        {"increment in memory, the store indented", " MOV @X,8| INC 8|  MOV 8,@X| LI 8,0",
         " INC @X| LI 8,0", 4, 1, 6},
        {"byte moved, the store indented", " MOVB @X,8| SRL 8,8|  MOVB *10,@Y| LI 8,0",
         " MOVB @X,@Y| LI 8,0", 4, 1, 4},
        // A comment after the operands stays with the line written from that line.
        {"short immediate, a comment", " AI 5,2 next| LI 8,0", " INCT 5 next| LI 8,0", 2, 1, 2},
        {"read modify write, the load's comment", " MOV @X,8 x| A @Y,8| MOV 8,@X| LI 8,0",
         " A @Y,@X x| LI 8,0", 4, 1, 6},
        {"add immediate in memory, both comments", " MOV @X,8 x| AI 8,7| MOV 8,@X y| LI 8,0",
         " LI 8,7 x| A 8,@X y| LI 8,0", 4, 1, 4},
        {"negation folded, a comment", " LI 8,5 five| NEG 8| INC @C| LI 8,0",
         " LI 8,-5 five| INC @C| LI 8,0", 4, 1, 2},
    });
}

// `line` with a comment of dots after it that makes it `width` characters long.
std::string paddedTo(const std::string& line, std::size_t width) {
    // `width` must be at least one more than the length of `line`, for the blank; a smaller one
    // would wrap the unsigned subtraction to a huge count of dots.
    return withComment(line, width - line.size() - 1);
}

// The rewrites whose line is longer than the line it is made from write it where it has 80
// characters, and decline where it would have 81: the reader takes no longer line whole. The
// comment of the line the new one is made from stays with it.
TEST(ShorterForms, WriteNoLineLongerThanALine) {
    // The input is `before`, `commented` and `after` joined; the output is `written` and `rest`.
    // What `before` holds is missing from the output because the rewrite folds it into the new
    // line.
    struct Lengthening {
        const char* name;
        std::string before;    // {} stands for the line that takes the comment
        std::string commented; // that line
        std::string after;
        std::string written; // the line made of it, without the comment
        std::string rest;    // what follows it in the output
        // Input lines as written here; the declined case may add one to it.
        long long lines;
        // Bytes saved when the rewrite fits. The declined case expects 0.
        long long saved;
    };
    // `written` must be longer than `commented`, or the input would reach the limit before the
    // output does. That is why the last row uses @LONGY: " A @Y,@X" would be shorter than " MOV
    // @X,8".
    const Lengthening rows[] = {
        {"indexed offset", " AI 8,TAB|", " MOV *8,@Y", "| LI 8,0", " MOV @TAB(8),@Y", "| LI 8,0", 3,
         2},
        {"constant address", " LI 8,TAB|", " MOV *8,@Y", "| LI 8,0", " MOV @TAB,@Y", "| LI 8,0", 3,
         2},
        {"negation folded", "", " LI 8,5", "| NEG 8| INC @C| LI 8,0", " LI 8,-5",
         "| INC @C| LI 8,0", 4, 2},
        {"offset folded", "", " LI 8,TAB", "| AI 8,4| INC @C| LI 8,0", " LI 8,TAB+4",
         "| INC @C| LI 8,0", 4, 4},
        {"byte moved", "", " MOVB @X,8", "| SRL 8,8| MOVB *10,@Y| LI 8,0", " MOVB @X,@Y",
         "| LI 8,0", 4, 4},
        {"read modify write", "", " MOV @X,8", "| A @LONGY,8| MOV 8,@X| LI 8,0", " A @LONGY,@X",
         "| LI 8,0", 4, 6},
    };
    std::vector<RuleCase> cases;
    for (const Lengthening& row : rows) {
        // For the indexed offset, " MOV @TAB(8),@Y" has 15 characters, which leaves 65 for the
        // blank and the dots.
        std::size_t extra = 80 - row.written.size(); // what the comment may add
        // Adds the same number of characters to the input line, so in the example above its 10
        // become 75 and the rewritten line has exactly 80.
        std::string fits = paddedTo(row.commented, row.commented.size() + extra);
        // One dot more, so the rewritten line would need 81 characters while the input line still
        // has at most 80.
        std::string over = paddedTo(row.commented, row.commented.size() + extra + 1);
        // Padding `written` to 80 gives the same number of dots as in `fits`, which checks that
        // the comment is carried over whole.
        cases.push_back({row.name, row.before + fits + row.after,
                         paddedTo(row.written, 80) + row.rest, row.lines, 1, row.saved});
        // A line of 80 characters and its line end are read as that line and an empty one.
        std::string declined = row.before + over + (over.size() == 80 ? "|" : "") + row.after;
        // `over` has 80 characters just where the rewrite lengthens the line by one, as from " LI
        // 8,5" to " LI 8,-5": 7 + 72 + 1. The expected output then holds an extra empty line, and
        // 4 input lines count as 5.
        cases.push_back({row.name, row.before + over + row.after, declined,
                         row.lines + (over.size() == 80 ? 1 : 0), 0, 0});
    }
    checkO2(cases);
}

// The same lines changed just enough that the proof or the form fails: copied as they stand.
TEST(ShorterForms, DeclineWhereTheProofOrTheFormFails) {
    // Most rows mirror an accepted one above. ABS sets the status from the operand as it was
    // before, and MOV 8,*8+ from the value before the increment, so neither can stand in for CI
    // 8,0. INCT and LI do not leave the carry that AI gave, which JOC reads. Without SRL 8,8 the
    // low byte of the address stays in the result. A pushed operand is read later once its push is
    // gone, so a write to @X or register 5 in between would change it, and a call might.
    checkDeclined({
        {"a test after a byte load", " MOVB @X,8| CI 8,0| JEQ C$5"},
        {"a test after ABS", " ABS 8| CI 8,0| JEQ C$5"},
        {"a test after a store that moves register 8 on", " MOV 8,*8+| CI 8,0| JEQ C$5"},
        {"a pop whose carry is read", " AI 14,4| JOC C$1"},
        {"an offset whose carry is read", " LI 8,TAB| AI 8,4| JOC C$1"},
        {"a constant address still read", " LI 8,TAB| MOV *8,@Y| MOV 8,@Z"},
        {"a byte without its shift", " LI 8,TAB| MOVB *8,8| MOV 8,@Y"},
        {"an indexed offset used twice", " AI 8,TAB| MOV *8,*8| LI 8,0"},
        {"an indexed offset still read", " AI 8,TAB| MOV *8,@Y| MOV 8,@Z"},
        {"a table indexed by register 8", " LI 8,TAB| A 8,8| MOVB *8,8| SRL 8,8| MOV 8,@Y"},
        {"a table indexed through register 8", " LI 8,TAB| A *8,8| MOVB *8,8| SRL 8,8| MOV 8,@Y"},
        {"a table indexed through register 10",
         " LI 8,TAB| A @2(10),8| MOVB *8,8| SRL 8,8| MOV 8,@Y"},
        {"a pushed operand written meanwhile",
         " MOV @X,8| BL 15| MOV @K,8| INC @X| A *14+,8| MOV 8,@Y"},
        {"a pushed register written meanwhile",
         " MOV 5,8| BL 15| MOV @K,5| MOV 5,8| A *14+,8| MOV 8,@Y"},
        {"a pushed constant subtracted", " LI 8,12| BL 15| MOV @K,8| S *14+,8| MOV 8,@Y"},
        {"a pushed word read before its pop", " MOV @X,8| BL 15| MOV *14,8| A *14+,8| MOV 8,@Y"},
        {"a pushed operand through register 11", " MOV *11,8| BL 15| MOV @K,8| A *14+,8| MOV 8,@Y"},
        {"a pushed operand with a call between", " MOV @X,8| BL 15| BL @F| A *14+,8| MOV 8,@Y"},
        {"a subtraction the other way round", " MOV @Y,8| S @X,8| MOV 8,@X| LI 8,0"},
        {"an increment still read", " MOV @X,8| INC 8| MOV 8,@X| MOV 8,@Z"},
        {"a byte move still read", " MOVB @X,8| SRL 8,8| MOVB *10,@Y| MOV 8,@Z"},
        {"a reload through a post-increment", " MOV 8,*5+| MOV *5+,8| B *11"},
        {"an address copy still read", " MOV @P,8| MOV 8,9| MOV 8,@Q"},
        {"a load whose status is read", " MOV @X,8| JEQ C$1| LI 8,3"},
    });
}

} // namespace
