// velm-diff end to end: the exact diff text for small inputs, the command line, and the exit
// statuses and messages.
#include "diff_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Exit statuses as the tests expect them: 0 when nothing is rewritten and for --help and
// --version, 1 when a diff is printed, 2 when the run fails.
constexpr int SAME = 0;
constexpr int CHANGED = 1;
constexpr int TROUBLE = 2;

// Joins lines with LF after each.
std::string lines(const std::vector<std::string>& text) {
    std::string joined;
    for (const std::string& line : text)
        joined += line + "\n";
    return joined;
}

// The file header lines of a diff of in.asm.
const std::string FILE_HEADER = lines({"--- in.asm", "+++ in.asm (optimized)"});
// The same text ends a hunk header and a summary line, so both are built from it. Two bytes go
// because LI takes four bytes and NEG two, and the LI that replaces them takes four.
const std::string NEGATED = "negated constant folded into its load (-2 bytes)";
const std::string REGISTER_COPY = "register copy folded into the load (-2 bytes)";

// The summary: the rule lines, then the three totals as velm prints them.
std::string summary(const std::vector<std::string>& rules, const std::string& totals) {
    // Each rule line comes with its count already in front, five columns wide and followed by a
    // blank, as in "    1 " + NEGATED.
    return lines(rules) + totals;
}

// velm's three totals, with LF line ends.
std::string totals(int lines, int rules, int bytes) {
    // The fixed text takes 71 characters and three 32-bit numbers at most 11 each, so 160 is
    // enough. Five is a minimum width: 11 prints as "   11", and a longer number widens its line.
    char text[160];
    std::snprintf(text, sizeof text,
                  "%5d source lines processed\n%5d instructions optimized\n%5d bytes of memory "
                  "saved\n",
                  lines, rules, bytes);
    return text;
}

// Runs velm-diff on `input` written to in.asm.
DiffRun diffOf(const std::string& input, const std::vector<std::string>& options = {}) {
    // The input gets a directory of its own, and the tool is started there with the bare name
    // in.asm, which is why FILE_HEADER holds no path. The options go before the file name.
    TempDir dir;
    writeFile(dir.file("in.asm"), input);
    std::vector<std::string> args = options;
    args.push_back("in.asm");
    return runDiffTool(args, dir);
}

