// libFuzzer target: runs the whole tool on arbitrary input bytes and checks what must hold for
// every input. A violation is printed to stderr and aborts, so libFuzzer keeps the reproducer.
//
// Checked on every run, beside what the sanitizers catch (crashes, leaks, undefined behaviour):
// - the exit status is 7, that of a complete run (both files are ordinary files, so nothing
//   fails), and the console carries the banner and the three totals, nothing else;
// - the output file starts with the header line, every output line ends in CR LF and holds at
//   most 81 characters at the default level (its negated constant lengthens an 80-character
//   line by one) and at most 80 at -O2;
// - the lines-read total equals the number of lines of the input under the line model below;
// - every rewrite saves at least a word and never adds lines (at the default level it drops
//   lines), and with no rewrite the output is the header followed by the input lines exactly
//   as the line model delivers them;
// - the same input with CR LF for every lone LF gives the same console and output bytes (the
//   tool copies CR LF lines in runs straight from its input block, LF lines one by one);
// - no file is left open;
// - all of it at the default level, at -O2 and at -O2 with the calling convention.
#include "driver/driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t PIECE_CHARS = 80; // longer lines arrive in pieces of this many
constexpr std::size_t MAX_OUTPUT_CHARS = 81;
constexpr std::size_t MAX_O2_OUTPUT_CHARS = 80; // -O2 writes no line longer than it reads
constexpr int STATUS = 7;
constexpr std::string_view HEADER = "*velm-optimizer v1.1/g\r\n";
constexpr std::string_view BANNER = "*velm-optimizer v1.1/g\r\n\r\n";

std::string workDir;
std::string inputPath;
std::string outputPath;
std::string consolePath;

void removeWorkDir() {
    unlink(inputPath.c_str());
    unlink(outputPath.c_str());
    unlink(consolePath.c_str());
    rmdir(workDir.c_str());
}

void printBytes(const char* label, std::string_view bytes) {
    std::fprintf(stderr, "*** %s (%zu bytes): ", label, bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
}

[[noreturn]] void fail(const char* what, std::string_view got = {},
                       std::string_view expected = {}) {
    std::fprintf(stderr, "\n*** VELM fuzz check failed: %s\n", what);
    if (!got.empty())
        printBytes("got", got);
    if (!expected.empty())
        printBytes("expected", expected);
    std::fflush(stderr);
    removeWorkDir();
    std::abort();
}

// The input's lines as the tool must see them, one byte at a time: byte 26 ends the input; LF
// ends a line (the CR of a CR LF is a trailing control character, stripped below); a line
// reaching 80 characters is delivered as a piece, and a CR LF that straddles that point still
// ends it, so an LF right after a CR-ended piece makes no further line (any other line end right
// after a full piece gives an empty line). Each line's text is cut at its first NUL, then loses
// its trailing control characters (below 32, and 127).
std::vector<std::string> referenceLines(const uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string raw;
    auto deliver = [&]() {
        std::string text = raw.substr(0, raw.find('\0'));
        while (!text.empty()) {
            auto last = static_cast<unsigned char>(text.back());
            if (last >= 32 && last != 127)
                break;
            text.pop_back();
        }
        lines.push_back(text);
        raw.clear();
    };
    for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n') {
            deliver();
            continue;
        }
        raw += c;
        if (raw.size() == PIECE_CHARS) {
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            deliver();
        }
    }
    if (!raw.empty())
        deliver();
    return lines;
}

std::string readWhole(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.append(block, got);
        std::fclose(file);
    }
    return bytes;
}

void writeWhole(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        fail("cannot write the input file", path);
}

// Takes "<blanks><digits><suffix>" from the front of `text`: the total, right-aligned in a field
// of at least 5 characters.
long long takeTotal(std::string_view& text, std::string_view suffix, std::string_view console) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::size_t digits = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    if (i == digits || i < 5 || (i > 5 && text[0] == ' ') ||
        text.substr(i, suffix.size()) != suffix)
        fail("console report malformed", console);
    text.remove_prefix(i + suffix.size());
    return value;
}

// The descriptor the next open gets: it changes when the tool leaves a file open.
int lowestFreeDescriptor() {
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every run rewrites three small files: on a disk file system that costs far more than the
    // run itself, so a memory file system is used where there is one. File names are
    // lower-cased by the tool; the random part is in the directory name, which is not.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/velm-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            workDir = pattern;
            break;
        }
    }
    if (workDir.empty())
        fail("cannot create a work directory");
    inputPath = workDir + "/in.asm";
    outputPath = workDir + "/out.asm";
    consolePath = workDir + "/console.txt";
    std::atexit(removeWorkDir);

    // The console goes to a file that is emptied before each run; append mode keeps every
    // write at its end whatever stdout believes its position to be.
    std::fflush(stdout);
    int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (console < 0 || dup2(console, STDOUT_FILENO) < 0)
        fail("cannot redirect the console");
    close(console);

    return 0;
}

