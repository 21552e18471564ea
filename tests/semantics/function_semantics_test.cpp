// Whole C-like functions in the compiler's form, with near-form variants among their statements,
// judged by execution at the default level, at -O2 and at -O2 -fcalling-convention: the runs
// follow the functions' jumps, and the output must compute what the input computes from random
// machine states, allowing under the convention only what it assumes at calls and returns. The
// rewrites read in-process from the tool's core must reach every -O2 rewrite of the functions'
// forms a few times.
#include "function_generator.h"
#include "rng.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace semantics {
namespace {

constexpr int kPrograms = 24;
constexpr int kMinimumPerRule = 3;
constexpr int kFailuresDescribed = 3;

// The -O2 rewrites of whole functions that the programs must reach.
const RuleRow* const kRequiredRows[] = {&rule_lines::INDEX_WITHOUT_PUSHED_BASE,
                                        &rule_lines::INDEXED_TABLE,
                                        &rule_lines::INDEXED_OFFSET,
                                        &rule_lines::CONSTANT_ADDRESS,
                                        &rule_lines::SHORT_IMMEDIATE,
                                        &rule_lines::DROP_REDUNDANT_TEST,
                                        &rule_lines::POP_FOUR_BYTES,
                                        &rule_lines::READ_MODIFY_WRITE,
                                        &rule_lines::MODIFY_IN_MEMORY,
                                        &rule_lines::DROP_DEAD_LOAD,
                                        &rule_lines::ADDRESS_INTO_9,
                                        &rule_lines::MOVE_BYTE,
                                        &rule_lines::DROP_STORED_RELOAD,
                                        &rule_lines::PUSHED_OPERAND,
                                        &rule_lines::STORE_DIRECT,
                                        &rule_lines::STORE_THROUGH_POINTER,
                                        &rule_lines::MOVE_COMBINED};

struct Coverage {
    // By rule name: the steps it made at -O2 and at -O2 -fcalling-convention.
    std::map<std::string, std::array<int, 2>> rules;
    std::map<std::string, int> statements;
    std::map<std::string, int> variants;
    int storesAcrossCalls = 0; // rewrites under the convention whose lines hold a call
    int programs = 0;
    long lines = 0;
    long bytes[3] = {};
};

// Counts the steps of the rewrites, and under the convention those whose lines hold a call.
void countRewrites(const std::map<std::size_t, Rewrite>& rewrites,
                   const std::vector<std::string>& lines, int column, Coverage& coverage) {
    for (const auto& [first, rewrite] : rewrites) {
        for (const RuleRow* row : rewrite.rules) {
            ++coverage.rules[std::string(row->name)][static_cast<std::size_t>(column)];
        }
        if (column == 1) {
            for (std::size_t i = first; i < first + static_cast<std::size_t>(rewrite.linesReplaced);
                 ++i) {
                if (lines[i].starts_with(" BL @")) {
                    ++coverage.storesAcrossCalls;
                    break;
                }
            }
        }
    }
}

void printCoverage(const Coverage& coverage) {
    std::cout << "rewrites made, by rule: -O2, -O2 -fcalling-convention\n";
    for (const RuleRow& row : O2_RULES) {
        const auto found = coverage.rules.find(std::string(row.name));
        const std::array<int, 2> counts =
            found == coverage.rules.end() ? std::array<int, 2>{} : found->second;
        std::cout << "  " << std::left << std::setw(58) << row.name << std::right << std::setw(6)
                  << counts[0] << std::setw(6) << counts[1] << "\n";
    }
    std::cout << "rewrites under the convention across a call: " << coverage.storesAcrossCalls
              << "\nstatements, by kind:";
    for (const auto& [kind, count] : coverage.statements) {
        std::cout << " " << kind << " " << count << ";";
    }
    std::cout << "\nnear-form variants placed:\n";
    for (const auto& [name, count] : coverage.variants) {
        std::cout << "  " << std::left << std::setw(64) << name << std::right << std::setw(6)
                  << count << "\n";
    }
    std::cout << "programs " << coverage.programs << ", lines " << coverage.lines
              << "; bytes saved: " << coverage.bytes[0] << " at the default level, "
              << coverage.bytes[1] << " at -O2, " << coverage.bytes[2]
              << " at -O2 -fcalling-convention\n";
}

// Every function computes the same after velm at each level; -O2 saves at least what the
// default does and the convention at least what -O2 does; the core in-process writes what velm
// writes; and the programs reach every rewrite of whole functions, the convention's too.
TEST(FunctionSemantics, WholeFunctionsKeepTheirMeaningAtEveryLevel) {
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    // Each seed its own programs: the first program's seed is drawn from it.
    const std::uint64_t seed = Rng(baseSeed()).next();
    Coverage coverage;
    int failures = 0;
    for (int p = 0; p < kPrograms * programScale() && failures < kFailuresDescribed; ++p) {
        const std::uint64_t programSeed = seed + static_cast<std::uint64_t>(p);
        const FunctionProgram program = generateFunctionProgram(programSeed);
        const std::vector<std::string>& lines = program.program.lines;
        const char* lineEnd = p % 2 == 0 ? "\r\n" : "\n";
        const std::string context =
            "program seed " + std::to_string(programSeed) + "\ninput:\n" + listing(lines);
        const LevelOptions levels[] = {kDefaultLevel, kLevel2, kLevel2Convention};
        std::vector<std::string> outputs[3];
        for (int l = 0; l < 3; ++l) {
            const ::ToolRun run = runOnLines(lines, lineEnd, levels[l]);
            ASSERT_EQ(run.status, 7) << levelName(levels[l]) << "\n" << context << run.console;
            ASSERT_TRUE(splitOutput(run.output, outputs[l])) << context;
            coverage.bytes[l] += reportedBytes(run.console);
            CompareOptions options;
            options.followsJumps = true;
            options.callingConvention = assumesConvention(levels[l]);
            options.routines = &program.routines;
            if (!firstDifference(lines, outputs[l], program.program, programSeed, options)
                     .empty()) {
                ADD_FAILURE() << describeFailure(program.program, programSeed, levels[l], options);
                ++failures;
            }
        }
        for (int column = 0; column < 2; ++column) {
            std::vector<std::string> inProcess;
            const std::map<std::size_t, Rewrite> rewrites =
                rewritesAtO2(lines, inProcess, column == 1);
            ASSERT_EQ(inProcess, outputs[column + 1])
                << "the core in-process and velm " << levelName(levels[column + 1])
                << " wrote different lines\n"
                << context;
            countRewrites(rewrites, lines, column, coverage);
        }
        for (const auto& [kind, count] : program.statements) {
            coverage.statements[kind] += count;
        }
        for (const auto& [name, count] : program.variants) {
            coverage.variants[name] += count;
        }
        ++coverage.programs;
        coverage.lines += static_cast<long>(lines.size());
    }
    printCoverage(coverage);
    EXPECT_GE(coverage.bytes[1], coverage.bytes[0]) << "-O2 saves less than the default level";
    EXPECT_GE(coverage.bytes[2], coverage.bytes[1]) << "the convention saves less than -O2";
    if (failures > 0) {
        return;
    }
    for (const RuleRow* row : kRequiredRows) {
        const auto found = coverage.rules.find(std::string(row->name));
        EXPECT_GE(found == coverage.rules.end() ? 0 : found->second[0], kMinimumPerRule)
            << "rewrites at -O2 by \"" << row->name << "\"";
    }
    EXPECT_GE(coverage.storesAcrossCalls, kMinimumPerRule)
        << "rewrites under the calling convention whose lines hold a call";
}

} // namespace
} // namespace semantics
