/*
 * Checks an optimizer by running its input and its output on the same simulated machine and
 * reporting where the two runs part. A program's lines go through the built tool, the result is
 * split back into lines, and both texts run from several seeded random states until one shows a
 * difference. A failing program is then cut down by repeating that whole cycle on shorter
 * stretches. A separate path drives the optimizer's core inside the test process through its
 * global channels, counters and log, so it must set these up before each scan and cannot overlap
 * another scan. Failures travel as text, and an empty string means agreement.
 */
#include "tool_checks.h"

#include "driver/driver.h"
#include "io/channels.h"
#include "io/line_window.h"
#include "io/run_counters.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace semantics {

std::string levelName(const LevelOptions& level) {
    if (level.empty()) {
        return "the default level";
    }
    std::string name;
    for (const std::string& option : level) {
        name += (name.empty() ? "" : " ") + option;
    }
    return name;
}

bool assumesConvention(const LevelOptions& level) {
    return std::find(level.begin(), level.end(), "-fcalling-convention") != level.end();
}

std::string listing(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << std::setw(5) << i + 1 << " |" << lines[i] << "\n";
    }
    return out.str();
}

// Randomizes one machine and copies it, so both runs begin with identical registers, memory and
// CRU bits, and a difference can come only from the lines. A line the interpreter rejects becomes
// a returned text that says which side failed, so callers treat it like any other difference.
std::string compareFrom(const std::vector<std::string>& input,
                        const std::vector<std::string>& output, const StateConstraints& constraints,
                        std::uint64_t stateSeed, const CompareOptions& options) {
    Machine start(kWorkspace, programSymbols());
    randomizeState(start, constraints, stateSeed);
    Machine before = start;
    Machine after = start;
    // The jump limit keeps its default, so each backward jump is taken at most twice and a loop in
    // the text still ends.
    const FlowOptions flow{.callingConvention = options.callingConvention,
                           .routines = options.routines};
    const auto run = [&](Machine& machine, const std::vector<std::string>& lines) {
        if (options.followsJumps) {
            machine.runFollowingJumps(lines, flow);
        } else {
            machine.run(lines);
        }
    };
    try {
        run(before, input);
    } catch (const ExecutionError& e) {
        return std::string("input does not run: ") + e.what();
    }
    try {
        run(after, output);
    } catch (const ExecutionError& e) {
        return std::string("output does not run: ") + e.what();
    }
    // The stack base must come from the untouched start state, since either run may have moved
    // R14. It replaces any value the caller put in the options.
    CompareOptions hidingPushes = options;
    hidingPushes.stackBase = start.reg(14);
    return compareRuns(before, after, kStackFloor, hidingPushes);
}

::ToolRun runOnLines(const std::vector<std::string>& lines, const char* lineEnd,
                     const LevelOptions& level) {
    std::string input;
    for (const std::string& line : lines)
        input.append(line).append(lineEnd);
    return runOnInput(input, level);
}

// The number in front of `label` on its console line, or -1.
int reportedTotal(const std::string& console, const std::string& label) {
    // The label must be the last thing on its line. For the line "12 bytes of memory saved" and
    // the label " bytes of memory saved", the text between the previous newline and the label is
    // "12". A line with no leading number gives 0, not -1.
    const std::size_t at = console.find(label + "\r\n");
    if (at == std::string::npos) {
        return -1;
    }
    const std::size_t newline = console.rfind('\n', at);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return std::atoi(console.substr(start, at - start).c_str());
}

std::map<std::size_t, Rewrite> rewritesAtO2(const std::vector<std::string>& lines,
                                            std::vector<std::string>& output,
                                            bool callingConvention) {
    TempDir dir;
    const std::filesystem::path path = dir.file("in.asm");
    writeFile(path, crlfLines(lines));
    std::string name = path.string();
    std::string written;
    std::vector<RewriteRecord> log;
    output.clear();
    runCounters = RunCounters{};
    resetLineWindow();
    inputChannel = openChannel(name.data(), ChannelMode::Read);
    if (inputChannel == 0) {
        return {};
    }
    outputChannel = openMemoryChannel(written);
    // The log is a local vector reached through a global pointer, so the pointer is cleared after
    // the scan, before the vector goes out of scope.
    rewriteLog = &log;
    RuleSettings settings;
    settings.level = Level::O2;
    settings.callingConvention = callingConvention;
    scanInput(settings);
    rewriteLog = nullptr;
    closeChannel(inputChannel);
    closeChannel(outputChannel);
    inputChannel = outputChannel = 0;

    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find("\r\n", at);
        output.push_back(written.substr(at, end - at));
        at = end == std::string::npos ? written.size() : end + 2;
    }
    std::map<std::size_t, Rewrite> rewrites;
    std::int64_t shift = 0; // output line minus input line, between rewrites
    for (const RewriteRecord& record : log) {
        const std::int64_t from = record.firstLine + shift;
        Rewrite& rewrite = rewrites[static_cast<std::size_t>(record.firstLine)];
        rewrite.rule = record.steps.front().rule;
        rewrite.steps = static_cast<int>(record.steps.size());
        for (const RewriteStep& step : record.steps) {
            rewrite.rules.push_back(step.rule);
        }
        rewrite.linesReplaced = record.linesReplaced;
        for (std::int64_t at = from; at < record.outputEnd; ++at) {
            rewrite.output.push_back(output.at(static_cast<std::size_t>(at)));
        }
        shift = record.outputEnd - (record.firstLine + record.linesReplaced);
    }
    return rewrites;
}

