// The built program end to end: console bytes, output file, exit status, and what becomes of
// the files around it.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Expected console and file text is compared byte for byte, so line ends are spelled out as CRLF.
// The console banner has a blank line after it.
const std::string BANNER = "*velm-optimizer v1.1/g\r\n\r\n";
// The first line of an output file: the banner's text with one CRLF, not two. Lines from the input
// follow directly.
const std::string HEADER = "*velm-optimizer v1.1/g\r\n";
const std::string USAGE = BANNER + "Usage: VELM inputfile outputfile\r\n\r\n";
// The two file name messages end without a CRLF, unlike the usage text, and nothing may follow
// them on the console.
const std::string BAD_INPUT = BANNER + "Bad input filename.";
const std::string BAD_OUTPUT = BANNER + "Bad output filename.";
// Success is 7 here, not the usual 0. Only --help and --version are expected to end with 0.
constexpr int COMPLETE = 7; // a complete run with nothing failed
constexpr int FAILED = 1;   // anything else

// Appends `line` `count` times without adding a line end, so callers put it in `line`. A count of
// 0 gives an empty text.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// One input mixes the ways a line can end: LF, CRLF, a trailing tab before LF, the length limit,
// and the byte 0x1a. The text is kept, but each output line must end in CRLF.
TEST(Cli, CopiesLinesThatMatchNoRule) {
    std::string data = " DATA ";
    while (data.size() < 100)
        data += "12345,";
    // The loop adds 6 characters at a time to the first 6 and stops at 102, so the cut to exactly
    // 100 fixes where the line splits: 80 characters, then 20.
    data.resize(100);
    const std::string input = "* compiled by hand\n"
                              "MAIN  CLR 1\r\n"
                              " A 1,2\t\n" +
                              data + "\n" +
                              "\x7f"
                              " DATA 1\n"
                              "\n"
                              " B *11\x1a"
                              " CLR 9\n";
    ToolRun run = runOnInput(input);
    // Eight lines, not seven, because the 100-character line counts as two. The empty line counts
    // as well, and CLR 9 does not, since it stands after the 0x1a that ends the input.
    EXPECT_EQ(run.console, report(8, 0, 0));
    // " B *11" has no line end of its own in the input, only the 0x1a, and still gets a CRLF.
    // Neither the 0x1a nor the tab after " A 1,2" may reach the output.
    EXPECT_EQ(run.output, HEADER + crlfLines({"* compiled by hand", "MAIN  CLR 1", " A 1,2",
                                              data.substr(0, 80), data.substr(80),
                                              "\x7f"
                                              " DATA 1",
                                              "", " B *11"}));
    EXPECT_EQ(run.status, COMPLETE);
}

// An input without a single line is still a complete run: the output file is created with its
// header, and the status is 7 rather than 1.
TEST(Cli, EmptyInputGivesOnlyTheHeader) {
    ToolRun run = runOnInput("");
    // The totals are written out to pin their layout: each is right-aligned in five columns, so 0
    // has four blanks before it.
    EXPECT_EQ(run.console, BANNER + "    0 source lines processed\r\n"
                                    "    0 instructions optimized\r\n"
                                    "    0 bytes of memory saved\r\n\r\n");
    EXPECT_EQ(run.output, HEADER);
    EXPECT_EQ(run.status, COMPLETE);
}

// Five digits fill the column exactly, and six must widen it rather than be cut: 99999 is the last
// total that fits, 100000 the first that does not.
TEST(Cli, TotalsArePrintedInFull) {
    const std::pair<int, std::string> cases[] = {
        {99999, "99999"}, {100000, "100000"}, {123456, "123456"}};
    for (const auto& [lines, field] : cases) {
        // A lone "*" is the shortest comment line, which keeps the large inputs small, and no
        // rewrite applies to it, so the other two totals stay 0.
        ToolRun run = runOnInput(repeated("*\n", lines));
        EXPECT_EQ(run.console, BANNER + field +
                                   " source lines processed\r\n"
                                   "    0 instructions optimized\r\n"
                                   "    0 bytes of memory saved\r\n\r\n");
        EXPECT_EQ(run.output, HEADER + repeated("*\r\n", lines)) << lines;
        EXPECT_EQ(run.status, COMPLETE);
    }
}

