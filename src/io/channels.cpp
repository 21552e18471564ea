#include "io/channels.h"

#include "io/line_scan.h"
#include "io/platform.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

int inputChannel = 0;
int outputChannel = 0;

namespace {

constexpr char CTRL_Z = 26;
constexpr char LINE_END[] = "\r\n";

struct Channel {
    std::FILE* file = nullptr;
    std::string* memory = nullptr; // write: the text goes here instead of to a file
    ChannelMode mode = ChannelMode::Read;
    bool failed = false;    // a read, write, flush or close has failed
    bool drained = false;   // read: no further bytes will come (end of file, Ctrl-Z, error)
    bool replacing = false; // write: to a file that openReplacingFile opened
    std::size_t head = 0;   // read: first unread byte of the buffer
    std::size_t tail = 0;   // read: end of the bytes in the buffer; write: bytes waiting
    std::size_t stop = 0;   // read: first NUL or Ctrl-Z at or after head (tail: none so far)
    int64_t lines = 0;      // write: lines written
    std::string_view run;   // write: whole lines handed over and not yet copied (writeLines)
};

struct ChannelTable {
    Channel entries[CHANNEL_COUNT];
};

ChannelTable channelTable;
char channelBuffers[CHANNEL_COUNT][CHANNEL_BLOCK_SIZE + SCAN_SLACK];

bool isOpen(const Channel& entry) {
    return entry.file != nullptr || entry.memory != nullptr;
}

bool isControl(unsigned char c) {
    return c < 32 || c == 127;
}

Channel* channelFor(int channel, ChannelMode mode) {
    if (channel <= 0 || channel >= CHANNEL_COUNT)
        return nullptr;
    Channel& entry = channelTable.entries[channel];
    return isOpen(entry) && entry.mode == mode ? &entry : nullptr;
}

// The index of the first NUL or Ctrl-Z in block[from, to), or `to` when there is none.
std::size_t findNulOrCtrlZ(const char* block, std::size_t from, std::size_t to) {
    const char* start = block + from;
    const void* nul = std::memchr(start, '\0', to - from);
    std::size_t end =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - block) : to;
    const void* stop = std::memchr(start, CTRL_Z, end - from);
    return stop != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stop) - block) : end;
}

// The first NUL or Ctrl-Z at or after the read position, or the end of the bytes in the block.
// NUL and Ctrl-Z are rare: each byte is searched once, not on every line.
std::size_t plainEnd(Channel& in, const char* block) {
    if (in.head > in.stop)
        in.stop = findNulOrCtrlZ(block, in.head, in.tail);
    return in.stop;
}

// Writes `size` bytes out of the channel (to its file or its memory text), remembering a failure.
void emit(Channel& out, const char* bytes, std::size_t size) {
    if (out.memory != nullptr)
        out.memory->append(bytes, size);
    else if (size != 0 && !out.failed && std::fwrite(bytes, 1, size, out.file) != size)
        out.failed = true;
}

// Copies the run of lines that writeLines left where it stands into the block (or writes it
// out at once when it is larger than the block).
void placeRun(Channel& out, char* block) {
    std::string_view run = out.run;
    out.run = {};
    if (CHANNEL_BLOCK_SIZE - out.tail < run.size()) {
        emit(out, block, out.tail);
        out.tail = 0;
        if (run.size() > CHANNEL_BLOCK_SIZE) {
            emit(out, run.data(), run.size());
            return;
        }
    }
    std::memcpy(block + out.tail, run.data(), run.size());
    out.tail += run.size();
}

void flushOutput(Channel& out, char* block) {
    if (!out.run.empty())
        placeRun(out, block);
    emit(out, block, out.tail);
    out.tail = 0;
}

// Copies the runs that write channels hold: they may stand in an input block about to change.
void placeRuns() {
    for (int channel = 1; channel < CHANNEL_COUNT; ++channel) {
        Channel& entry = channelTable.entries[channel];
        if (!entry.run.empty())
            placeRun(entry, channelBuffers[channel]);
    }
}

} // namespace

void lowerCaseFileName(char* name) {
    char* fileName = name;
    for (char* c = name; *c != '\0'; ++c) {
        if (isPathSeparator(*c))
            fileName = c + 1;
    }
    for (char* c = fileName; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    }
}

namespace {
// The first free entry, or 0 when all are in use.
int freeChannel() {
    int channel = 1;
    while (channel < CHANNEL_COUNT && isOpen(channelTable.entries[channel]))
        ++channel;
    return channel < CHANNEL_COUNT ? channel : 0;
}
} // namespace

