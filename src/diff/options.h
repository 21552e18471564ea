// The command line of velm-diff: [-O1 | -O2] [--color[=WHEN]] [--help] [--version] [--] INPUT.
#pragma once

#include "rules/dispatch.h"

#include <string>

enum class ColorWhen : unsigned char { NEVER, ALWAYS, AUTO };
enum class Request : unsigned char { DIFF, HELP, VERSION, BAD_USAGE };

struct DiffOptions {
    Request request = Request::DIFF;
    ColorWhen color = ColorWhen::NEVER; // no colour unless asked for
    Level level = Level::DEFAULT;       // the rewrites shown: velm's, or velm -O2's
    char* input = nullptr;              // the INPUT argument itself: it is lower-cased in place
    std::string problem;                // for BAD_USAGE: what is wrong, for the message
};

// Reads the arguments (argv[0] is the program). --help and --version answer at once; -O1 and -O2
// choose the rewrites (the last one given counts); an unknown option, a bad WHEN, or not exactly
// one INPUT makes a BAD_USAGE. After "--" every argument is
// an INPUT, and so is "-" (a file of that name).
DiffOptions parseDiffOptions(int argc, char** argv);

// The text that --help prints.
extern const char DIFF_HELP_TEXT[];