// A row needs no status or output text, because the test expects the same of each: status 1 and an
// unchanged directory.
struct StartCase {
    const char* label;
    std::vector<std::string> args;
    std::string console;
};

// Runs that end at start-up fail with status 1 and leave every file as it was, the input above
// all.
TEST(Cli, StartUpFailuresTouchNoFile) {
    // The number of arguments decides first. Exactly two are both taken as file names, so {"-O2",
    // "in.asm"} fails for want of an input file of that name, not with the usage text. With three
    // or more, the leading ones must be valid options and exactly two names must remain. The later
    // rows reach one file by several routes, which must be refused as output before it is opened
    // for writing.
    const StartCase cases[] = {
        {"no argument", {}, USAGE},
        {"one argument", {"in.asm"}, USAGE},
        {"three arguments", {"in.asm", "new.asm", "x.asm"}, USAGE},
        {"an unknown level", {"-O3", "in.asm", "new.asm"}, USAGE},
        {"a level and three names", {"-O2", "in.asm", "new.asm", "x.asm"}, USAGE},
        {"a level and one name: two file names", {"-O2", "in.asm"}, BAD_INPUT},
        {"--help and more", {"--help", "--version"}, BAD_INPUT},
        {"--version and two names", {"--version", "in.asm", "new.asm"}, USAGE},
        {"two levels", {"-O1", "-O2", "in.asm", "new.asm"}, USAGE},
        {"an unknown rewrite", {"-O2", "-fno-no-such-rewrite", "in.asm", "new.asm"}, USAGE},
        {"a rewrite named in capitals", {"-fno-Byte-Moved-At-Once", "in.asm", "new.asm"}, USAGE},
        {"a rewrite named with blanks", {"-fno-byte moved at once", "in.asm", "new.asm"}, USAGE},
        {"-fno- without a name", {"-O2", "-fno-", "in.asm", "new.asm"}, USAGE},
        {"an option after the file names", {"in.asm", "new.asm", "-O2"}, USAGE},
        {"an option between the file names", {"in.asm", "-O2", "new.asm"}, USAGE},
        {"a lone option and a name: two file names", {"-fcalling-convention", "in.asm"}, BAD_INPUT},
        {"missing input, existing output", {"missing.asm", "out.asm"}, BAD_INPUT},
        {"directory as input", {"sub", "new.asm"}, BAD_INPUT},
        {"empty input name", {"", "new.asm"}, BAD_INPUT},
        {"output in a missing directory", {"in.asm", "nodir/new.asm"}, BAD_OUTPUT},
        {"directory as output", {"in.asm", "sub"}, BAD_OUTPUT},
        {"same name", {"in.asm", "in.asm"}, BAD_OUTPUT},
        {"same name in capitals", {"in.asm", "IN.ASM"}, BAD_OUTPUT},
        {"same file through a directory", {"in.asm", "sub/../in.asm"}, BAD_OUTPUT},
        {"hard link", {"in.asm", "hard.asm"}, BAD_OUTPUT},
        {"symbolic link", {"in.asm", "soft.asm"}, BAD_OUTPUT},
    };
    for (const StartCase& c : cases) {
        // A new directory for each row keeps one row's damage from showing up as a failure of the
        // next.
        TempDir dir;
        // The input has to exist before the hard link to it can be made. Its mixed line ends would
        // reveal a file that was rewritten, even with the same lines.
        writeFile(dir.file("in.asm"), "* keep me\r\n CLR 1\n");
        writeFile(dir.file("out.asm"), "old output\r\n");
        // Serves three rows: a directory given as input, one given as output, and the step through
        // "sub/../in.asm", which resolves only if the directory exists.
        fs::create_directory(dir.file("sub"));
        fs::create_hard_link(dir.file("in.asm"), dir.file("hard.asm"));
        // A relative link target is resolved from the link's own directory, so "in.asm" means the
        // file beside it, not one in the test's working directory.
        fs::create_symlink("in.asm", dir.file("soft.asm"));
        // Taken after the whole set-up and before the run. The listing holds contents as well as
        // names, so an emptied or overwritten file is noticed, not just a new or missing one.
        const auto before = directoryListing(dir.path());

        ToolRun run = runTool(c.args, dir);
        EXPECT_EQ(run.console, c.console) << c.label;
        EXPECT_EQ(run.status, FAILED) << c.label;
        EXPECT_EQ(directoryListing(dir.path()), before) << c.label;
    }
}

