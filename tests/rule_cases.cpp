#include "rule_cases.h"

#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The number in front of `label` in a console report, or -1.
long long reportedTotal(const std::string& console, const std::string& label) {
    std::size_t at = console.find(label);
    if (at == std::string::npos)
        return -1;
    std::size_t start = console.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return std::atoll(console.substr(start, at - start).c_str());
}

} // namespace

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        lines.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return lines;
}

void checkCases(const std::vector<RuleCase>& cases, const std::vector<std::string>& options) {
    for (const RuleCase& c : cases) {
        ToolRun run = runOnInput(crlfLines(splitLines(c.input)), options);
        std::vector<std::string> expected = splitLines(c.output);
        expected.insert(expected.begin(), "*velm-optimizer v1.1/g");
        EXPECT_EQ(run.output, crlfLines(expected)) << c.name << "\ninput: " << c.input;
        EXPECT_EQ(run.console, report(c.linesRead, c.rulesApplied, c.bytesSaved)) << c.name;
        EXPECT_EQ(run.status, 7) << c.name;
    }
}

void checkO2SavesAtLeast(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        ToolRun run = runOnInput(crlfLines(splitLines(c.input)), {"-O2"});
        EXPECT_EQ(run.status, 7) << c.name;
        EXPECT_EQ(reportedTotal(run.console, " source lines processed"), c.linesRead) << c.name;
        EXPECT_GE(reportedTotal(run.console, " bytes of memory saved"), c.bytesSaved)
            << c.name << " at -O2\ninput: " << c.input << "\nconsole: " << run.console
            << "output: " << run.output;
    }
}
