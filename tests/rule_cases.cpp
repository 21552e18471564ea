/*
 * Runs tables of rule cases through the tool and checks output, console report and exit status,
 * first with default options, then at -O2 with whatever expectations differ there.
 */
#include "rule_cases.h"

#include "tool_runner.h"

#include <gtest/gtest.h>

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Start may equal the size, so a closing bar adds an empty last line: "a|" gives "a" and "",
    // and empty text gives one empty line.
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
        // Cases leave out the header line that opens the output.
        expected.insert(expected.begin(), "*velm-optimizer v1.1/g");
        const char* level = options.empty() ? "" : " at -O2";
        EXPECT_EQ(run.output, crlfLines(expected)) << c.name << level << "\ninput: " << c.input;
        EXPECT_EQ(run.console, report(c.linesRead, c.rulesApplied, c.bytesSaved))
            << c.name << level;
        EXPECT_EQ(run.status, 7) << c.name << level;
    }
}

void checkBothLevels(const std::vector<RuleCase>& cases) {
    checkCases(cases);
    std::vector<RuleCase> atO2 = cases;
    for (RuleCase& c : atO2) {
        // With no -O2 output given, the default output and both counts must hold at -O2 too.
        if (c.o2.output.empty())
            continue;
        c.output = c.o2.output;
        c.rulesApplied = c.o2.rulesApplied;
        c.bytesSaved = c.o2.bytesSaved;
    }
    checkCases(atO2, {"-O2"});
}
