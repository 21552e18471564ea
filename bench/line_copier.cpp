// The yardstick of the benchmark: the least a program must do to copy a text file line by line
// with CR LF line ends. 128 KiB reads into a buffer, memchr for each LF, trailing control
// characters stripped, the line and CR LF appended to a 128 KiB output buffer that is written
// with one write per buffer. No rules, no look-ahead window, no 80-character pieces.
//
// Usage: line_copier INPUT OUTPUT. Exit status 0, or 1 when a file cannot be opened.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t BLOCK = 128 * 1024;
char input[BLOCK];
char output[BLOCK + BLOCK + 2];
std::size_t outputUsed = 0;
int outputFile = -1;

void flushOutput() {
    std::size_t done = 0;
    while (done < outputUsed) {
        ssize_t wrote = write(outputFile, output + done, outputUsed - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
    outputUsed = 0;
}

// Appends one line, without its trailing control characters, and CR LF.
void putLine(const char* text, std::size_t length) {
    while (length > 0 &&
           (static_cast<unsigned char>(text[length - 1]) < 32 || text[length - 1] == 127))
        --length;
    if (outputUsed + length + 2 > BLOCK)
        flushOutput();
    std::memcpy(output + outputUsed, text, length);
    output[outputUsed + length] = '\r';
    output[outputUsed + length + 1] = '\n';
    outputUsed += length + 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 1;
    int in = open(argv[1], O_RDONLY);
    outputFile = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outputFile < 0)
        return 1;
    std::size_t kept = 0; // bytes of an unfinished line at the start of the buffer
    for (;;) {
        ssize_t got = read(in, input + kept, BLOCK - kept);
        if (got <= 0)
            break;
        std::size_t end = kept + static_cast<std::size_t>(got);
        std::size_t start = 0;
        while (const void* lf = std::memchr(input + start, '\n', end - start)) {
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - input);
            putLine(input + start, at - start);
            start = at + 1;
        }
        kept = end - start;
        if (kept == BLOCK) { // a line longer than the buffer goes out in pieces
            putLine(input, kept);
            kept = 0;
        }
        std::memmove(input, input + start, kept);
    }
    if (kept > 0)
        putLine(input, kept);
    flushOutput();
    close(in);
    return close(outputFile) == 0 ? 0 : 1;
}