// True when the program runs behind a launcher (Wine), whose system words its messages.
bool underLauncher() {
    const char* launcher = std::getenv("VELM_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

// One input with the whole standard output and the exit status it must give. An empty `expected`
// goes with SAME: without a rewrite not even the summary is printed.
struct DiffCase {
    const char* name;
    std::string input;
    std::string expected;
    int status;
};

// Compares complete outputs, so hunk ranges, context, rule names, summary order and totals are all
// pinned. A change to any of them in the tool means working out the expected text here again by
// hand.
TEST(VelmDiff, PrintsOneNamedHunkPerRewrite) {
    // 2 + 78 characters fill one 80-character piece, and the ten b's become a second line of their
    // own in the diff.
    const std::string comment = "* " + std::string(78, 'a') + std::string(10, 'b');
    // 74 digits: with the six characters of " LI 8," they fill exactly 80, so that " NEG 8",
    // written on the same line in the input, starts the next piece. A different number of digits
    // would move that break and the LI and NEG pair would be lost.
    const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345"
                               "678901234";
    const std::string single = lines({"* f(-5);", " CLR 1", " CLR 2", " CLR 3", " LI 8,5", " NEG 8",
                                      " BL 15", " CLR 4", " CLR 5", " CLR 6", " B *11"});
    const std::string closeTogether = lines({" CLR 1", " LI 8,5", " NEG 8", " BL 15", " MOV @P,8",
                                             " MOV 8,9", " LI 8,3", " MOV 8,*9", " CLR 2"});
    // Five unchanged lines, 3 to 7, lie between the rewrites. The first hunk takes three of them
    // as context and the second the two that remain, so the hunks touch but do not overlap.
    const std::string atBothEnds =
        lines({" LI 8,5", " NEG 8", " BL 15", " CLR 1", " CLR 2", " CLR 3", " CLR 4", " MOV @P,8",
               " MOV 8,9", " LI 8,3", " MOV 8,*9"});
    // The tab after @Y must not show up in the diff. The CR LF twin below has no tab but shares
    // the same expected text, which also shows that the diff has LF line ends whatever the input
    // has.
    const std::string storeY = "* y = -7;\n LI 8,7\n NEG 8\n BL 15\n MOV 8,@Y\t\n B *11\n";
    const std::string storeYCrlf = "* y = -7;\r\n LI 8,7\r\n NEG 8\r\n BL 15\r\n MOV 8,@Y\r\n"
                                   " B *11\r\n";
    const std::string storeYDiff =
        summary({"    1 " + NEGATED}, totals(6, 1, 2)) + FILE_HEADER +
        lines({"@@ -1,6 +1,5 @@ " + NEGATED, " * y = -7;", "- LI 8,7", "- NEG 8", "+ LI 8,-7",
               "  BL 15", "  MOV 8,@Y", "  B *11"});

    // The rule lines of a summary do not follow the file: in both cases with two rewrites the
    // negated constant comes first in the input but second in the summary. The 80-character case
    // counts 6 source lines for 4 written ones, because two of them are split.
    const std::vector<DiffCase> cases = {
        {"a single rewrite, three lines of context on each side", single,
         summary({"    1 " + NEGATED}, totals(11, 1, 2)) + FILE_HEADER +
             lines({"@@ -2,8 +2,7 @@ " + NEGATED, "  CLR 1", "  CLR 2", "  CLR 3", "- LI 8,5",
                    "- NEG 8", "+ LI 8,-5", "  BL 15", "  CLR 4", "  CLR 5"}),
         CHANGED},
        // One line between the two changes: the first hunk takes it, the second has no context,
        // and the first has the same on both sides (patch would pin a shorter tail to the end).
        {"two rewrites close together", closeTogether,
         summary({"    1 " + REGISTER_COPY, "    1 " + NEGATED}, totals(9, 2, 4)) + FILE_HEADER +
             lines({"@@ -1,4 +1,3 @@ " + NEGATED, "  CLR 1", "- LI 8,5", "- NEG 8", "+ LI 8,-5",
                    "  BL 15", "@@ -5,2 +4 @@ " + REGISTER_COPY, "- MOV @P,8", "- MOV 8,9",
                    "+ MOV @P,9"}),
         CHANGED},
        {"rewrites at the first and at the last line", atBothEnds,
         summary({"    1 " + REGISTER_COPY, "    1 " + NEGATED}, totals(11, 2, 4)) + FILE_HEADER +
             lines({"@@ -1,5 +1,4 @@ " + NEGATED, "- LI 8,5", "- NEG 8", "+ LI 8,-5", "  BL 15",
                    "  CLR 1", "  CLR 2", "@@ -6,6 +5,5 @@ " + REGISTER_COPY, "  CLR 3", "  CLR 4",
                    "- MOV @P,8", "- MOV 8,9", "+ MOV @P,9", "  LI 8,3", "  MOV 8,*9"}),
         CHANGED},
        {"no rewrite", lines({" CLR 1", " MOV 8,9", " LI 8,5", " NEG 8"}), "", SAME},
        {"an empty file", "", "", SAME},
        // Line ends and trailing control characters are not part of a line: no change.
        {"an LF file with a trailing tab", storeY, storeYDiff, CHANGED},
        {"the same file with CR LF", storeYCrlf, storeYDiff, CHANGED},
        // A 90-character comment arrives as 80 + 10 characters, and so does the line that holds
        // the LI and the NEG; the 80-character LI grows to 81.
        {"80-character pieces", lines({comment, " LI 8," + digits + " NEG 8", " BL 15", " B *11"}),
         summary({"    1 " + NEGATED}, totals(6, 1, 2)) + FILE_HEADER +
             lines({"@@ -1,6 +1,5 @@ " + NEGATED, " " + comment.substr(0, 80),
                    " " + std::string(10, 'b'), "- LI 8," + digits, "- NEG 8", "+ LI 8,-" + digits,
                    "  BL 15", "  B *11"}),
         CHANGED},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiffRun run = diffOf(c.input);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.status, c.status);
    }
}

// Lines inside a rewrite that it keeps show as context; the hunk keeps its rewrite's order.
TEST(VelmDiff, ShowsTheLinesARewriteKeepsAsContext) {
    // The rewrite puts the address into register 9 at once, so the push (BL 15) and the pop (MOV
    // *14+,9) both go, two bytes each. The two lines that compute the value stay, and appear
    // unmarked between the removed ones; 8 lines become 6.
    DiffRun run = diffOf(lines({"* local a = count + 1;", " MOV 14,8", " INCT 8", " BL 15",
                                " MOV @COUNT,8", " AI 8,1", " MOV *14+,9", " MOV 8,*9"}));
    const std::string name = "store of a memory operand with an immediate (-4 bytes)";
    EXPECT_EQ(run.out, summary({"    1 " + name}, totals(8, 1, 4)) + FILE_HEADER +
                           lines({"@@ -1,8 +1,6 @@ " + name, " * local a = count + 1;",
                                  "- MOV 14,8", "- INCT 8", "- BL 15", "+ MOV 14,9", "+ INCT 9",
                                  "  MOV @COUNT,8", "  AI 8,1", "- MOV *14+,9", "  MOV 8,*9"}));
    EXPECT_EQ(run.status, CHANGED);
}

// Colour covers the two file header lines, the @@ range and the changed lines. The summary, the
// rule name after the range and the context lines stay plain, so the escape codes must sit exactly
// where the expected text has them.
TEST(VelmDiff, ColoursOnlyWhenAsked) {
    const std::string input = lines({" LI 8,5", " NEG 8", " BL 15"});
    const std::string plain = diffOf(input).out;
    const std::string coloured =
        summary({"    1 " + NEGATED}, totals(3, 1, 2)) +
        lines({"\033[1m--- in.asm\033[0m", "\033[1m+++ in.asm (optimized)\033[0m",
               "\033[36m@@ -1,3 +1,2 @@\033[0m " + NEGATED, "\033[31m- LI 8,5\033[0m",
               "\033[31m- NEG 8\033[0m", "\033[32m+ LI 8,-5\033[0m", "  BL 15"});
    EXPECT_EQ(diffOf(input, {"--color=always"}).out, coloured);
    EXPECT_EQ(diffOf(input, {"--color=never"}).out, plain);
    EXPECT_EQ(diffOf(input, {"--color"}).out, plain); // auto: the output is a file here
    EXPECT_EQ(diffOf(input, {"--color=auto"}).out, plain);
    // The comparisons above would also hold if every run printed the same escape codes, so the
    // plain text itself is checked for them.
    EXPECT_EQ(plain.find('\033'), std::string::npos);
}

// The file-name part is lower-cased as velm does, and the header names the file read.
TEST(VelmDiff, NamesTheFileItRead) {
    // The directory keeps its capital letter while the file name is given in capitals but stored
    // in lower case. On a case-sensitive file system the input is found only if the tool
    // lower-cases the last part of the path and leaves the directory alone.
    TempDir dir;
    std::filesystem::create_directory(dir.file("Src"));
    writeFile(dir.file("Src/in.asm"), lines({" LI 8,5", " NEG 8", " BL 15"}));
    DiffRun run = runDiffTool({"Src/IN.ASM"}, dir);
    // The leading line break ties the header to the start of a line after the summary, and the
    // trailing "@@ " shows that a hunk follows directly.
    EXPECT_NE(run.out.find("\n--- Src/in.asm\n+++ Src/in.asm (optimized)\n@@ "), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, CHANGED);
}

struct TroubleCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

// Two kinds of trouble: a wrong command line, whose message ends with the hint, and a file that
// cannot be read, whose message does not. In both, standard output must stay empty and the status
// must be 2, so that a script can tell a failure from a found difference.
TEST(VelmDiff, ReportsTroubleWithStatus2) {
    const std::string hint = "Try 'velm-diff --help' for more information.\n";
    std::vector<TroubleCase> cases = {
        {"no input", {}, "velm-diff: missing operand\n" + hint},
        {"two inputs", {"in.asm", "b.asm"}, "velm-diff: extra operand 'b.asm'\n" + hint},
        {"an unknown option",
         {"--colour", "in.asm"},
         "velm-diff: unrecognized option '--colour'\n" + hint},
        {"a bad WHEN",
         {"--color=sometimes", "in.asm"},
         "velm-diff: invalid argument 'sometimes' for '--color' (never, always or auto)\n" + hint},
        {"an unknown rewrite",
         {"-O2", "-fno-no-such-rewrite", "in.asm"},
         "velm-diff: unknown rewrite 'no-such-rewrite' in '-fno-no-such-rewrite'\n" + hint},
        {"a rewrite named as the hunk header does",
         {"-fno-negated constant folded into its load", "in.asm"},
         "velm-diff: unknown rewrite 'negated constant folded into its load' in '-fno-negated "
         "constant folded into its load'\n" +
             hint},
        {"-fcalling-convention with a value",
         {"-fcalling-convention=yes", "in.asm"},
         "velm-diff: unrecognized option '-fcalling-convention=yes'\n" + hint},
        {"a missing input", {"missing.asm"}, "velm-diff: missing.asm: No such file or directory\n"},
        {"an option after --", {"--", "--help"}, "velm-diff: --help: No such file or directory\n"},
        {"a directory", {"sub"}, "velm-diff: sub: Is a directory\n"},
    };
    // On Linux /proc/self/mem can be opened, but reading from its start fails because nothing is
    // mapped at address 0. That gives an error while reading rather than while opening.
    if (!underLauncher()) // the messages of the system the program runs on
        cases.push_back({"a read error",
                         {"/proc/self/mem"},
                         "velm-diff: /proc/self/mem: Input/output error\n"});
    for (const TroubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh directory. in.asm holds a rewrite on purpose: a run that
        // ignored the bad argument would print a diff and return 1, and all three checks would
        // fail. b.asm and missing.asm are never created.
        TempDir dir;
        writeFile(dir.file("in.asm"), lines({" LI 8,5", " NEG 8", " BL 15"}));
        std::filesystem::create_directory(dir.file("sub"));
        DiffRun run = runDiffTool(c.args, dir);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lfLines(run.error), c.error); // CR LF on Windows
        EXPECT_EQ(run.status, TROUBLE);
    }
}

