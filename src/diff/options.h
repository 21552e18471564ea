// The command line of velm-diff: [-O1 | -O2] [-fno-NAME]... [-fcalling-convention]
// [--color[=WHEN]] [--help] [--version] [--] INPUT.
#pragma once

#include "rules/dispatch.h"

#include <string>

enum class ColorWhen : unsigned char { NEVER, ALWAYS, AUTO };
enum class Request : unsigned char { DIFF, HELP, VERSION, BAD_USAGE };

struct DiffOptions {
    Request request = Request::DIFF;
    ColorWhen color = ColorWhen::NEVER; // no colour unless asked for
    RuleSettings rules;                 // the rewrites shown: velm's, or velm -O2's, and
                                        // the options that change them, as velm's
    char* input = nullptr;              // the INPUT argument itself: it is lower-cased in place
    std::string problem;                // for BAD_USAGE: what is wrong, for the message
};

// Reads the arguments (argv[0] is the program). --help and --version answer at once; -O1 and -O2
// choose the rewrites (the last one given counts), -fno-NAME turns one off and
// -fcalling-convention lets -O2 assume the compiler's convention, as for velm; an unknown option
// or NAME, a bad WHEN, or not exactly one INPUT makes a BAD_USAGE. After "--" every argument is
// an INPUT, and so is "-" (a file of that name).
DiffOptions parseDiffOptions(int argc, char** argv);

// The text that --help prints.
std::string diffHelpText();