// --help and --version answer alone, with status 0 and no file touched; -O1 is the default level,
// -O2 the second; with two arguments both are file names, whatever they look like.
TEST(Cli, AnswersHelpAndVersionAndTakesALevel) {
    TempDir dir;
    writeFile(dir.file("in.asm"), " MOV @A,8\n MOV 8,@B\n LI 8,1\n");
    // The name is in small letters because the tool lower-cases file names: the argument "-O2",
    // when taken as a file name, opens this file.
    writeFile(dir.file("-o2"), " CLR 1\n");
    ToolRun help = runTool({"--help"}, dir);
    EXPECT_TRUE(help.console.starts_with(
        "Usage: velm [-O1 | -O2] [-fno-NAME]... [-fcalling-convention] INPUT OUTPUT\r\n"))
        << help.console;
    EXPECT_NE(help.console.find("  -O2 "), std::string::npos) << help.console;
    // The option also stands in the usage line, so the search includes the CRLFs and the indent to
    // find the line that is its own entry.
    EXPECT_NE(help.console.find("\r\n  -fcalling-convention\r\n"), std::string::npos)
        << help.console;
    // The rewrites' option names, made from the table's names.
    EXPECT_NE(help.console.find("\r\n  immediate-of-1-or-2-made-inc-inct-dec-or-dect\r\n"),
              std::string::npos)
        << help.console;
    EXPECT_NE(help.console.find("\r\n  store-of-a-constant (also -O1)\r\n"), std::string::npos)
        << help.console;
    // Walks the text from one CRLF to the next. `end - start` is the line's length without its
    // CRLF, at most 80, and adding 2 steps over the CRLF.
    for (std::size_t start = 0, end; (end = help.console.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        EXPECT_LE(end - start, 80U) << help.console.substr(start, end - start);
    EXPECT_EQ(help.status, 0);
    ToolRun version = runTool({"--version"}, dir);
    EXPECT_EQ(version.console, "velm (VELM) 1.1\r\nLicense: MIT\r\n");
    EXPECT_EQ(version.status, 0);
    // Still just the two files written above, so neither answer has created anything.
    EXPECT_EQ(directoryListing(dir.path()).size(), 2U);

    // The first two moves pass a word from A to B through register 8. Only -O2 joins them, which
    // makes the pair show the level in force. The LI after them gives register 8 a new value, so
    // the joined move loses nothing.
    const std::string unchanged = HEADER + " MOV @A,8\r\n MOV 8,@B\r\n LI 8,1\r\n";
    const std::string combined = HEADER + " MOV @A,@B\r\n LI 8,1\r\n";
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"in.asm", "out.asm"}, unchanged},
        {{"-O1", "in.asm", "out.asm"}, unchanged},
        {{"-O2", "in.asm", "out.asm"}, combined},
        {{"-O2", "out.asm"}, HEADER + " CLR 1\r\n"}, // a file called -O2 (lower-cased)
    };
    for (const auto& [args, output] : runs) {
        // The runs share one directory, so from the second on they also replace an existing
        // out.asm.
        ToolRun run = runTool(args, dir, "out.asm");
        EXPECT_EQ(run.output, output) << args[0];
        EXPECT_EQ(run.status, COMPLETE) << args[0];
    }
}

