// What the semantic tests share: running the built tool on a program's lines at a level, reading
// its report and output file, and comparing the input and the output by running both from the
// same random machine states, with a failing program narrowed down to a short stretch.
#pragma once

#include "program_generator.h"
#include "tms9900.h"
#include "tool_runner.h"

#include "rules/rewrite_log.h"

#include "rules/rule_tables.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace semantics {

inline constexpr int kStatesPerProgram = 4;
inline constexpr std::uint64_t kDefaultSeed = 0x5E4A471C5;
inline const std::string kHeader = "*velm-optimizer v1.1/g";

// The options that choose an optimization level: none for the default, -O2, and -O2 assuming the
// compiler's calling convention.
using LevelOptions = std::vector<std::string>;
inline const LevelOptions kDefaultLevel = {};
inline const LevelOptions kLevel2 = {"-O2"};
inline const LevelOptions kLevel2Convention = {"-O2", "-fcalling-convention"};

// True when `level` assumes the calling convention.
bool assumesConvention(const LevelOptions& level);

std::string levelName(const LevelOptions& level);

// The lines numbered from 1, one a line, for a failure report.
std::string listing(const std::vector<std::string>& lines);

// Runs both programs from one random state; returns the first difference, or an empty text when
// the runs agree. Pushes below the start's stack pointer are left out of the ordered write lists
// (see CompareOptions::stackBase). With options.followsJumps the runs follow jumps, and with
// options.callingConvention they assume the compiler's calling convention (see FlowOptions).
std::string compareFrom(const std::vector<std::string>& input,
                        const std::vector<std::string>& output, const StateConstraints& constraints,
                        std::uint64_t stateSeed, const CompareOptions& options = {});

// Runs the tool at `level` on `lines`, each ended by `lineEnd`, through the shared runner (which
// reads VELM_EXE and VELM_LAUNCHER).
::ToolRun runOnLines(const std::vector<std::string>& lines, const char* lineEnd,
                     const LevelOptions& level);

// The number in front of `label` on its console line, or -1.
int reportedTotal(const std::string& console, const std::string& label);

// The bytes saved in the report, or -1.
int reportedBytes(const std::string& console);

// True when `row` makes the rewrites of `expected`.
inline bool isRow(const RuleRow* row, const RuleRow& expected) {
    return row != nullptr && row->name == expected.name;
}

// One rewrite as the tool's core recorded it, with the lines it wrote.
struct Rewrite {
    const RuleRow* rule = nullptr;     // the row of the -O2 table that began it
    int steps = 0;                     // rules that made it: more than one where its lines were
                                       // rewritten again
    std::vector<const RuleRow*> rules; // the row of each step, the first one's first
    int linesReplaced = 0;
    std::vector<std::string> output;
};

// Runs the tool's core in-process at -O2 (assuming the calling convention when asked) on `lines`;
// returns its rewrites by their first input line, and what it wrote (no header line) in `output`
// (nothing when the input cannot be read).
std::map<std::size_t, Rewrite> rewritesAtO2(const std::vector<std::string>& lines,
                                            std::vector<std::string>& output,
                                            bool callingConvention = false);

// The lines after the header; false if the file is not header + CR LF lines.
bool splitOutput(const std::string& file, std::vector<std::string>& lines);

// The seed of the state `state` of the program drawn with `programSeed`.
std::uint64_t stateSeed(std::uint64_t programSeed, int state);

// The seed of the first program: VELM_SEMANTICS_SEED, or the default.
std::uint64_t baseSeed();

// How many times the test run's programs to generate: VELM_SEMANTICS_SCALE, or 1.
int programScale();

// The first difference over all the states of a program, or an empty text. The runs follow
// jumps where `options` says so (CompareOptions::followsJumps).
std::string firstDifference(const std::vector<std::string>& input,
                            const std::vector<std::string>& output, const GeneratedProgram& program,
                            std::uint64_t programSeed, const CompareOptions& options = {});

// Narrows a failing program to its shortest failing stretch between two cut points, and
// describes it: input, output and the first difference.
std::string describeFailure(const GeneratedProgram& program, std::uint64_t programSeed,
                            const LevelOptions& level, const CompareOptions& options = {});

} // namespace semantics