TEST(VelmDiff, ReportsAFailedWriteOfTheDiff) {
    TempDir dir;
    writeFile(dir.file("in.asm"), lines({" LI 8,5", " NEG 8", " BL 15"}));
    // The parentheses keep the inner redirection. runShell appends its own >.out to the command,
    // and without the group that later redirection would win and the tool would never write to
    // /dev/full, the device on which every write fails for lack of space.
    DiffRun run = runShell("(" + diffCommand({"in.asm"}) + " >/dev/full)", dir);
    EXPECT_EQ(lfLines(run.error), "velm-diff: standard output: No space left on device\n");
    EXPECT_EQ(run.status, TROUBLE);
}

TEST(VelmDiff, AnswersHelpAndVersion) {
    TempDir dir;
    // in.asm does not exist here, so the status of 0 also shows that --help wins over an operand
    // before it is opened.
    DiffRun help = runDiffTool({"in.asm", "--help"}, dir);
    EXPECT_TRUE(help.out.starts_with("Usage: velm-diff [-O1 | -O2] [-fno-NAME]... "
                                     "[-fcalling-convention]\n                 [--color[=WHEN]] "
                                     "INPUT\n"))
        << help.out;
    // The rewrites' option names, made from the table's names.
    EXPECT_NE(help.out.find("\n  pop-of-4-bytes-made-c-14-14\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  negated-constant-folded-into-its-load (also -O1)\n"),
              std::string::npos)
        << help.out;
    // Walks the help text line by line and measures each without its LF, so that it fits a
    // terminal of 80 columns. A rewrite with a long option name can break this check.
    for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 80U) << help.out.substr(start, end - start);
    EXPECT_EQ(help.status, SAME);
    DiffRun version = runDiffTool({"--version"}, dir);
    EXPECT_EQ(version.out, "velm-diff (VELM) " VELM_VERSION "\nLicense: " VELM_LICENSE "\n");
    EXPECT_EQ(version.status, SAME);
}