// `options` are placed before the file names, `output` holds lines without line ends, and
// `rewrites` and `saved` are the totals expected on the console.
struct OptionCase {
    const char* label;
    std::vector<std::string> options;
    std::string input;
    std::vector<std::string> output; // the lines after the header
    int rewrites;
    int saved;
};

// -fno-NAME turns off the rows of the run's level that have the name, in any place before the
// file names; the other rewrites still apply. -fcalling-convention lets -O2 write a store whose
// value calls a routine directly to its slot.
TEST(Cli, TakesRuleOptions) {
    // Holds one place for each of two -O2 rewrites. Joining the moves turns 4 + 4 bytes into 6,
    // and AI 3,1 made INC 3 turns 4 into 2, so both together save 4 bytes and either alone saves
    // 2.
    const std::string twoRewrites = " MOV @A,8\n MOV 8,@B\n LI 8,1\n AI 3,1\n B *11\n";
    const std::string defaultFolds =
        " MOV @P,8\n MOV 8,9\n LI 8,3\n MOV 8,*9\n LI 8,5\n NEG 8\n BL 15\n";
    // a = f(A): the slot's address pushed, then the argument, the call, and the argument popped.
    const std::string storeOfACall = " MOV 14,8\n INCT 8\n BL 15\n MOV @A,8\n BL 15\n BL @F\n"
                                     " INCT 14\n MOV *14+,9\n MOV 8,*9\n B *11\n";
    // An option name is the rewrite's name in small letters with hyphens for blanks, after
    // "-fno-".
    const std::string combined = "-fno-load-and-store-combined-into-one-move";
    const std::string shortImmediate = "-fno-immediate-of-1-or-2-made-inc-inct-dec-or-dect";
    // A name that the run's level lacks is accepted without effect, and so is a repeated one. In
    // the store of a call, the convention drops the three 2-byte lines that push the slot's
    // address and replaces the two 2-byte lines at the end with one 4-byte move, saving 6. The
    // slot becomes @2(14) because, with no address pushed, register 14 is back at its starting
    // value once the argument is popped.
    const OptionCase cases[] = {
        {"-O2", {"-O2"}, twoRewrites, {" MOV @A,@B", " LI 8,1", " INC 3", " B *11"}, 2, 4},
        {"one rewrite off",
         {"-O2", combined},
         twoRewrites,
         {" MOV @A,8", " MOV 8,@B", " LI 8,1", " INC 3", " B *11"},
         1,
         2},
        {"the other off, before the level",
         {shortImmediate, "-O2"},
         twoRewrites,
         {" MOV @A,@B", " LI 8,1", " AI 3,1", " B *11"},
         1,
         2},
        {"both off",
         {"-O2", combined, shortImmediate},
         twoRewrites,
         {" MOV @A,8", " MOV 8,@B", " LI 8,1", " AI 3,1", " B *11"},
         0,
         0},
        {"the same name twice",
         {"-O2", combined, combined},
         twoRewrites,
         {" MOV @A,8", " MOV 8,@B", " LI 8,1", " INC 3", " B *11"},
         1,
         2},
        // Row 0 of the default table is row 10 of -O2's: the name, not the place, counts.
        {"a default rewrite off at the default level",
         {"-fno-register-copy-folded-into-the-load"},
         defaultFolds,
         {" MOV @P,8", " MOV 8,9", " LI 8,3", " MOV 8,*9", " LI 8,-5", " BL 15"},
         1,
         2},
        {"another default rewrite off",
         {"-O1", "-fno-negated-constant-folded-into-its-load"},
         defaultFolds,
         {" MOV @P,9", " LI 8,3", " MOV 8,*9", " LI 8,5", " NEG 8", " BL 15"},
         1,
         2},
        {"a rewrite of -O2 only, at the default level",
         {"-fno-store-written-directly-to-its-slot"},
         defaultFolds,
         {" MOV @P,9", " LI 8,3", " MOV 8,*9", " LI 8,-5", " BL 15"},
         2,
         4},
        // Without the convention the call may read register 9, so the store is left alone.
        {"a store of a call",
         {"-O2"},
         storeOfACall,
         {" MOV 14,8", " INCT 8", " BL 15", " MOV @A,8", " BL 15", " BL @F", " INCT 14",
          " MOV *14+,9", " MOV 8,*9", " B *11"},
         0,
         0},
        {"a store of a call, with the convention",
         {"-O2", "-fcalling-convention"},
         storeOfACall,
         {" MOV @A,8", " BL 15", " BL @F", " INCT 14", " MOV 8,@2(14)", " B *11"},
         1,
         6},
        {"the convention at the default level",
         {"-fcalling-convention"},
         storeOfACall,
         {" MOV 14,8", " INCT 8", " BL 15", " MOV @A,8", " BL 15", " BL @F", " INCT 14",
          " MOV *14+,9", " MOV 8,*9", " B *11"},
         0,
         0},
        {"the convention with its rewrite off",
         {"-O2", "-fcalling-convention", "-fno-store-written-directly-to-its-slot"},
         storeOfACall,
         {" MOV 14,8", " INCT 8", " BL 15", " MOV @A,8", " BL 15", " BL @F", " INCT 14",
          " MOV *14+,9", " MOV 8,*9", " B *11"},
         0,
         0},
    };
    for (const OptionCase& c : cases) {
        // Adds the row's label to each failure in this pass of the loop, so the checks below need
        // no message.
        SCOPED_TRACE(c.label);
        ToolRun run = runOnInput(c.input, c.options);
        // Counting LFs gives the tool's line total only while each input line ends in LF and is no
        // longer than 80 characters, since a longer one is counted again for its second part.
        const auto lineCount = std::count(c.input.begin(), c.input.end(), '\n');
        EXPECT_EQ(run.console, report(lineCount, c.rewrites, c.saved));
        EXPECT_EQ(run.output, HEADER + crlfLines(c.output));
        EXPECT_EQ(run.status, COMPLETE);
    }
}