namespace {
// Opens the file named `name` (lower-cased in place) on a free entry: for reading, for writing,
// or for writing through a temporary file (`replacing`). Returns the channel number, or 0.
int openFileChannel(char* name, ChannelMode mode, bool replacing) {
    int channel = freeChannel();
    if (channel == 0)
        return 0;
    lowerCaseFileName(name);
    std::FILE* file = mode == ChannelMode::Read ? openInputFile(name)
                      : replacing               ? openReplacingFile(name)
                                                : openOutputFile(name);
    if (file == nullptr)
        return 0;
    std::setvbuf(file, nullptr, _IONBF, 0); // the channel does its own buffering
    Channel& entry = channelTable.entries[channel];
    entry = Channel{};
    entry.file = file;
    entry.mode = mode;
    entry.replacing = replacing;
    return channel;
}
} // namespace

int openChannel(char* name, ChannelMode mode) {
    return openFileChannel(name, mode, false);
}

int openReplacingChannel(char* name) {
    return openFileChannel(name, ChannelMode::Write, true);
}

std::ptrdiff_t fillInput(int channel, std::size_t wanted, const char* keepFrom) {
    Channel* in = channelFor(channel, ChannelMode::Read);
    if (in == nullptr || in->drained || in->tail - in->head >= wanted)
        return 0;
    char* block = channelBuffers[channel];
    placeRuns(); // they may stand in this block
    std::size_t keep = keepFrom != nullptr ? static_cast<std::size_t>(keepFrom - block) : in->head;
    assert(keep <= in->head && in->tail - keep + wanted <= CHANNEL_BLOCK_SIZE);
    // Where the search for NUL and Ctrl-Z must go on: nowhere when one lies ahead, at the new
    // bytes when none was found, at the read position when the one found has been passed.
    bool stopAhead = in->head <= in->stop && in->stop < in->tail;
    std::size_t searchFrom = in->stop == in->tail ? in->tail : in->head;
    std::memmove(block, block + keep, in->tail - keep);
    in->head -= keep;
    in->tail -= keep;
    searchFrom -= keep;
    if (stopAhead)
        in->stop -= keep;
    while (in->tail - in->head < wanted && !in->drained) {
        std::size_t room = CHANNEL_BLOCK_SIZE - in->tail;
        std::size_t got = std::fread(block + in->tail, 1, room, in->file);
        in->tail += got;
        if (got < room) {
            in->failed = std::ferror(in->file) != 0;
            in->drained = true;
        }
    }
    if (!stopAhead)
        in->stop = findNulOrCtrlZ(block, searchFrom, in->tail);
    return static_cast<std::ptrdiff_t>(keep);
}

namespace {

// Takes the line at the read position of `in` (its block `block`) into `line`: the line model
// of readLine. The block holds READ_LOOKAHEAD unread bytes, or all that remain. Returns false at
// the end of the input.
bool takeOneLine(Channel& in, const char* block, InputLine& line) {
    std::size_t unread = in.tail - in.head;
    if (unread == 0)
        return false;
    const char* text = block + in.head;
    // A line ends at an LF among its first 80 characters, or at the CR LF of 79 characters and a
    // CR LF, which is one character of the piece; any other line is a piece of 80 characters.
    std::size_t searched = unread < READ_LOOKAHEAD ? unread : READ_LOOKAHEAD;
    const char* lf = findLineFeed(text, text + searched);
    if (lf == text + MAX_LINE_CHARS && lf[-1] != '\r')
        lf = nullptr;
    std::size_t length = lf != nullptr             ? static_cast<std::size_t>(lf - text)
                         : unread < MAX_LINE_CHARS ? unread
                                                   : MAX_LINE_CHARS;
    std::size_t taken = lf != nullptr ? length + 1 : length;
    bool plain = in.head + length <= plainEnd(in, block);
    if (!plain) {
        if (const void* ctrlZ = std::memchr(text, CTRL_Z, length)) {
            // Ctrl-Z ends the input: what stands before it is the last line, if there is any.
            length = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text);
            taken = in.tail - in.head;
            in.drained = true;
            if (length == 0) {
                in.head = in.tail;
                return false;
            }
        }
        if (const void* nul = std::memchr(text, '\0', length))
            length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    }
    in.head += taken;
    // Verbatim: the bytes taken are the text and CR LF, as the line will be written.
    line.verbatim = plain && lf != nullptr && length > 0 && text[length - 1] == '\r' &&
                    (length == 1 || !isControl(static_cast<unsigned char>(text[length - 2])));
    while (length > 0 && isControl(static_cast<unsigned char>(text[length - 1])))
        --length;
    line.text = text;
    line.length = static_cast<unsigned char>(length);
    return true;
}

} // namespace

