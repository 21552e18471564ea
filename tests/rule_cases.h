// Tables of rewrite cases run end to end: each row is the input lines, the output lines after the
// header, and the three totals (lines read, rules applied, bytes saved). Lines are separated by
// "|" and keep their leading blank, as the compiler writes them.
#pragma once

#include <string>
#include <vector>

// What -O2 makes of a row where it differs from the default level.
struct O2Result {
    std::string output;
    long long rulesApplied = 0;
    long long bytesSaved = 0;
};

struct RuleCase {
    const char* name;
    std::string input;
    std::string output;
    long long linesRead;
    long long rulesApplied;
    long long bytesSaved;
    O2Result o2 = {}; // empty output: -O2 gives the default's lines and totals
};

// The lines of `text`, separated by "|".
std::vector<std::string> splitLines(const std::string& text);

// Runs the program with `options` on every case and compares the output file, the console and
// the exit status with the row.
void checkCases(const std::vector<RuleCase>& cases, const std::vector<std::string>& options = {});

// Runs every case at both levels: the default must give the row's lines and totals, -O2 its
// own where the row has them and the default's otherwise.
void checkBothLevels(const std::vector<RuleCase>& cases);
