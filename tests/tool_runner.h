// Runs the built program on temporary files and collects everything it produced.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct ToolRun {
    std::string console; // bytes written to the standard output
    std::string output;  // bytes of the output file, if the program wrote one
    int status = -1;     // exit status
};

// A fresh temporary directory, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Every entry below `dir` with its content: "name/" for a directory, "-> target" for a symbolic
// link, "(fifo)" and "(device)" for those, the bytes of a regular file (its size and a hash when
// it is longer than 1 KiB).
std::map<std::string, std::string> directoryListing(const std::filesystem::path& dir);

// How the program is started, beyond its arguments.
struct ToolSetup {
    std::string program{};        // the program to run instead of VELM_EXE's
    bool asNobody = false;        // as user and group 65534 when the tests run as root
    long long fileSizeLimit = -1; // bytes a file may grow to (RLIMIT_FSIZE, SIGXFSZ ignored)
};

// Where the standard output of a program started in `dir` goes: a file beside the directory, so
// that it never shows in the directory's listing nor needs its write permission.
std::filesystem::path consoleFile(const TempDir& dir);

// Starts the program with `args` (no program name) in `dir`, its standard output and error
// going to files beside it, with the interrupt signals at their defaults. Returns its process
// id.
pid_t startTool(const std::vector<std::string>& args, const TempDir& dir,
                const ToolSetup& setup = {});

// Waits for the program started by startTool in `dir` and returns what it printed and its exit
// status (-1 when a signal ended it); `outputName`, when given, is read back as the output file.
ToolRun finishTool(pid_t process, const TempDir& dir, const std::string& outputName = "");

// startTool and finishTool in one.
ToolRun runTool(const std::vector<std::string>& args, const TempDir& dir,
                const std::string& outputName = "", const ToolSetup& setup = {});

// Writes `input` to in.asm in a fresh directory and runs the program on it with out.asm, after
// `options` (such as -O2).
ToolRun runOnInput(const std::string& input, const std::vector<std::string>& options = {});

// Joins lines with CR LF after each, as the program writes them.
std::string crlfLines(const std::vector<std::string>& lines);

// The console report of a complete run with these totals.
std::string report(long long lines, long long rules, long long bytes);
