// Runs the optimizer on generated programs and checks, by executing the input
// and the output from the same random machine states, that every rewrite keeps
// the program's meaning: programs in the compiler's form, where every pattern
// must be rewritten, and programs close to it, where the rules must decline
// what they cannot prove and still rewrite the harmless variants.
#include "near_form_generator.h"
#include "program_generator.h"
#include "tms9900.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <sstream>

namespace semantics {
namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 30;
constexpr int kStatesPerProgram = 4;
constexpr int kMinimumRewritesPerRule = 50;
constexpr int kMinimumPerForm = 5;
constexpr int kNearFormProgramsPerCategory = 2;
constexpr std::uint64_t kDefaultSeed = 0x5E4A471C5;
const std::string kHeader = "*velm-optimizer v1.1/g";

std::vector<std::string> splitLines(const std::string& program) {
    std::vector<std::string> lines;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line, '/');) {
        lines.push_back(line);
    }
    return lines;
}

std::string listing(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << std::setw(5) << i + 1 << " |" << lines[i] << "\n";
    }
    return out.str();
}

// Runs both programs from one random state; returns the first difference, or
// an empty text when the runs agree.
std::string compareFrom(const std::vector<std::string>& input,
                        const std::vector<std::string>& output, const StateConstraints& constraints,
                        std::uint64_t stateSeed) {
    Machine start(kWorkspace, programSymbols());
    randomizeState(start, constraints, stateSeed);
    Machine before = start;
    Machine after = start;
    try {
        before.run(input);
    } catch (const ExecutionError& e) {
        return std::string("input does not run: ") + e.what();
    }
    try {
        after.run(output);
    } catch (const ExecutionError& e) {
        return std::string("output does not run: ") + e.what();
    }
    return compareRuns(before, after, kStackFloor);
}

// -- the interpreter --------------------------------------------------------

struct InterpreterCase {
    const char* name;
    const char* program; // lines separated by "/"
    int reg;             // register to check, or -1 for memory
    std::uint16_t address;
    std::uint16_t expected; // word, or byte when `isByte`
    bool isByte;
};

TEST(Interpreter, ExecutesTheCompilersInstructions) {
    // Start: R3 = >1234, R8 = >ABCD, R9 = X, R10 = the address of R8's low
    // byte, R14 = >D000, memory zero, the word at X = >0102, at X+2 = >0304.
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
    for (const InterpreterCase& c : cases) {
        SymbolTable symbols{{"X", 0x2000}, {"Y", 0x2002}, {"TAB", 0x6000}};
        Machine m(kWorkspace, symbols);
        m.setReg(3, 0x1234);
        m.setReg(8, 0xABCD);
        m.setReg(9, 0x2000);
        m.setReg(10, kWorkspace + 17);
        m.setReg(14, 0xD000);
        m.poke(0x2000, 1);
        m.poke(0x2001, 2);
        m.poke(0x2002, 3);
        m.poke(0x2003, 4);
        ASSERT_NO_THROW(m.run(splitLines(c.program))) << c.name;
        const std::uint16_t got = c.reg >= 0 ? m.reg(c.reg)
                                  : c.isByte ? m.readByte(c.address)
                                             : m.readWord(c.address);
        EXPECT_EQ(got, c.expected) << c.name << ": " << c.program;
    }
}

TEST(Interpreter, RejectsWhatItDoesNotUnderstand) {
    for (const char* line :
         {" INC *14,8", " MOV 8", " BL *15", "MOV 8,9", " XOR 1,2", "C$1 XOR 1,2",
          " MOV @UNKNOWN,8", " MOV @2(0),8", " MOV 16,8", " MOV @2(016),8", " LI 3,>", " LI 3,>G",
          " EQU $", "1$ MOV 8,9", " MOV 8 ,9", "", "   "}) {
        Machine m(kWorkspace, programSymbols());
        EXPECT_THROW(m.execute(line), ExecutionError) << "'" << line << "'";
    }
}

// -- the checker can fail ---------------------------------------------------

struct RewriteCase {
    const char* name;
    const char* input;
    const char* output;
    const char* difference; // expected start of the report; "" when equal
};

TEST(EquivalenceCheck, DetectsWrongRewrites) {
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
    };
    for (const RewriteCase& c : cases) {
        const std::string report = compareFrom(splitLines(c.input), splitLines(c.output), {}, 99);
        if (std::string(c.difference).empty()) {
            EXPECT_EQ(report, "") << c.name;
        } else {
            EXPECT_TRUE(report.starts_with(c.difference)) << c.name << ": " << report;
        }
    }
}

// -- the tool on generated programs -----------------------------------------

// The options that choose an optimization level: none for the default, -O2.
using LevelOptions = std::vector<std::string>;
const LevelOptions kDefaultLevel = {};
const LevelOptions kLevel2 = {"-O2"};

std::string levelName(const LevelOptions& level) {
    return level.empty() ? "the default level" : level.front();
}

