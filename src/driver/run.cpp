#include "driver/driver.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "io/platform.h"
#include "io/run_counters.h"
#include "rules/dispatch.h"
#include "rules/rule_names.h"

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
constexpr char VERSION_TEXT[] = "velm (VELM) " VELM_VERSION "\r\nLicense: " VELM_LICENSE "\r\n";
constexpr char HELP_TEXT[] =
    "Usage: velm [-O1 | -O2] [-fno-NAME]... [-fcalling-convention] INPUT OUTPUT\r\n"
    "Optimize the TMS9900 assembly file INPUT, written by the compiler, into OUTPUT.\r\n"
    "\r\n"
    "  -O1        the default rewrites: a fixed set of instruction sequences in the\r\n"
    "             compiler's exact form (the same as no option)\r\n"
    "  -O2        also the rewrites proved from the lines themselves: the push and\r\n"
    "             the pop dropped around the store of any straight-line value,\r\n"
    "             stores written directly to their slot, a load and its store made\r\n"
    "             one move, and dead reloads and clears wherever the lines that\r\n"
    "             follow allow\r\n"
    "  -fno-NAME  do not make the rewrite NAME: its name as velm-diff prints it, in\r\n"
    "             lower case, with '-' for the blanks and punctuation (list below)\r\n"
    "  -fcalling-convention\r\n"
    "             let -O2 assume the compiler's calling convention: register 9 and\r\n"
    "             the status bits are not read after a return (B *11, RT) or\r\n"
    "             across a call (BL @routine), and a routine reads nothing on the\r\n"
    "             stack above its arguments, nor register 8 unless the caller set\r\n"
    "             it for the call. A store whose value calls a routine is then\r\n"
    "             written directly to its slot. Only for code that keeps to it: a\r\n"
    "             hand-written routine may not\r\n"
    "  --help     print this help and exit\r\n"
    "  --version  print the version and exit\r\n"
    "\r\n"
    "At most one of -O1 and -O2. With two arguments, they are always INPUT and\r\n"
    "OUTPUT. Exit status: 7 after a complete run, 1 after a usage error, a refused\r\n"
    "file, or a read or write error.\r\n"
    "\r\n"
    "The rewrites of -O2, by NAME:\r\n";
constexpr std::string_view LEVEL_1 = "-O1";
constexpr std::string_view LEVEL_2 = "-O2";

// Prints `total` right-aligned in the number field, then `message`.
void reportTotal(int64_t total, std::string_view message) {
    char field[NUMBER_FIELD_SIZE];
    consoleWrite(formatNumberField(total, field, NUMBER_FIELD_WIDTH));
    consoleWrite(message);
}

// What the command line asks for.
enum class Request : unsigned char { RUN, HELP, VERSION, USAGE_ERROR };

// Reads one option before the file names into `settings`; `levelSet` says whether a level was
// given already, and `turnedOff` collects the rows of O2_RULES named by -fno-NAME. False for an
// argument that is no option, a NAME that no rewrite has, and a second level.
bool readOption(std::string_view arg, RuleSettings& settings, bool& levelSet, RowMask& turnedOff) {
    if (arg == LEVEL_1 || arg == LEVEL_2) {
        if (levelSet)
            return false;
        levelSet = true;
        settings.level = arg == LEVEL_2 ? Level::O2 : Level::DEFAULT;
        return true;
    }
    if (arg == CALLING_CONVENTION_OPTION) {
        settings.callingConvention = true;
        return true;
    }
    if (!arg.starts_with(TURN_OFF_OPTION))
        return false;
    RowMask rows = rowsNamed(arg.substr(TURN_OFF_OPTION.size()));
    turnedOff |= rows;
    return rows != 0;
}

// Reads the command line: --help or --version alone, INPUT OUTPUT, or options and then INPUT
// OUTPUT. Sets `settings` and `firstName`, the index of INPUT in argv.
Request readCommandLine(int argc, char** argv, RuleSettings& settings, int& firstName) {
    settings = RuleSettings{};
    firstName = 1;
    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return Request::HELP;
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return Request::VERSION;
    if (argc < 3)
        return Request::USAGE_ERROR;
    // With two arguments both are file names, whatever they look like.
    firstName = argc - 2;
    bool levelSet = false;
    RowMask turnedOff = 0;
    for (int i = 1; i < firstName; ++i) {
        if (!readOption(argv[i], settings, levelSet, turnedOff))
            return Request::USAGE_ERROR;
    }
    settings.disabled = levelRowsNamedAs(settings.level, turnedOff);
    return Request::RUN;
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
    RuleSettings settings;
    int firstName = 1;
    Request request = readCommandLine(argc, argv, settings, firstName);
    if (request == Request::VERSION) {
        consoleWrite(VERSION_TEXT);
        return finish(STATUS_HELP);
    }
    if (request == Request::HELP) {
        consoleWrite(HELP_TEXT);
        consoleWrite(optionNameList("  ", CRLF));
        return finish(STATUS_HELP);
    }
    consoleWrite(HEADER_LINE);
    consoleWrite(CRLF);
    consoleWrite(CRLF);
    runCounters = RunCounters{};
    resetLineWindow();
    inputChannel = 0;
    outputChannel = 0;

    if (request == Request::USAGE_ERROR) {
        consoleWrite(USAGE);
        consoleWrite(CRLF);
        consoleWrite(CRLF);
        return finish(STATUS_FAILED);
    }
    char* inputName = argv[firstName];
    char* outputName = argv[firstName + 1];
    inputChannel = openChannel(inputName, ChannelMode::Read);
    if (inputChannel == 0) {
        consoleWrite(BAD_INPUT);
        return finish(STATUS_FAILED);
    }
    // The output replaces a file, so it must not be the input under another name or link.
    lowerCaseFileName(outputName);
    if (!channelIsFile(inputChannel, outputName))
        outputChannel = openReplacingChannel(outputName);
    if (outputChannel == 0) {
        closeChannel(inputChannel);
        consoleWrite(BAD_OUTPUT);
        return finish(STATUS_FAILED);
    }

    writeLine(HEADER_LINE, outputChannel);
    scanInput(settings);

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
