// What becomes of the output file end to end: it takes its name only after a complete run, with
// the old file's mode and links; a failed or interrupted run leaves the old file (or none) and
// no temporary file; devices, FIFOs and hard-linked files are written directly.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string BANNER = "*velm-optimizer v1.1/g\r\n\r\n";
const std::string HEADER = "*velm-optimizer v1.1/g\r\n";
const std::string BAD_OUTPUT = BANNER + "Bad output filename.";
const std::string READ_ERROR = "Error reading input file.\r\n";
const std::string WRITE_ERROR = "Error writing output file.\r\n";
const std::string INTERRUPTED = BANNER + "Run interrupted.\r\n";
const std::string OLD = "old output\r\n";
const std::string INPUT = "* new\n CLR 1\n";
const std::string NEW = HEADER + "* new\r\n CLR 1\r\n";
constexpr int COMPLETE = 7;
constexpr int FAILED = 1;

// True when the program runs under a launcher (VELM_LAUNCHER: Wine), which signals do not pass.
bool underLauncher() {
    const char* launcher = std::getenv("VELM_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

// `line` `count` times over.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// The names in `dir` of temporary files for the output `name`.
std::vector<std::string> tempFiles(const fs::path& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string entryName = entry.path().filename().string();
        if (entryName.starts_with("." + name + ".velm-"))
            found.push_back(entryName);
    }
    return found;
}

// The permission bits of the file `path` leads to; 0 when there is none.
unsigned permissions(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777U : 0U;
}

// The process's umask (set and put back).
unsigned currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// What the output name is before the run: an old file, nothing, or a symbolic link to an old
// file in a subdirectory.
enum class OldOutput { File, None, Link };

// Places in `dir` the output name as `old` says, the old file holding OLD.
void placeOldOutput(const TempDir& dir, OldOutput old) {
    if (old == OldOutput::File)
        writeFile(dir.file("out.asm"), OLD);
    if (old == OldOutput::Link) {
        fs::create_directory(dir.file("sub"));
        writeFile(dir.file("sub/target.asm"), OLD);
        fs::create_symlink("sub/target.asm", dir.file("out.asm"));
    }
}

struct FailureCase {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    std::string console;
    OldOutput old = OldOutput::File;
    long long fileSizeLimit = -1; // a write past this many bytes fails
};

// Read and write failures follow the normal report and fail the run, and the output name keeps
// what it had: nothing the run wrote is left anywhere.
TEST(OutputFile, FailedRunLeavesEveryFileAsItWas) {
    const std::string many = repeated(" CLR 1\n", 40000);
    const std::string manyWritten = report(40000, 0, 0) + WRITE_ERROR;
    const auto manyOutput =
        static_cast<long long>(HEADER.size() + repeated(" CLR 1\r\n", 40000).size());
    const std::string unread = report(0, 0, 0) + READ_ERROR;
    const FailureCase cases[] = {
        {"output is /dev/full", {"in.asm", "/dev/full"}, " CLR 1\n", report(1, 0, 0) + WRITE_ERROR},
        {"much output to /dev/full", {"in.asm", "/dev/full"}, many, manyWritten},
        {"both", {"/proc/self/mem", "/dev/full"}, "", unread + WRITE_ERROR},
        {"read error", {"/proc/self/mem", "out.asm"}, "", unread},
        {"read error, no old output", {"/proc/self/mem", "out.asm"}, "", unread, OldOutput::None},
        {"read error, output a link", {"/proc/self/mem", "out.asm"}, "", unread, OldOutput::Link},
        {"write error", {"in.asm", "out.asm"}, many, manyWritten, OldOutput::File, 65536},
        {"write error, no old output",
         {"in.asm", "out.asm"},
         many,
         manyWritten,
         OldOutput::None,
         65536},
        {"write error, output a link",
         {"in.asm", "out.asm"},
         many,
         manyWritten,
         OldOutput::Link,
         65536},
        {"write error in the last block",
         {"in.asm", "out.asm"},
         many,
         manyWritten,
         OldOutput::File,
         manyOutput - 1},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("in.asm"), c.input);
        placeOldOutput(dir, c.old);
        const auto before = directoryListing(dir.path());

        ToolRun run = runTool(c.args, dir, "", {.fileSizeLimit = c.fileSizeLimit});
        EXPECT_EQ(run.console, c.console) << c.label;
        EXPECT_EQ(run.status, FAILED) << c.label;
        EXPECT_EQ(directoryListing(dir.path()), before) << c.label;
    }
}