// -fno-NAME and -fcalling-convention reach the optimizer's run as velm's do: a rewrite turned off
// leaves its lines alone and out of the summary, and the convention lets -O2 write a store whose
// value calls a routine directly to its slot.
TEST(VelmDiff, TakesVelmsRuleOptions) {
    // Two chances for a rewrite: the load and store of the first two lines, and AI 3,1, which can
    // become INC 3. Turning off one rule must leave the other at work, and turning off both must
    // leave no diff at all.
    const std::string twoRewrites =
        lines({" MOV @A,8", " MOV 8,@B", " LI 8,1", " AI 3,1", " B *11"});
    const std::string shortImmediate = "immediate of 1 or 2 made INC, INCT, DEC or DECT (-2 bytes)";
    // The address, register 14 plus 2, is pushed before the call and popped after it. Once popped,
    // register 14 is back at its first value, so MOV 8,@2(14) reaches the same slot. Five lines of
    // two bytes go and one of four comes in: 6 bytes saved, and 10 lines become 6.
    const std::string storeOfACall =
        lines({" MOV 14,8", " INCT 8", " BL 15", " MOV @A,8", " BL 15", " BL @F", " INCT 14",
               " MOV *14+,9", " MOV 8,*9", " B *11"});
    const std::string direct = "store written directly to its slot (-6 bytes)";
    // The -fno options stand before -O2 in one case and after it in another, so their order must
    // not matter. The call case runs twice on the same input, so the convention option alone makes
    // the difference.
    const std::vector<std::pair<std::vector<std::string>, DiffCase>> cases = {
        {{"-fno-load-and-store-combined-into-one-move", "-O2"},
         {"a rewrite turned off", twoRewrites,
          summary({"    1 " + shortImmediate}, totals(5, 1, 2)) + FILE_HEADER +
              lines({"@@ -1,5 +1,5 @@ " + shortImmediate, "  MOV @A,8", "  MOV 8,@B", "  LI 8,1",
                     "- AI 3,1", "+ INC 3", "  B *11"}),
          CHANGED}},
        {{"-O2", "-fno-load-and-store-combined-into-one-move",
          "-fno-immediate-of-1-or-2-made-inc-inct-dec-or-dect"},
         {"both turned off", twoRewrites, "", SAME}},
        {{"-O2"}, {"a store of a call", storeOfACall, "", SAME}},
        {{"-O2", "-fcalling-convention"},
         {"a store of a call, with the convention", storeOfACall,
          summary({"    1 " + direct}, totals(10, 1, 6)) + FILE_HEADER +
              lines({"@@ -1,10 +1,6 @@ " + direct, "- MOV 14,8", "- INCT 8", "- BL 15",
                     "  MOV @A,8", "  BL 15", "  BL @F", "  INCT 14", "- MOV *14+,9", "- MOV 8,*9",
                     "+ MOV 8,@2(14)", "  B *11"}),
          CHANGED}},
    };
    for (const auto& [options, c] : cases) {
        SCOPED_TRACE(c.name);
        DiffRun run = diffOf(c.input, options);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.status, c.status);
    }
}