// Runs the tool at `level` on `lines`, each ended by `lineEnd`, through the shared runner (which
// reads VELM_EXE and VELM_LAUNCHER).
::ToolRun runOnLines(const std::vector<std::string>& lines, const char* lineEnd,
                     const LevelOptions& level) {
    std::string input;
    for (const std::string& line : lines)
        input.append(line).append(lineEnd);
    return runOnInput(input, level);
}

// The number in front of `label` on its console line, or -1.
int reportedTotal(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label + "\r\n");
    if (at == std::string::npos) {
        return -1;
    }
    const std::size_t newline = console.rfind('\n', at);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return std::atoi(console.substr(start, at - start).c_str());
}

// The lines after the header; false if the file is not header + CR LF lines.
bool splitOutput(const std::string& file, std::vector<std::string>& lines) {
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    if (lines.empty() || lines.front() != kHeader) {
        return false;
    }
    lines.erase(lines.begin());
    return true;
}

std::uint64_t stateSeed(std::uint64_t programSeed, int state) {
    return programSeed * 1000003u + static_cast<std::uint64_t>(state);
}

// The first difference over all the states of a program, or an empty text.
std::string firstDifference(const std::vector<std::string>& input,
                            const std::vector<std::string>& output, const GeneratedProgram& program,
                            std::uint64_t programSeed) {
    for (int s = 0; s < kStatesPerProgram; ++s) {
        const std::uint64_t seed = stateSeed(programSeed, s);
        const std::string difference = compareFrom(input, output, program.constraints, seed);
        if (!difference.empty()) {
            return difference + " (state seed " + std::to_string(seed) + ")";
        }
    }
    return {};
}

// Narrows a failing program to its shortest failing stretch between two cut
// points, and describes it: input, output and the first difference.
std::string describeFailure(const GeneratedProgram& program, std::uint64_t programSeed,
                            const LevelOptions& level) {
    const auto attempt = [&](std::size_t from, std::size_t to, std::vector<std::string>& input,
                             std::vector<std::string>& output) {
        input.assign(program.lines.begin() + static_cast<std::ptrdiff_t>(from),
                     program.lines.begin() + static_cast<std::ptrdiff_t>(to));
        output.clear();
        const ::ToolRun run = runOnLines(input, "\r\n", level);
        if (!splitOutput(run.output, output)) {
            return std::string("no output file");
        }
        return firstDifference(input, output, program, programSeed);
    };
    std::vector<std::string> input;
    std::vector<std::string> output;
    std::size_t from = 0;
    std::size_t to = program.lines.size();
    std::string difference;
    for (std::size_t cut : program.cuts) {
        if (cut > 0 && !(difference = attempt(0, cut, input, output)).empty()) {
            to = cut;
            break;
        }
    }
    for (auto cut = program.cuts.rbegin(); cut != program.cuts.rend(); ++cut) {
        if (*cut < to && !(difference = attempt(*cut, to, input, output)).empty()) {
            from = *cut;
            break;
        }
    }
    std::ostringstream report;
    report << "the output at " << levelName(level) << " does not compute what the input computes\n"
           << "program seed " << programSeed << ", input lines " << from + 1 << " to " << to << "\n"
           << "first difference: " << difference << "\ninput:\n"
           << listing(input) << "output:\n"
           << listing(output);
    return report.str();
}