struct ReplaceCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links; // name, target ("/...": in the dir)
    std::string target;                                     // the file that receives the output
    int oldMode = -1;                       // the old target's permission bits; -1: there is none
    std::string twin{};                     // another hard link to the old target
    const char* notUnderLauncher = nullptr; // why the case cannot run under the launcher
};

// A complete run puts the output in place with the old file's permission bits (or those of a
// new file), through symbolic links, in place for hard links; running again changes nothing
// and leaves no stray file.
TEST(OutputFile, CompleteRunReplacesTheFile) {
    const ReplaceCase cases[] = {
        {"new file", {}, "out.asm"},
        {"old file", {}, "out.asm", 0644},
        {"old file with unusual bits", {}, "out.asm", 0604},
        {"private old file", {}, "out.asm", 0600},
        {"link", {{"out.asm", "sub/target.asm"}}, "sub/target.asm", 0640},
        {"link to a link, relative and absolute",
         {{"out.asm", "sub/link.asm"}, {"sub/link.asm", "/other/target.asm"}},
         "other/target.asm",
         0604},
        {"link through a directory above",
         {{"out.asm", "sub/link.asm"}, {"sub/link.asm", "../other/target.asm"}},
         "other/target.asm",
         0600},
        {"link to nothing yet",
         {{"out.asm", "sub/new.asm"}},
         "sub/new.asm",
         -1,
         "",
         "Wine shows a link to a missing file as no file at all"},
        {"hard link", {}, "out.asm", 0604, "twin.asm"},
    };
    const unsigned newMode = 0666U & ~currentUmask();
    for (const ReplaceCase& c : cases) {
        if (c.notUnderLauncher != nullptr && underLauncher()) {
            std::cout << "skipped under the launcher: " << c.label << ": " << c.notUnderLauncher
                      << '\n';
            continue;
        }
        TempDir dir;
        writeFile(dir.file("in.asm"), INPUT);
        fs::create_directory(dir.file("sub"));
        fs::create_directory(dir.file("other"));
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target[0] == '/' ? dir.path().string() + target : target,
                               dir.file(name));
        if (c.oldMode >= 0) {
            writeFile(dir.file(c.target), OLD);
            fs::permissions(dir.file(c.target), static_cast<fs::perms>(c.oldMode));
        }
        if (!c.twin.empty())
            fs::create_hard_link(dir.file(c.target), dir.file(c.twin));
        auto expected = directoryListing(dir.path());
        expected[c.target] = NEW;
        if (!c.twin.empty())
            expected[c.twin] = NEW;

        for (int round = 1; round <= 2; ++round) {
            ToolRun run = runTool({"in.asm", "out.asm"}, dir);
            EXPECT_EQ(run.console, report(2, 0, 0)) << c.label;
            EXPECT_EQ(run.status, COMPLETE) << c.label;
            EXPECT_EQ(directoryListing(dir.path()), expected) << c.label << ", run " << round;
            if (!underLauncher()) { // Windows has no permission bits
                unsigned mode = c.oldMode >= 0 ? static_cast<unsigned>(c.oldMode) : newMode;
                EXPECT_EQ(permissions(dir.file(c.target)), mode) << c.label;
            }
        }
        if (!c.twin.empty()) {
            EXPECT_TRUE(fs::equivalent(dir.file(c.target), dir.file(c.twin))) << c.label;
        }
    }
}

