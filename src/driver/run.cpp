#include "driver/driver.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "io/platform.h"
#include "io/run_counters.h"
#include "rules/dispatch.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr char CRLF[] = "\r\n";
constexpr char USAGE[] = "Usage: VELM inputfile outputfile";
constexpr char BAD_INPUT[] = "Bad input filename.";
constexpr char BAD_OUTPUT[] = "Bad output filename.";
constexpr char READ_ERROR[] = "Error reading input file.";
constexpr char WRITE_ERROR[] = "Error writing output file.";

// Prints `total` right-aligned in the number field, then `message`.
void reportTotal(int64_t total, std::string_view message) {
    char field[NUMBER_FIELD_SIZE];
    consoleWrite(formatNumberField(total, field, NUMBER_FIELD_WIDTH));
    consoleWrite(message);
}

// Flushes the console and returns `status` as the run's exit status.
int finish(int status) {
    std::fflush(stdout);
    return status;
}

} // namespace

void consoleWrite(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

char* formatNumberField(int64_t value, char* buffer, int width) {
    char digits[NUMBER_FIELD_SIZE];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    int count = static_cast<int>(end - digits);
    int position = 0;
    for (int pad = width - count; pad > 0; --pad)
        buffer[position++] = ' ';
    std::memcpy(buffer + position, digits, static_cast<std::size_t>(count));
    buffer[position + count] = '\0';
    return buffer;
}

int runVelm(int argc, char** argv) {
    setConsoleBinary();
    consoleWrite(HEADER_LINE);
    consoleWrite(CRLF);
    consoleWrite(CRLF);
    runCounters = RunCounters{};
    resetLineWindow();
    inputChannel = 0;
    outputChannel = 0;

    if (argc != 3) {
        consoleWrite(USAGE);
        consoleWrite(CRLF);
        consoleWrite(CRLF);
        return finish(STATUS_FAILED);
    }
    inputChannel = openChannel(argv[1], ChannelMode::Read);
    if (inputChannel == 0) {
        consoleWrite(BAD_INPUT);
        return finish(STATUS_FAILED);
    }
    // The output replaces a file, so it must not be the input under another name or link.
    lowerCaseFileName(argv[2]);
    if (!channelIsFile(inputChannel, argv[2]))
        outputChannel = openReplacingChannel(argv[2]);
    if (outputChannel == 0) {
        closeChannel(inputChannel);
        consoleWrite(BAD_OUTPUT);
        return finish(STATUS_FAILED);
    }

    writeLine(HEADER_LINE, outputChannel);
    scanInput();

    closeChannel(inputChannel);
    // The output takes its name only after a complete run; any failure leaves the old file.
    if (channelFailed(inputChannel))
        closeChannel(outputChannel);
    else
        commitChannel(outputChannel);
    reportTotal(runCounters.linesRead, " source lines processed\r\n");
    reportTotal(runCounters.rulesApplied, " instructions optimized\r\n");
    reportTotal(runCounters.bytesSaved, " bytes of memory saved\r\n\r\n");
    int status = STATUS_COMPLETE;
    if (channelFailed(inputChannel)) {
        consoleWrite(READ_ERROR);
        consoleWrite(CRLF);
        status = STATUS_FAILED;
    }
    if (channelFailed(outputChannel)) {
        consoleWrite(WRITE_ERROR);
        consoleWrite(CRLF);
        status = STATUS_FAILED;
    }
    return finish(status);
}
