#include "diff/run_diff.h"

#include "diff/diff_writer.h"
#include "diff/hunks.h"
#include "diff/line_table.h"
#include "diff/options.h"
#include "diff/terminal.h"
#include "driver/driver.h"
#include "io/channels.h"
#include "io/line_window.h"
#include "io/platform.h"
#include "io/run_counters.h"
#include "rules/rewrite_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr char PROGRAM[] = "velm-diff";

// Prints "velm-diff: <subject>: <reason>" on the standard error and returns DIFF_TROUBLE.
int trouble(std::string_view subject, std::string_view reason) {
    std::fprintf(stderr, "%s: %.*s: %.*s\n", PROGRAM, static_cast<int>(subject.size()),
                 subject.data(), static_cast<int>(reason.size()), reason.data());
    return DIFF_TROUBLE;
}

// Why the file `name` could not be opened for reading.
std::string openFailure(const char* name) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored))
        return "Is a directory";
    errno = 0;
    std::FILE* file = std::fopen(name, "rb");
    int error = errno;
    if (file != nullptr)
        std::fclose(file);
    return error != 0 ? std::strerror(error) : "cannot be opened";
}

// The reason a read failed: the system's word for `error`, if it left one.
std::string readFailure(int error) {
    return error != 0 ? std::strerror(error) : "read error";
}

// Runs the optimizer with `settings` over the input channel into `optimized` (no header line),
// recording every rewrite in `log`. Returns the errno of a failed read, or -1 when every read
// succeeded.
int optimizeInput(int channel, const RuleSettings& settings, std::string& optimized,
                  std::vector<RewriteRecord>& log) {
    runCounters = RunCounters{};
    resetLineWindow();
    inputChannel = channel;
    outputChannel = openMemoryChannel(optimized);
    rewriteLog = &log;
    errno = 0;
    scanInput(settings);
    int error = channelFailed(inputChannel) ? errno : -1;
    rewriteLog = nullptr;
    closeChannel(inputChannel);
    closeChannel(outputChannel);
    inputChannel = 0;
    outputChannel = 0;
    return error;
}

// Prints the usage problem and the hint to --help; returns DIFF_TROUBLE.
int usageTrouble(const DiffOptions& options) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 options.problem.c_str(), PROGRAM);
    return DIFF_TROUBLE;
}

// Flushes the standard output and returns `status`, or DIFF_TROUBLE when a write failed.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return trouble("standard output", std::strerror(errno));
    return status;
}

// True when the diff should carry colours.
bool wantColor(ColorWhen when) {
    if (when == ColorWhen::ALWAYS)
        enableColorOutput();
    return when == ColorWhen::ALWAYS || (when == ColorWhen::AUTO && stdoutShowsColor());
}

} // namespace

int runVelmDiff(int argc, char** argv) {
    setConsoleBinary(); // LF line ends on every platform
    DiffOptions options = parseDiffOptions(argc, argv);
    if (options.request == Request::BAD_USAGE)
        return usageTrouble(options);
    if (options.request == Request::HELP) {
        std::fputs(diffHelpText().c_str(), stdout);
        return finish(DIFF_SAME);
    }
    if (options.request == Request::VERSION) {
        std::fputs("velm-diff (VELM) " VELM_VERSION "\nLicense: " VELM_LICENSE "\n", stdout);
        return finish(DIFF_SAME);
    }
    const bool color = wantColor(options.color);

    // First read: the optimizer's own run, which says what it rewrites.
    char* name = options.input;
    int channel = openChannel(name, ChannelMode::Read);
    if (channel == 0)
        return trouble(name, openFailure(name));
    std::string optimized;
    std::vector<RewriteRecord> log;
    int readError = optimizeInput(channel, options.rules, optimized, log);
    if (readError >= 0)
        return trouble(name, readFailure(readError));
    if (log.empty())
        return DIFF_SAME;

    // Second read: the input lines themselves, for the removed lines and the context.
    LineTable before;
    channel = openChannel(name, ChannelMode::Read);
    if (channel == 0)
        return trouble(name, openFailure(name));
    errno = 0;
    bool readOk = readChannelLines(channel, before);
    readError = errno;
    closeChannel(channel);
    if (!readOk)
        return trouble(name, readFailure(readError));
    LineTable after;
    splitCrlfLines(std::move(optimized), after);
    DiffPlan plan;
    if (static_cast<int64_t>(before.lines.size()) != runCounters.linesRead ||
        !planHunks(before, after, log, plan))
        return trouble(name, "the file changed while it was read");

    writeSummary(stdout, plan, runCounters, rulesOf(options.rules.level));
    writeUnifiedDiff(stdout, plan, before, after, name, color);
    return finish(DIFF_CHANGED);
}
