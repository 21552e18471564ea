// The rule tables and the dispatcher's tests: the scan's quick front-line test must name the rows
// whose front-line tests a line passes, and every rule must be reachable through its row's tests:
// whatever a rule would rewrite, its row's front-line and second-line tests let through.
#include "rules/decoded_lines.h"
#include "rules/dispatch.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// frontRows reads nine bytes from the line's start whatever its length: give it room, filled
// with bytes that could complete a pattern, so that reading past the text would show.
template <const auto& ROWS>
RowMask frontRowsWithRoom(const std::string& line) {
    // For the line " MOV 14," the bytes in memory go on with 8 and so spell " MOV 14,8". Nothing
    // but the size passed along tells the two apart, so a test that ignored it would name a row
    // too many. The 13 added characters give even an empty line its nine bytes.
    std::string room = line + "8@,8 MOV 14,8";
    return frontRows<ROWS>(room.data(), line.size());
}

// The same room for the second-line test, so that a read past the end would show there too.
template <const auto& ROWS>
RowMask secondRowsWithRoom(const std::string& line) {
    std::string room = line + "8@,8 MOV 14,8";
    return secondRows<ROWS>(room.data(), line.size());
}

// The rows whose line-1 tests (or line-2 tests, with `second`) `line` passes, as the rows' own
// tests say.
template <const auto& ROWS>
RowMask rowsPassedBy(const std::string& line, bool second) {
    // Bit r stands for ROWS[r], the numbering that the quick tests must use as well. This slow way
    // asks every row in turn and serves as the reference they are compared with.
    RowMask rows = 0;
    for (std::size_t r = 0; r < ROWS.size(); ++r) {
        if (second ? passesOne(ROWS[r].second, line) : passesOne(ROWS[r].front, line))
            rows |= RowMask{1} << r;
    }
    return rows;
}

// Compares whole masks, so a row named wrongly fails just as a row left out does. Every line is
// tried both as a front line and as a second line, whichever it was written for.
template <const auto& ROWS>
void checkQuickTest() {
    const std::vector<std::string> lines = {
        " MOV 14,8", " MOV 14,8 ",  " MOV 14,9",  " MOV 14,",  " MOV @X,8", " MOV @",
        " MOV @X",   " MOV *14+,9", " MOV *8,8",  " MOV *",    " INC @N",   " INC @",
        " INC *14",  " DEC @N",     " DEC 8",     " S 8,8",    " S 8,8 ",   " S 8,9",
        " S 8,",     " LI 8,5",     " LI 8,",     " LI 8,-5",  " LI 8,X",   " LI 8, 5",
        " LI 9,5",   "MOV @X,8",    " mov @X,8",  "",          " ",         "* MOV @X,8",
        "C$1",       " MOVB @X,8",  "  MOV @X,8", " BL 15",    " BL 15 ",   " INCT 8",
        " AI 8,",    " AI 8",       " DECT 14",   " DECT 14 ", " MOV 8,9",  " MOV 8,9 ",
        " MOV 8,@",  " MOV 8,*9",   " MOV 8,",    " NEG 8",    " NEG 8 "};
    // These lines sit on the edges of the patterns: complete, one character short, one blank too
    // long, in lower case, or with another register. A new pattern needs its own such neighbours
    // here.
    for (const std::string& line : lines) {
        EXPECT_EQ(frontRowsWithRoom<ROWS>(line), rowsPassedBy<ROWS>(line, false))
            << "'" << line << "'";
        EXPECT_EQ(secondRowsWithRoom<ROWS>(line), rowsPassedBy<ROWS>(line, true))
            << "'" << line << "'";
    }

    // Random lines over the characters of the patterns.
    const std::string alphabet = " MOVINCDESLBT@148,9-5*+";
    // Each start is exactly six characters long, so putting one over the first six characters of a
    // line keeps its length. Purely random characters would hardly ever begin like an instruction
    // and would leave the later part of the tests untried.
    const std::vector<std::string> starts = {" MOV @", " INC @", " DEC @", " S 8,8",
                                             " LI 8,", " MOV 1", " MOV *", " MOV 8",
                                             " AI 8,", " BL 15", " NEG 8", " DECT "};
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        // Lengths from 0 to 10, which covers lines shorter than the nine bytes that are read as
        // well as longer ones.
        std::string line(random() % 11, ' ');
        for (char& c : line)
            c = alphabet[random() % alphabet.size()];
        if (random() % 2 == 0 && line.size() >= 6)
            line.replace(0, 6, starts[random() % starts.size()]);
        // A mismatch ends this table's check at once instead of reporting thousands of lines; the
        // other table is still checked, because the assertion returns from this function alone.
        ASSERT_EQ(frontRowsWithRoom<ROWS>(line), rowsPassedBy<ROWS>(line, false))
            << "'" << line << "'";
        ASSERT_EQ(secondRowsWithRoom<ROWS>(line), rowsPassedBy<ROWS>(line, true))
            << "'" << line << "'";
    }
}

