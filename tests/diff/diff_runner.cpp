/*
 * Builds a shell command line from an argument list, runs it inside a given directory and hands
 * back its exit status and output. Tool runs go through runShell, which sends standard output and
 * standard error to two files in that directory, then reads and removes them. Arguments are quoted
 * one by one before they join the command.
 */
#include "diff_runner.h"

#include <cstdlib>
#include <sys/wait.h>

namespace {

// The value of the environment variable `name`, or `fallback` when it is unset or empty.
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The command that starts `program`: behind VELM_LAUNCHER when that is set.
std::string launch(const std::string& program) {
    // Joined unquoted, unlike the program, so the launcher may carry arguments of its own.
    std::string launcher = environmentOr("VELM_LAUNCHER", "");
    return (launcher.empty() ? "" : launcher + " ") + shellQuote(program);
}

} // namespace

// A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
// quote added and the quoting reopened: it's becomes 'it'\''s'. Empty text gives '', still an
// argument.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string lfLines(const std::string& text) {
    std::string lf;
    // A CR without an LF right after it stays, so CR CR LF becomes CR LF.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    return lf;
}

DiffRun runShell(const std::string& command, const TempDir& dir) {
    auto out = dir.file(".out");
    auto error = dir.file(".error");
    std::string line = "cd " + shellQuote(dir.path().string()) + " && " + command + " >" +
                       shellQuote(out.string()) + " 2>" + shellQuote(error.string());
    DiffRun run;
    int status = std::system(line.c_str());
    // -1 stands for a shell that did not exit normally, for example one ended by a signal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(out);
    run.error = readFile(error);
    std::filesystem::remove(out);
    std::filesystem::remove(error);
    return run;
}

std::string diffCommand(const std::vector<std::string>& args) {
    std::string command = launch(environmentOr("VELM_DIFF_EXE", VELM_DIFF_BUILT));
    for (const std::string& arg : args)
        command += " " + shellQuote(arg);
    return command;
}

DiffRun runDiffTool(const std::vector<std::string>& args, const TempDir& dir) {
    return runShell(diffCommand(args), dir);
}

ToolRun runVelmTool(const std::string& input, const std::string& output, const TempDir& dir,
                    const std::vector<std::string>& options) {
    std::string command = launch(environmentOr("VELM_EXE", VELM_BUILT));
    for (const std::string& option : options)
        command += " " + shellQuote(option);
    command += " " + shellQuote(input) + " " + shellQuote(output);
    DiffRun run = runShell(command, dir);
    ToolRun result;
    result.console = run.out;
    result.status = run.status;
    result.output = readFile(dir.file(output));
    return result;
}