namespace {

struct Run {
    std::string console;
    std::string output;
};

// Runs the whole tool with `options` (none for the default level) on `bytes` as the input file
// and returns its console and output file.
Run runTool(std::string_view bytes, const std::vector<std::string>& options) {
    writeWhole(inputPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    unlink(outputPath.c_str());
    std::fflush(stdout);
    if (ftruncate(STDOUT_FILENO, 0) != 0)
        fail("cannot empty the console file");

    // Fresh writable copies: the tool lower-cases the names in place.
    std::vector<std::vector<char>> texts;
    texts.reserve(options.size() + 3);
    auto add = [&](const std::string& text) {
        texts.emplace_back(text.c_str(), text.c_str() + text.size() + 1);
    };
    add("velm");
    for (const std::string& option : options)
        add(option);
    add(inputPath);
    add(outputPath);
    std::vector<char*> argv;
    for (std::vector<char>& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int freeBefore = lowestFreeDescriptor();
    int status = runVelm(static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(stdout);
    if (lowestFreeDescriptor() != freeBefore)
        fail("a file was left open");
    if (status != STATUS)
        fail("exit status is not 7", std::to_string(status));
    return {readWhole(consolePath), readWhole(outputPath)};
}

// The input with a CR put before every LF that has none. The line model takes LF and CR LF as
// the same line end (a CR before an LF is a trailing control character, and a CR LF just after
// a full piece ends it), so the tool must write the same bytes for both; but only CR LF lines are
// copied in runs straight from the input block, so the two runs take different paths.
std::string withCrLf(const uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            text += '\r';
        text += static_cast<char>(data[i]);
    }
    return text;
}

// Runs the tool with `options` on the input and checks everything above.
void checkLevel(const uint8_t* data, std::size_t size, const std::vector<std::string>& options) {
    const auto [console, out] =
        runTool(std::string_view(reinterpret_cast<const char*>(data), size), options);
    std::string_view rest = console;
    if (!rest.starts_with(BANNER))
        fail("console does not start with the banner", console);
    rest.remove_prefix(BANNER.size());
    long long linesRead = takeTotal(rest, " source lines processed\r\n", console);
    long long rulesApplied = takeTotal(rest, " instructions optimized\r\n", console);
    long long bytesSaved = takeTotal(rest, " bytes of memory saved\r\n\r\n", console);
    if (!rest.empty())
        fail("console carries more than the totals", console);

    const std::vector<std::string> lines = referenceLines(data, size);
    if (linesRead != static_cast<long long>(lines.size()))
        fail("lines-read total differs from the line model", console,
             std::to_string(lines.size()) + " lines");

    if (!std::string_view(out).starts_with(HEADER))
        fail("output does not start with the header line", out);
    long long outputLines = 0;
    for (std::size_t start = 0; start < out.size(); ++outputLines) {
        std::size_t lf = out.find('\n', start);
        if (lf == std::string::npos || lf == start || out[lf - 1] != '\r')
            fail("output line does not end in CR LF", out.substr(start));
        if (lf - 1 - start > (options.empty() ? MAX_OUTPUT_CHARS : MAX_O2_OUTPUT_CHARS))
            fail("output line longer than the level allows", out.substr(start, lf + 1 - start));
        start = lf + 1;
    }
    // Every rewrite saves at least one word. The default's rewrites all drop lines; at -O2 a
    // rewrite may put one shorter line for one (AI 8,1 becomes INC 8), but never adds lines.
    if (bytesSaved < 2 * rulesApplied)
        fail("a rewrite saved less than a word", console);
    const bool dropsLines = options.empty();
    if (outputLines - 1 > linesRead - (dropsLines ? rulesApplied : 0))
        fail(dropsLines ? "a rewrite did not shorten the program" : "a rewrite added lines", out);

    if (rulesApplied == 0) {
        if (bytesSaved != 0)
            fail("bytes saved without a rewrite", console);
        std::string expected(HEADER);
        for (const std::string& line : lines)
            expected += line + "\r\n";
        if (out != expected)
            fail("with no rewrite the output is not the input lines", out, expected);
    }

    const Run crLf = runTool(withCrLf(data, size), options);
    if (crLf.console != console || crLf.output != out)
        fail("the input with CR LF line ends gives other output", crLf.output, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<std::string> levels[] = {{}, {"-O2"}, {"-O2", "-fcalling-convention"}};
    for (const std::vector<std::string>& options : levels)
        checkLevel(data, size, options);
    return 0;
}