// The lines after the header; false if the file is not header + CR LF lines.
bool splitOutput(const std::string& file, std::vector<std::string>& lines) {
    // Lines are appended, so the caller passes an empty vector; otherwise the header test would
    // look at an old line. On failure the vector may hold part of the file.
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

// The multiplier keeps neighbouring programs apart: seed 2 with state 3 gives 2000009, while seed
// 3 starts at 3000009. Overflow wraps, as the type is unsigned.
std::uint64_t stateSeed(std::uint64_t programSeed, int state) {
    return programSeed * 1000003u + static_cast<std::uint64_t>(state);
}

// The first difference over all the states of a program, or an empty text.
std::string firstDifference(const std::vector<std::string>& input,
                            const std::vector<std::string>& output, const GeneratedProgram& program,
                            std::uint64_t programSeed, const CompareOptions& options) {
    for (int s = 0; s < kStatesPerProgram; ++s) {
        const std::uint64_t seed = stateSeed(programSeed, s);
        const std::string difference =
            compareFrom(input, output, program.constraints, seed, options);
        if (!difference.empty()) {
            return difference + " (state seed " + std::to_string(seed) + ")";
        }
    }
    return {};
}

// Narrows a failing program to its shortest failing stretch between two cut
// points, and describes it: input, output and the first difference.
std::string describeFailure(const GeneratedProgram& program, std::uint64_t programSeed,
                            const LevelOptions& level, const CompareOptions& options) {
    // Runs the tool again on lines [from, to), since a shorter text can be rewritten differently.
    // Each call overwrites input and output, so they describe the latest attempt. A missing or
    // malformed output file counts as a failure too.
    const auto attempt = [&](std::size_t from, std::size_t to, std::vector<std::string>& input,
                             std::vector<std::string>& output) {
        input.assign(program.lines.begin() + static_cast<std::ptrdiff_t>(from),
                     program.lines.begin() + static_cast<std::ptrdiff_t>(to));
        output.clear();
        const ::ToolRun run = runOnLines(input, "\r\n", level);
        if (!splitOutput(run.output, output)) {
            return std::string("no output file");
        }
        return firstDifference(input, output, program, programSeed, options);
    };
    std::vector<std::string> input;
    std::vector<std::string> output;
    std::size_t from = 0;
    std::size_t to = program.lines.size();
    std::string difference;
    // With cuts 0, 5, 9 and 14 in rising order, prefixes are tried first: if 0-5 passes and 0-9
    // fails, the end is fixed at 9. An empty prefix is skipped.
    for (std::size_t cut : program.cuts) {
        if (cut > 0 && !(difference = attempt(0, cut, input, output)).empty()) {
            to = cut;
            break;
        }
    }
    // Now the start moves back from the end: 5-9 is tried, then 0-9. Stopping at the first failure
    // leaves input, output and difference matching the stretch reported.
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
    // Base 0 lets the variable be decimal, or hexadecimal with 0x, so a seed can be pasted in
    // either form.
    const char* text = std::getenv("VELM_SEMANTICS_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 0) : kDefaultSeed;
}

int programScale() {
    const char* text = std::getenv("VELM_SEMANTICS_SCALE");
    const long scale = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    // Zero, negative and unreadable values fall back to 1, so a run is never scaled down to
    // nothing.
    return scale > 1 ? static_cast<int>(scale) : 1;
}

// The bytes saved in the report, or -1.
int reportedBytes(const std::string& console) {
    return reportedTotal(console, " bytes of memory saved");
}

} // namespace semantics
