/*
 * Runs a command-line program in a scratch directory and gathers its results for tests to compare.
 * Starting and finishing are separate steps joined by a process id, so a test can act while the
 * program runs; each start needs its finish, which reaps the child and deletes the two capture
 * files. Those files sit beside the scratch directory under names derived from its path, so runs
 * in one directory must not overlap. The remaining helpers prepare inputs, snapshot directory
 * trees and build expected text.
 */
#include "tool_runner.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'. Empty text becomes '', which
// still counts as an argument.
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

// An unset variable and an empty one both come back as "", so callers test only for emptiness.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// `bytes` as they are when short, else their size and a hash: a failed comparison of listings
// then prints a few lines, not whole files.
std::string summary(const std::string& bytes) {
    constexpr std::size_t SHOWN = 1024;
    if (bytes.size() <= SHOWN)
        return bytes;
    std::uint64_t hash = 0xcbf29ce484222325U; // FNV-1a
    // The unsigned type matters: a signed byte 0xFF would sign-extend and flip all 64 bits of the
    // hash instead of the low eight.
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3U;
    return "(" + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash) + ")";
}

} // namespace

TempDir::TempDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("velm-test-" + std::to_string(random()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away write permission, without which the entries inside could not be
    // deleted. The error_code overloads keep filesystem failures from throwing out of the
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, not as an error.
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

std::map<std::string, std::string> directoryListing(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).string();
        // Links are tested first because the later checks follow them and would report the
        // target's type. FIFOs must be caught before readFile, which would block waiting for a
        // writer.
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name + "/"] = "";
        else if (entry.is_fifo())
            entries[name] = "(fifo)";
        else if (!entry.is_regular_file())
            entries[name] = "(device)";
        else
            entries[name] = summary(readFile(entry.path()));
    }
    return entries;
}

fs::path consoleFile(const TempDir& dir) {
    return dir.path().string() + ".console";
}

pid_t startTool(const std::vector<std::string>& args, const TempDir& dir, const ToolSetup& setup) {
    std::string program = !setup.program.empty() ? setup.program : environment("VELM_EXE");
    if (program.empty())
        throw std::runtime_error("VELM_EXE does not name the program under test");
    // The shell splits the launcher's words; exec keeps the process id the program's.
    std::string command = "exec ";
    std::string launcher = environment("VELM_LAUNCHER");
    if (!launcher.empty())
        command += launcher + " ";
    command += shellQuoted(program);
    for (const std::string& arg : args)
        command.append(" ").append(shellQuoted(arg));
    // Everything that allocates is done before the fork, so the child only uses finished strings.
    std::string directory = dir.path().string();
    std::string console = consoleFile(dir).string();
    std::string errors = dir.path().string() + ".errors";
    bool dropRoot = setup.asNobody && geteuid() == 0;
    constexpr uid_t NOBODY = 65534;

    pid_t process = fork();
    // A failed fork also returns here, with -1, which finishTool turns into an exception.
    if (process != 0)
        return process;
    // The child: only async-signal-safe calls until exec.
    int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Opening the files and entering the directory come before root is dropped, so the
    // unprivileged user needs no rights for them. Status 126 marks a failed setup, 127 a failed
    // exec.
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        chdir(directory.c_str()) != 0)
        _exit(126);
    // Ignored signals and the signal mask survive exec, so whatever the test runner inherited
    // would otherwise reach the program.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Zero is a real limit; only negative values mean none. This must follow the loop above, which
    // resets SIGXFSZ to its default.
    if (setup.fileSizeLimit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                     static_cast<rlim_t>(setup.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
    }
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
        _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

ToolRun finishTool(pid_t process, const TempDir& dir, const std::string& outputName) {
    ToolRun run;
    int status = 0;
    if (process < 0 || waitpid(process, &status, 0) != process)
        throw std::runtime_error("the program under test could not be started or waited for");
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fs::path console = consoleFile(dir);
    fs::path errors = dir.path().string() + ".errors";
    run.console = readFile(console);
    fs::remove(console);
    // The program itself never writes to the standard error; a launcher (Wine) may, and what it
    // says there explains a failed start.
    std::string errorText = readFile(errors);
    fs::remove(errors);
    if (!errorText.empty())
        std::cerr << "standard error of the run: " << errorText << '\n';
    // A missing output file leaves the field empty, just as an empty file does.
    if (!outputName.empty() && fs::exists(dir.file(outputName)))
        run.output = readFile(dir.file(outputName));
    return run;
}

ToolRun runTool(const std::vector<std::string>& args, const TempDir& dir,
                const std::string& outputName, const ToolSetup& setup) {
    return finishTool(startTool(args, dir, setup), dir, outputName);
}

ToolRun runOnInput(const std::string& input, const std::vector<std::string>& options) {
    // The directory is deleted on return; the result holds copies of the bytes.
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
    // Numbers are right-aligned to five columns, so 12 gets three leading spaces, and longer ones
    // widen the line.
    std::snprintf(text, sizeof text,
                  "*velm-optimizer v1.1/g\r\n\r\n%5lld source lines processed\r\n"
                  "%5lld instructions optimized\r\n%5lld bytes of memory saved\r\n\r\n",
                  lines, rules, bytes);
    return text;
}