// The summary's totals are the ones velm reports for the same file, and its rule lines add up
// to them.
TEST(VelmDiff, SummaryTotalsAreVelmsReport) {
    TempDir dir;
    std::filesystem::copy_file(std::string(VELM_SOURCE_DIR) + "/examples/demo.asm",
                               dir.file("demo.asm"));
    // Both programs run with their default options on the same copy; different options would make
    // the totals differ.
    ToolRun velm = runVelmTool("demo.asm", "out.asm", dir);
    DiffRun diff = runDiffTool({"demo.asm"}, dir);
    ASSERT_EQ(diff.status, CHANGED) << diff.error;
    const std::string report = lfLines(velm.console);
    const std::string banner = "*velm-optimizer v1.1/g\n\n";
    ASSERT_TRUE(report.starts_with(banner)) << report;
    // Cuts the banner from the front and one last character from the end, which leaves the three
    // totals. The summary must end with exactly this text.
    const std::string velmTotals = report.substr(banner.size(), report.size() - banner.size() - 1);
    // Everything before the file header, that is the rule lines followed by the totals.
    const std::string head = diff.out.substr(0, diff.out.find("--- "));
    ASSERT_TRUE(head.ends_with(velmTotals)) << head << "\nvelm:\n" << velmTotals;

    long long rewrites = 0;
    long long bytes = 0;
    std::size_t ruleLines = 0;
    // Stops where the totals begin, so only rule lines are read.
    for (std::size_t start = 0; start < head.size() - velmTotals.size(); ++ruleLines) {
        std::size_t end = head.find('\n', start);
        std::string line = head.substr(start, end - start);
        rewrites += std::atoll(line.c_str());
        // In "    1 negated constant folded into its load (-2 bytes)" the first number gives 1
        // rewrite and the one after the last "(-" gives 2 bytes. The bytes are added as printed,
        // not multiplied by the count.
        bytes += std::atoll(line.c_str() + line.rfind("(-") + 2);
        start = end + 1;
    }
    EXPECT_EQ(ruleLines, 11u); // the demo holds every rewrite
    EXPECT_NE(velmTotals.find(std::to_string(rewrites) + " instructions optimized"),
              std::string::npos);
    EXPECT_NE(velmTotals.find(std::to_string(bytes) + " bytes of memory saved"), std::string::npos);
}

} // namespace