TEST(Dispatch, QuickFrontLineTestAgreesWithTheRows) {
    checkQuickTest<DEFAULT_RULES>();
    checkQuickTest<O2_RULES>();
}

TEST(Dispatch, LineTwoTestLetsEveryRuleThrough) {
    struct Case {
        const char* line1;
        const char* line2;
        bool fits;
    };
    // `fits` says whether at least one row takes the pair, not which one. The tests look at the
    // form of the lines: DEC @N followed by MOV @M,8 passes although the names differ, while AI 8
    // without a comma, or a blank after BL 15, does not.
    const Case cases[] = {
        {" MOV 14,8", " BL 15", true},     {" MOV 14,8", " INCT 8", true},
        {" MOV 14,8", " AI 8,6", true},    {" MOV 14,8", " AI 8,", true},
        {" MOV 14,8", " AI 8", false},     {" MOV 14,8", " AI 8+1,4", false},
        {" MOV 14,8", " INC 8", false},    {" MOV 14,8", " BL 15 ", false},
        {" MOV 14,8", " DECT 14", false},  {" MOV @P,8", " MOV 8,9", true},
        {" MOV @P,8", " MOV 8,9 ", false}, {" MOV @P,8", " MOV 8,@Q", false},
        {" INC @N", " MOV @N,8", true},    {" DEC @N", " MOV @M,8", true},
        {" INC @N", " MOV 8,@N", false},   {" S 8,8", " MOV 8,@N", true},
        {" S 8,8", " MOV 8,*9", false},    {" LI 8,5", " NEG 8", true},
        {" LI 8,5", " BL 15", false},      {" LI 8,5", "", false},
        {" CLR 8", " MOV 8,9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsTaking(DEFAULT_RULES, c.line1, c.line2) != 0, c.fits)
            << c.line1 << " /" << c.line2;
    // -O2 also takes the inline push, and a load stored to memory.
    EXPECT_TRUE(rowsTaking(O2_RULES, " MOV 14,8", " DECT 14") != 0);
    EXPECT_TRUE(rowsTaking(O2_RULES, " MOV @P,8", " MOV 8,@Q") != 0);
    EXPECT_TRUE(rowsTaking(O2_RULES, " MOV *P,8", " MOV 8,@Q") != 0);
    EXPECT_FALSE(rowsTaking(O2_RULES, "*", " MOV 9,@Q") != 0);
    EXPECT_FALSE(rowsTaking(O2_RULES, "C$1", " CI 8,0") != 0);
}

// Statements in and near the compiler's form, one or more for every rule of both levels, and
// lines that decide the -O2 proofs; a program of them at random.
const std::vector<std::string> STATEMENTS = {
    " MOV 14,8| BL 15| MOV @X,8| AI 8,1| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| INCT 8| BL 15| MOV @X,8| ANDI 8,7| MOV *14+,9| MOVB *10,*9",
    " MOV 14,8| AI 8,6| BL 15| MOV @4(14),8| SOC @6(14),8| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| BL 15| MOV @P,8| INC @P| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| AI 8,4| BL 15| LI 8,T| BL 15| MOV @8(14),8| A 8,8| A *14+,8| MOV *8,8|"
    " MOV *14+,9| MOV 8,*9",
    " MOV 14,8| BL 15| LI 8,T| A @X,8| MOVB *8,8| SRL 8,8| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| BL 15| LI 8,T| AI 8,4| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| INCT 8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| DECT 14| MOV 8,*14| MOV @X,8| NEG 8| MOV *14+,9| MOV 8,*9",
    " MOV 14,8| BL 15| MOV @X,8| S @Y,8| A @Z,8| MOV *14+,9| MOVB *10,*9",
    "  MOV 14,8| BL 15| LI 8,5| MOV *14+,9| MOV 8,*9",
    " MOV @P,8| MOV 8,9| LI 8,3| MOV 8,*9",
    " MOV @P,8| MOV 8,9| MOV @Q,8| MOVB *10,*9",
    " A @P,8| MOV 8,9| LI 8,3| MOV 8,*9",
    " INC @N| MOV @N,8|*| LI 8,1",
    " DEC @N| MOV @N,8|C$4| MOV @M,8",
    " INC @N| MOV @N,8| CLR 5| MOV @M,8",
    " S 8,8| MOV 8,@N|*| LI 8,1",
    " S 8,8| MOV 8,@N| INC @M| MOV @M,8",
    " LI 8,5| NEG 8| BL 15",
    " LI 8,X| NEG 8| BL 15",
    " MOV @X,8| MOV 8,@Y",
    " MOV *5,8| MOV 8,@2(14)",
    "  MOV @X,8|  MOV 8,@Y",
    " MOV @X,8| MOV 8,@Y(8)",
    " LI 8,0",
    " LI 9,0",
    " MOV @R,9",
    " MOV 8,7",
    " B *11",
    " JMP C$2",
    " BL @F",
    "*",
    "C$3",
    " AI 14,4",
    // -O2's rewrites of lines in memory, table addresses, constants and short forms.
    " MOV @P,8| BL 15| MOV @V,8| A @W,8| MOV *14+,9| MOVB *10,*9| LI 8,0",
    " MOV @X,8| A @Y,8| MOV 8,@X| LI 8,0",
    " MOV @X,8| INC 8| MOV 8,@X| LI 8,0",
    " MOV @X,8| AI 8,-2| MOV 8,@X| LI 8,0",
    " MOVB @X,8| SRL 8,8| MOVB *10,@Y| LI 8,0",
    " MOV 8,@X| MOV @X,8",
    " AI 8,TAB| MOV *8,@Y| LI 8,0",
    " LI 8,TAB| MOV *8,@Y| LI 8,0",
    " LI 8,TAB| AI 8,4| INC @C",
    " LI 8,TAB| BL 15| MOV @4(14),8| A 8,8| A *14+,8",
    " LI 8,TAB| A @I,8| MOVB *8,8| SRL 8,8",
    " MOV @X,8| BL 15| MOVB @K,8| SRL 8,8| A *14+,8",
    " LI 8,TAB| DECT 14| MOV 8,*14| MOV @K,8| SOC *14+,8",
    " MOV @X,8| CI 8,0| JEQ C$5",
    " LI 8,5| NEG 8| INC @C",
    " AI 5,2",
    " AI 14,4| MOV @X,8| A @Y,8",
    " MOV @X,8| MOV 8,9| MOV @V,8| MOV 8,*9",
    " MOV @X,8| LI 8,3",
    // Lines 2 that the rows' shapes let through at the edge: a byte load that the shift makes
    // whole, a comment between a load and its store, a pointer line before the push.
    " MOV @X,8| MOVB @K,8| SRL 8,8| MOV 8,@Y",
    " MOV @X,8|* x = y| MOV 8,@Y| LI 8,0",
    " MOV @P,8| INC @P| BL 15| LI 8,3| MOV *14+,9| MOV 8,*9",
};

TEST(Dispatch, EveryRuleIsReachedThroughItsRowsTests) {
    std::mt19937 random(2024);
    std::vector<std::string> program;
    for (int i = 0; i < 4000; ++i) {
        std::string statement = STATEMENTS[random() % STATEMENTS.size()];
        for (std::size_t start = 0;;) {
            std::size_t bar = statement.find('|', start);
            program.push_back(statement.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    std::vector<InputLine> lines;
    for (const std::string& line : program)
        lines.push_back({line.data(), static_cast<unsigned char>(line.size()), true});
    resetDecodedLines();
    std::map<std::string_view, int> applied;
    Replacement out;
    for (std::size_t first = 0; first < lines.size(); ++first) {
        int count = static_cast<int>(std::min<std::size_t>(64, lines.size() - first));
        Turn turn(lines.data() + first, count, static_cast<int64_t>(first));
        for (const auto& rows :
             {std::span<const RuleRow>(DEFAULT_RULES), std::span<const RuleRow>(O2_RULES)}) {
            for (const RuleRow& row : rows) {
                out.clear();
                if (row.apply(turn, out).consumed == 0)
                    continue;
                ASSERT_TRUE(rowMayApply(row, turn.line(0), turn.line(1)))
                    << row.name << " applies, but its tests stop it at '" << turn.line(0) << "' / '"
                    << turn.line(1) << "'";
                ASSERT_TRUE(row.firstShape == nullptr || row.firstShape(decodedLine(turn, 0)))
                    << row.name << " applies, but its shape of line 1 stops it at '" << turn.line(0)
                    << "'";
                ASSERT_TRUE(row.secondShape == nullptr || row.secondShape(decodedLine(turn, 1)))
                    << row.name << " applies, but its shape of line 2 stops it at '" << turn.line(1)
                    << "'";
                ++applied[row.name];
            }
        }
    }
    for (const auto& rows :
         {std::span<const RuleRow>(DEFAULT_RULES), std::span<const RuleRow>(O2_RULES)}) {
        for (const RuleRow& row : rows)
            EXPECT_GT(applied[row.name], 0) << row.name << " never applied";
    }
}

} // namespace
