// Runs the built program on temporary files and collects everything it produced.
#pragma once

#include <filesystem>
#include <string>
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

// Runs the program with `args` (no program name), in `dir`, and returns what it printed and its
// exit status; `outputName`, when given, is read back as the output file.
ToolRun runTool(const std::vector<std::string>& args, const TempDir& dir,
                const std::string& outputName = "");

// Writes `input` to in.asm in a fresh directory and runs the program on it with out.asm, after
// `options` (such as -O2).
ToolRun runOnInput(const std::string& input, const std::vector<std::string>& options = {});

// Joins lines with CR LF after each, as the program writes them.
std::string crlfLines(const std::vector<std::string>& lines);

// The console report of a complete run with these totals.
std::string report(long long lines, long long rules, long long bytes);
