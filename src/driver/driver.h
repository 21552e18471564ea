// The driver: the command line, the opening of the two files, the scan loop and the report.
#pragma once

#include "rules/dispatch.h"

#include <cstdint>
#include <string_view>

// Exit statuses. A complete run ends with 7, not 0, as it always has: build scripts test for 7.
inline constexpr int STATUS_COMPLETE = 7;    // both files processed, nothing failed
inline constexpr int STATUS_FAILED = 1;      // usage, a file refused, or a read or write error
inline constexpr int STATUS_HELP = 0;        // --help or --version answered
inline constexpr int NUMBER_FIELD_WIDTH = 5; // totals are right-aligned in at least this
inline constexpr int NUMBER_FIELD_SIZE = 24; // room for any 64-bit value, sign and terminator
inline constexpr char HEADER_LINE[] = "*velm-optimizer v1.1/g";

// Runs the whole tool for the given command line (argv[0] is the program) and returns the exit
// status. The file names in argv are lower-cased in place.
int runVelm(int argc, char** argv);

// The scan loop: reads every line of inputChannel through the window, lets the rules the settings
// ask for rewrite what they recognise and copies the rest to outputChannel. The window must be in
// its initial state and both channels open.
void scanInput(const RuleSettings& settings);
inline void scanInput(Level level) {
    scanInput(RuleSettings{level});
}

// Writes `text` to the standard output unchanged, with no line end added.
void consoleWrite(std::string_view text);

// Writes `value` in decimal into `buffer` (NUMBER_FIELD_SIZE bytes), right-aligned in a field of
// `width` characters, or wider when the number needs it, with a minus sign before the first
// digit of a negative value. Returns the buffer, NUL-terminated.
char* formatNumberField(int64_t value, char* buffer, int width);