// A device or a FIFO as the output is written directly: no temporary file beside it.
TEST(OutputFile, DevicesAndFifosAreWrittenDirectly) {
    TempDir dir;
    writeFile(dir.file("in.asm"), INPUT);
    ToolRun run = runTool({"in.asm", "/dev/null"}, dir);
    EXPECT_EQ(run.console, report(2, 0, 0));
    EXPECT_EQ(run.status, COMPLETE);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(tempFiles("/dev", "null"), std::vector<std::string>{});

    ASSERT_EQ(mkfifo(dir.file("out.asm").c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = readFile(dir.file("out.asm")); });
    run = runTool({"in.asm", "out.asm"}, dir);
    reader.join();
    EXPECT_EQ(run.console, report(2, 0, 0));
    EXPECT_EQ(run.status, COMPLETE);
    EXPECT_EQ(received, NEW);
    const std::map<std::string, std::string> expected = {{"in.asm", INPUT}, {"out.asm", "(fifo)"}};
    EXPECT_EQ(directoryListing(dir.path()), expected);
}

struct PermissionCase {
    const char* label;
    fs::perms directory;
    int oldMode; // -1: no old output
    std::string console;
    int status;
    std::string after; // the output's bytes after the run ("": none)
};

// In a directory where no file can be created, a writable output is written in place, and any
// other output is refused as before. Root may write anywhere, so as root the program runs as
// user nobody here, from a copy that nobody may run wherever the build is.
TEST(OutputFile, ClosedDirectoryIsWrittenInPlace) {
    if (underLauncher() && geteuid() == 0)
        GTEST_SKIP() << "the launcher cannot run as another user, and root ignores permissions";
    constexpr auto OPEN_TO_ALL = static_cast<fs::perms>(0755);
    TempDir programDir;
    fs::permissions(programDir.path(), OPEN_TO_ALL);
    const fs::path program = programDir.file("velm");
    fs::copy_file(std::getenv("VELM_EXE"), program);
    fs::permissions(program, OPEN_TO_ALL);
    constexpr auto CLOSED = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const PermissionCase cases[] = {
        {"closed directory, writable output", CLOSED, 0666, report(2, 0, 0), COMPLETE, NEW},
        {"closed directory, read-only output", CLOSED, 0444, BAD_OUTPUT, FAILED, OLD},
        {"closed directory, no output", CLOSED, -1, BAD_OUTPUT, FAILED, ""},
        {"open directory, read-only output", fs::perms::all, 0444, BAD_OUTPUT, FAILED, OLD},
    };
    for (const PermissionCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("in.asm"), INPUT);
        fs::permissions(dir.file("in.asm"), static_cast<fs::perms>(0644));
        if (c.oldMode >= 0) {
            writeFile(dir.file("out.asm"), OLD);
            fs::permissions(dir.file("out.asm"), static_cast<fs::perms>(c.oldMode));
        }
        fs::permissions(dir.path(), c.directory);
        ToolRun run =
            runTool({"in.asm", "out.asm"}, dir, "", {.program = program, .asNobody = true});
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(run.console, c.console) << c.label;
        EXPECT_EQ(run.status, c.status) << c.label;
        std::map<std::string, std::string> expected = {{"in.asm", INPUT}};
        if (!c.after.empty())
            expected["out.asm"] = c.after;
        EXPECT_EQ(directoryListing(dir.path()), expected) << c.label;
    }
}