// The seed of the first program: VELM_SEMANTICS_SEED, or the default.
std::uint64_t baseSeed() {
    const char* text = std::getenv("VELM_SEMANTICS_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 0) : kDefaultSeed;
}

// The bytes saved in the report, or -1.
int reportedBytes(const std::string& console) {
    return reportedTotal(console, " bytes of memory saved");
}

// Compiler-form programs: at the default level the tool makes exactly the rewrites placed, and
// every one keeps the program's meaning; at -O2 it keeps the meaning too, and saves at least as
// many bytes as the default level.
void checkCompilerFormPrograms(const LevelOptions& level) {
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    ASSERT_TRUE(fs::exists(toolPath)) << toolPath;
    const std::uint64_t seed = baseSeed();
    const bool atDefault = level.empty();

    std::array<int, kRuleCount> exercised{};
    std::map<std::string, int> forms;
    int failures = 0;
    long savedHere = 0;
    long savedAtDefault = 0;
    for (int p = 0; p < kPrograms && failures < 3; ++p) {
        const std::uint64_t programSeed = seed + static_cast<std::uint64_t>(p);
        const GeneratedProgram program = generateProgram(programSeed);
        // Half the inputs end their lines in CR LF, half in LF.
        const char* lineEnd = p % 2 == 0 ? "\r\n" : "\n";
        const ::ToolRun run = runOnLines(program.lines, lineEnd, level);
        std::vector<std::string> output;
        const int placed = std::accumulate(program.rewrites.begin(), program.rewrites.end(), 0);
        const std::string context = "program seed " + std::to_string(programSeed) + " at " +
                                    levelName(level) + "\ninput:\n" + listing(program.lines) +
                                    "console:\n" + run.console;
        ASSERT_EQ(run.status, 7) << context;
        ASSERT_TRUE(splitOutput(run.output, output)) << "output is not the header and CR LF lines\n"
                                                     << context;
        const std::string both = context + "output:\n" + listing(output);
        ASSERT_EQ(reportedTotal(run.console, " source lines processed"),
                  static_cast<int>(program.lines.size()))
            << both;
        if (atDefault) {
            ASSERT_EQ(reportedTotal(run.console, " instructions optimized"), placed)
                << "the tool did not make exactly the rewrites placed\n"
                << both;
            ASSERT_EQ(output.size(),
                      program.lines.size() - static_cast<std::size_t>(program.linesRemoved))
                << both;
        } else {
            const int bytes = reportedBytes(run.console);
            const int defaultBytes =
                reportedBytes(runOnLines(program.lines, lineEnd, kDefaultLevel).console);
            ASSERT_GE(bytes, defaultBytes) << "-O2 saves less than the default level\n" << both;
            savedHere += bytes;
            savedAtDefault += defaultBytes;
        }
        if (!firstDifference(program.lines, output, program, programSeed).empty()) {
            ADD_FAILURE() << describeFailure(program, programSeed, level);
            ++failures;
        }
        for (int r = 0; r < kRuleCount; ++r) {
            exercised[static_cast<std::size_t>(r)] += program.rewrites[static_cast<std::size_t>(r)];
        }
        for (const auto& [name, count] : program.forms) {
            forms[name] += count;
        }
    }
    if (!atDefault) {
        std::cout << "bytes saved on the compiler-form programs: " << savedAtDefault
                  << " at the default level, " << savedHere << " at -O2\n";
        return;
    }
    std::cout << "rewrites exercised, by rule:\n";
    for (int r = 0; r < kRuleCount; ++r) {
        std::cout << "  " << std::left << std::setw(28) << ruleName(r)
                  << exercised[static_cast<std::size_t>(r)] << "\n";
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
        EXPECT_GE(forms[name], kMinimumPerForm) << name;
    }
}

TEST(SemanticEquivalence, EveryRewriteKeepsTheProgramsMeaning) {
    checkCompilerFormPrograms(kDefaultLevel);
}

TEST(SemanticEquivalence, EveryRewriteKeepsTheProgramsMeaningAtO2) {
    checkCompilerFormPrograms(kLevel2);
}

// Near-form programs hold one category of variants each. Every program must
// keep its meaning, and every category whose variants the rules' checks let
// through somewhere must see rewrites: a tool that declined everything near the
// form would pass the first check alone.
void checkNearFormPrograms(const LevelOptions& level) {
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    const std::uint64_t seed = baseSeed();

    int programs = 0;
    int rewritesChecked = 0;
    std::cout << "near-form programs at " << levelName(level)
              << " by category: rewrites the default's checks allow, rewrites made\n";
    for (int category = 0; category < kNearFormCount; ++category) {
        int allowed = 0;
        int made = 0;
        int failures = 0; // described, at most two per category
        std::map<std::string, int> forms;
        for (int p = 0; p < kNearFormProgramsPerCategory; ++p) {
            const std::uint64_t programSeed = seed +
                                              1000 * static_cast<std::uint64_t>(category + 1) +
                                              static_cast<std::uint64_t>(p);
            const GeneratedProgram program = generateNearFormProgram(programSeed, category);
            const ::ToolRun run = runOnLines(program.lines, p % 2 == 0 ? "\r\n" : "\n", level);
            std::vector<std::string> output;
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
            ASSERT_GE(rewrites, 0) << context;
            if (!firstDifference(program.lines, output, program, programSeed).empty()) {
                ADD_FAILURE() << nearFormName(category) << ": "
                              << (failures < 2 ? describeFailure(program, programSeed, level)
                                               : "program seed " + std::to_string(programSeed));
                ++failures;
            }
            ++programs;
            made += rewrites;
            allowed += std::accumulate(program.rewrites.begin(), program.rewrites.end(), 0);
            for (const auto& [name, count] : program.forms) {
                forms[name] += count;
            }
        }
        rewritesChecked += made;
        std::cout << "  " << std::left << std::setw(24) << nearFormName(category) << std::right
                  << std::setw(5) << allowed << std::setw(6) << made << "\n";
        if (allowed > 0) {
            EXPECT_GT(made, 0) << nearFormName(category)
                               << ": no rewrite, not even of the variants the checks let through";
        }
        for (const std::string& name : nearFormVariants(category)) {
            EXPECT_GT(forms[name], 0) << nearFormName(category) << ": no '" << name << "' placed";
        }
    }
    std::cout << "near-form programs checked: " << programs
              << ", rewrites checked: " << rewritesChecked << "\n";
}

TEST(SemanticEquivalence, NearFormProgramsKeepTheirMeaning) {
    checkNearFormPrograms(kDefaultLevel);
}

TEST(SemanticEquivalence, NearFormProgramsKeepTheirMeaningAtO2) {
    checkNearFormPrograms(kLevel2);
}

} // namespace
} // namespace semantics
