// Runs the built velm-diff (and velm, and GNU patch) for the velm-diff tests.
#pragma once

#include "tool_runner.h"

#include <string>
#include <vector>

struct DiffRun {
    std::string out;   // standard output
    std::string error; // standard error
    int status = -1;   // exit status
};

// The shell command that runs velm-diff with `args` (no program name). VELM_DIFF_EXE names the
// program (the one built with the tests by default), VELM_LAUNCHER, when set, a command to start
// it with.
std::string diffCommand(const std::vector<std::string>& args);

// Runs diffCommand(args) in `dir`.
DiffRun runDiffTool(const std::vector<std::string>& args, const TempDir& dir);

// Runs velm (VELM_EXE, or the one built with the tests) with `options` on `input` in `dir`,
// writing `output`; returns the console report.
ToolRun runVelmTool(const std::string& input, const std::string& output, const TempDir& dir,
                    const std::vector<std::string>& options = {});

// Runs `command` through the shell in `dir`, its standard output and error together in `out`.
DiffRun runShell(const std::string& command, const TempDir& dir);

// Quotes `text` for the shell.
std::string shellQuote(const std::string& text);

// The text with every CR LF turned into LF.
std::string lfLines(const std::string& text);