// Waits, ten seconds at most, until `ready` holds. Returns whether it did.
template <typename Condition>
bool await(Condition ready) {
    for (int wait = 0; wait < 1000; ++wait) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct InterruptCase {
    int signal;
    bool fifoOutput; // the output is a FIFO that nobody reads, else the input is a FIFO
};

// A signal while the program waits, for more input or for the reader of a FIFO output: Ctrl-C,
// SIGTERM and SIGHUP remove the temporary file and fail the run with a message; after SIGKILL
// the output is intact and at most the temporary file is left.
TEST(OutputFile, InterruptedRunLeavesTheOldFile) {
    if (underLauncher())
        GTEST_SKIP() << "signals would reach the launcher, not the program";
    std::signal(SIGPIPE, SIG_IGN); // the program may be gone when the test writes to it
    const InterruptCase cases[] = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGKILL, false}, {SIGINT, true},
    };
    for (const InterruptCase& c : cases) {
        std::string label =
            std::string(strsignal(c.signal)) + (c.fifoOutput ? ", FIFO output" : "");
        TempDir dir;
        if (c.fifoOutput) {
            writeFile(dir.file("in.asm"), INPUT);
            ASSERT_EQ(mkfifo(dir.file("out.asm").c_str(), 0644), 0);
        } else {
            ASSERT_EQ(mkfifo(dir.file("in.asm").c_str(), 0644), 0);
            writeFile(dir.file("out.asm"), OLD);
        }
        const auto before = directoryListing(dir.path());

        pid_t program = startTool({"in.asm", "out.asm"}, dir);
        int feed = -1;
        if (c.fifoOutput) {
            // The banner is written out just before the output is opened.
            EXPECT_TRUE(await([&] { return readFile(consoleFile(dir)) == BANNER; })) << label;
        } else {
            // Opens the input once the program has opened it for reading.
            EXPECT_TRUE(await([&] {
                feed = open(dir.file("in.asm").c_str(), O_WRONLY | O_NONBLOCK);
                return feed >= 0;
            })) << label;
            std::string lines = repeated(" CLR 1\n", 100);
            EXPECT_EQ(write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
            EXPECT_TRUE(await([&] { return !tempFiles(dir.path(), "out.asm").empty(); })) << label;
        }
        kill(program, c.signal);
        auto ended = [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid == program;
        };
        if (!await(ended)) {
            ADD_FAILURE() << label << ": the signal did not end the run";
            kill(program, SIGKILL);
        }
        ToolRun run = finishTool(program, dir);
        if (feed >= 0)
            close(feed);

        if (c.signal == SIGKILL) {
            EXPECT_EQ(run.status, -1);
            EXPECT_EQ(readFile(dir.file("out.asm")), OLD);
            EXPECT_LE(tempFiles(dir.path(), "out.asm").size(), 1U);
        } else {
            EXPECT_EQ(run.console, INTERRUPTED) << label;
            EXPECT_EQ(run.status, FAILED) << label;
            EXPECT_EQ(directoryListing(dir.path()), before) << label;
        }
    }
    std::signal(SIGPIPE, SIG_DFL);
}

// The disk fills up during the run: the run fails as any write failure does, and the old output
// is kept. Needs a directory on a small file system (.ci/run mounts a 64 KiB tmpfs).
TEST(OutputFile, FullDiskLeavesTheOldFile) {
    const char* smallDirectory = std::getenv("VELM_TEST_SMALL_FS");
    if (smallDirectory == nullptr || *smallDirectory == '\0')
        GTEST_SKIP() << "VELM_TEST_SMALL_FS names no directory on a small file system";
    const std::string input = repeated(" MOV @2(14),8\n", 15000); // 210,000 bytes
    ASSERT_LT(fs::space(smallDirectory).available, input.size())
        << smallDirectory << " has room for the whole output";
    const fs::path place = fs::path(smallDirectory) / ("velm-" + std::to_string(getpid()));
    fs::create_directory(place);
    writeFile(place / "out.asm", OLD);
    const auto before = directoryListing(place);

    TempDir dir;
    writeFile(dir.file("in.asm"), input);
    ToolRun run = runTool({"in.asm", (place / "out.asm").string()}, dir);
    EXPECT_EQ(run.console, report(15000, 0, 0) + WRITE_ERROR);
    EXPECT_EQ(run.status, FAILED);
    EXPECT_EQ(directoryListing(place), before);
    fs::remove_all(place);
}

} // namespace