// The arguments as typed, beside the names the files must really have on disk.
struct NameCase {
    std::vector<std::string> args;
    std::string inputFile;  // where the input is placed
    std::string outputFile; // where the output must appear
};

// Only the part after the last slash is lower-cased: "Data/In.Asm" reads Data/in.asm, and
// "Sub/OUT.ASM" writes Sub/out.asm. The directories keep their capitals, which a case-sensitive
// file system needs to find them.
TEST(Cli, CapitalsInFileNamesOnlyInTheFileNamePart) {
    const NameCase cases[] = {
        {{"IN.ASM", "OUT.ASM"}, "in.asm", "out.asm"},
        {{"Data/In.Asm", "Sub/OUT.ASM"}, "Data/in.asm", "Sub/out.asm"},
    };
    for (const NameCase& c : cases) {
        TempDir dir;
        // Both directories are made even for the row that uses neither, because the expected
        // listing below names them for each row.
        fs::create_directory(dir.file("Data"));
        fs::create_directory(dir.file("Sub"));
        writeFile(dir.file(c.inputFile), " CLR 1\n");

        ToolRun run = runTool(c.args, dir, c.outputFile);
        EXPECT_EQ(run.console, report(1, 0, 0)) << c.args[1];
        EXPECT_EQ(run.output, HEADER + " CLR 1\r\n") << c.args[1];
        EXPECT_EQ(run.status, COMPLETE);
        // The whole directory is compared, so an extra file under the capital spelling would fail
        // too. Directories are listed with a final slash and empty contents, and the input must
        // still have its LF.
        const std::map<std::string, std::string> expected = {
            {"Data/", ""},
            {"Sub/", ""},
            {c.inputFile, " CLR 1\n"},
            {c.outputFile, HEADER + " CLR 1\r\n"},
        };
        EXPECT_EQ(directoryListing(dir.path()), expected) << c.args[1];
    }
}

} // namespace
