// Tables of rewrite cases run end to end: each row is the input lines, the output lines after the
// header, and the three totals (lines read, rules applied, bytes saved). Lines are separated by
// "|" and keep their leading blank, as the compiler writes them.
#pragma once

#include <string>
#include <vector>

struct RuleCase {
    const char* name;
    std::string input;
    std::string output;
    long long linesRead;
    long long rulesApplied;
    long long bytesSaved;
};

// The lines of `text`, separated by "|".
std::vector<std::string> splitLines(const std::string& text);

// Runs the program with `options` on every case and compares the output file, the console and
// the exit status with the row.
void checkCases(const std::vector<RuleCase>& cases, const std::vector<std::string>& options = {});

// Runs every case's input at -O2: it must read the same lines and save at least the row's bytes.
void checkO2SavesAtLeast(const std::vector<RuleCase>& cases);