int takeLines(int channel, InputLine* lines, int most) {
    Channel* in = channelFor(channel, ChannelMode::Read);
    if (in == nullptr)
        return 0;
    const char* block = channelBuffers[channel];
    int taken = 0;
    while (taken < most) {
        // The usual line, ended by an LF before any NUL or Ctrl-Z and with the bytes after it
        // in the block, is taken in this loop; everything else by takeOneLine.
        const char* text = block + in->head;
        // A line that starts before `undecided` has all the bytes that decide it in the block.
        const char* undecided =
            block + (in->tail >= READ_LOOKAHEAD ? in->tail - READ_LOOKAHEAD + 1 : 0);
        const char* plain = block + plainEnd(*in, block);
        for (; taken < most && text < undecided; ++taken) {
            const char* lf = findLineFeed(text, text + READ_LOOKAHEAD);
            auto length = static_cast<std::size_t>(lf - text); // meaningless without an LF
            if (lf == nullptr || lf > plain ||
                (length == MAX_LINE_CHARS && text[length - 1] != '\r'))
                break;
            InputLine& line = lines[taken];
            line.text = text;
            text = lf + 1;
            bool crlf = length > 0 && lf[-1] == '\r';
            if (crlf && (length == 1 || !isControl(static_cast<unsigned char>(lf[-2])))) {
                line.length = static_cast<unsigned char>(length - 1);
                line.verbatim = true;
                continue;
            }
            while (length > 0 && isControl(static_cast<unsigned char>(line.text[length - 1])))
                --length;
            line.length = static_cast<unsigned char>(length);
            line.verbatim = false;
        }
        in->head = static_cast<std::size_t>(text - block);
        if (taken == most)
            break;
        if ((text < undecided || in->drained) && takeOneLine(*in, block, lines[taken]))
            ++taken;
        else
            break;
    }
    return taken;
}

bool inputEnded(int channel) {
    Channel* in = channelFor(channel, ChannelMode::Read);
    return in == nullptr || (in->drained && in->head == in->tail);
}

int readLine(char* buffer, int channel) {
    fillInput(channel, READ_LOOKAHEAD, nullptr);
    InputLine line;
    if (takeLines(channel, &line, 1) == 0)
        return -1;
    std::memcpy(buffer, line.text, line.length);
    buffer[line.length] = '\0';
    return line.length;
}

void writeLine(std::string_view text, int channel) {
    Channel* out = channelFor(channel, ChannelMode::Write);
    if (out == nullptr)
        return;
    char* block = channelBuffers[channel];
    if (!out->run.empty())
        placeRun(*out, block);
    std::size_t needed = text.size() + sizeof LINE_END - 1;
    assert(needed <= CHANNEL_BLOCK_SIZE); // lines are a few dozen characters
    if (CHANNEL_BLOCK_SIZE - out->tail < needed)
        flushOutput(*out, block);
    std::memcpy(block + out->tail, text.data(), text.size());
    std::memcpy(block + out->tail + text.size(), LINE_END, sizeof LINE_END - 1);
    out->tail += needed;
    ++out->lines;
}

void writeLines(std::string_view bytes, int64_t lines, int channel) {
    Channel* out = channelFor(channel, ChannelMode::Write);
    if (out == nullptr)
        return;
    out->lines += lines;
    // Runs that follow one another in the input become one copy.
    if (out->run.data() + out->run.size() == bytes.data()) {
        out->run = std::string_view(out->run.data(), out->run.size() + bytes.size());
        return;
    }
    if (!out->run.empty())
        placeRun(*out, channelBuffers[channel]);
    out->run = bytes;
}

int64_t linesWritten(int channel) {
    Channel* out = channelFor(channel, ChannelMode::Write);
    return out != nullptr ? out->lines : 0;
}

int openMemoryChannel(std::string& sink) {
    int channel = freeChannel();
    if (channel != 0) {
        Channel& entry = channelTable.entries[channel];
        entry = Channel{};
        entry.memory = &sink;
        entry.mode = ChannelMode::Write;
    }
    return channel;
}

namespace {
// Writes out what is buffered, closes the file and frees the entry. The temporary file of a
// replacing channel takes the output's name when `commit` is set and nothing has failed; else
// it is removed.
void endChannel(int channel, bool commit) {
    if (channel <= 0 || channel >= CHANNEL_COUNT)
        return;
    Channel& entry = channelTable.entries[channel];
    if (!isOpen(entry))
        return;
    if (entry.mode == ChannelMode::Write)
        flushOutput(entry, channelBuffers[channel]);
    if (entry.file != nullptr && std::fclose(entry.file) != 0 && entry.mode == ChannelMode::Write)
        entry.failed = true;
    if (entry.replacing) {
        if (!commit || entry.failed)
            discardReplacingFile();
        else if (!commitReplacingFile())
            entry.failed = true;
    }
    entry.file = nullptr;
    entry.memory = nullptr;
    entry.replacing = false;
}
} // namespace

int closeChannel(int channel) {
    endChannel(channel, false);
    return 0;
}

void commitChannel(int channel) {
    endChannel(channel, true);
}

bool channelFailed(int channel) {
    return channel > 0 && channel < CHANNEL_COUNT && channelTable.entries[channel].failed;
}

bool channelIsFile(int channel, const char* name) {
    if (channel <= 0 || channel >= CHANNEL_COUNT)
        return false;
    const Channel& entry = channelTable.entries[channel];
    return entry.file != nullptr && isSameFile(entry.file, name);
}
