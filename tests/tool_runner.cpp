#include "tool_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

TempDir::TempDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("velm-test-" + std::to_string(random()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ToolRun runTool(const std::vector<std::string>& args, const TempDir& dir,
                const std::string& outputName) {
    std::string program = environment("VELM_EXE");
    if (program.empty())
        throw std::runtime_error("VELM_EXE does not name the program under test");
    std::string command = "cd ";
    command += shellQuoted(dir.path().string()) + " && ";
    std::string launcher = environment("VELM_LAUNCHER");
    if (!launcher.empty())
        command += launcher + " ";
    command += shellQuoted(program);
    for (const std::string& arg : args)
        command.append(" ").append(shellQuoted(arg));
    fs::path console = dir.file(".console");
    fs::path errors = dir.file(".errors");
    command.append(" > ").append(shellQuoted(console.string()));
    command.append(" 2> ").append(shellQuoted(errors.string()));

    ToolRun run;
    int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.console = readFile(console);
    fs::remove(console);
    // The program itself never writes to the standard error; a launcher (Wine) may, and what it
    // says there explains a failed start.
    std::string errorText = readFile(errors);
    fs::remove(errors);
    if (!errorText.empty())
        std::cerr << "standard error of the run: " << errorText << '\n';
    if (!outputName.empty() && fs::exists(dir.file(outputName)))
        run.output = readFile(dir.file(outputName));
    return run;
}

ToolRun runOnInput(const std::string& input, const std::vector<std::string>& options) {
    TempDir dir;
    writeFile(dir.file("in.asm"), input);
    std::vector<std::string> args = options;
    args.push_back("in.asm");
    args.push_back("out.asm");
    return runTool(args, dir, "out.asm");
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string report(long long lines, long long rules, long long bytes) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "*velm-optimizer v1.1/g\r\n\r\n%5lld source lines processed\r\n"
                  "%5lld instructions optimized\r\n%5lld bytes of memory saved\r\n\r\n",
                  lines, rules, bytes);
    return text;
}
