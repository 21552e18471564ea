// The command line of velm-diff: [--color[=WHEN]] [--help] [--version] [--] INPUT.
#pragma once

#include <string>

enum class ColorWhen : unsigned char { NEVER, ALWAYS, AUTO };
enum class Request : unsigned char { DIFF, HELP, VERSION, BAD_USAGE };

struct DiffOptions {
    Request request = Request::DIFF;
    ColorWhen color = ColorWhen::NEVER; // no colour unless asked for
    char* input = nullptr;              // the INPUT argument itself: it is lower-cased in place
    std::string problem;                // for BAD_USAGE: what is wrong, for the message
};

// Reads the arguments (argv[0] is the program). --help and --version answer at once; an unknown
// option, a bad WHEN, or not exactly one INPUT makes a BAD_USAGE. After "--" every argument is
// an INPUT, and so is "-" (a file of that name).
DiffOptions parseDiffOptions(int argc, char** argv);

// The text that --help prints.
extern const char DIFF_HELP_TEXT[];
