#include "io/channels.h"

#include "io/platform.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

int inputChannel = 0;
int outputChannel = 0;

namespace {

// Each channel moves data in blocks of this size: one read or write call per block.
constexpr std::size_t CHANNEL_BUFFER_SIZE = 128 * 1024;
// A read looks at most one piece ahead, plus the LF of a CR LF that follows a full piece.
constexpr std::size_t READ_LOOKAHEAD = MAX_LINE_CHARS + 1;
constexpr char CTRL_Z = 26;
constexpr char LINE_END[] = "\r\n";

struct Channel {
    std::FILE* file = nullptr;
    std::string* memory = nullptr; // write: the text goes here instead of to a file
    ChannelMode mode = ChannelMode::Read;
    bool failed = false;        // a read, write, flush or close has failed
    bool drained = false;       // read: no further bytes will come (end of file, Ctrl-Z, error)
    std::size_t head = 0;       // read: first unread byte of the buffer
    std::size_t tail = 0;       // read: end of the bytes in the buffer; write: bytes waiting
    std::size_t plainUntil = 0; // read: the buffer holds no NUL and no Ctrl-Z before this
    int64_t lines = 0;          // write: lines written
};

struct ChannelTable {
    Channel entries[CHANNEL_COUNT];
};

ChannelTable channelTable;
char channelBuffers[CHANNEL_COUNT][CHANNEL_BUFFER_SIZE];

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

// Brings at least READ_LOOKAHEAD unread bytes into the buffer, or all that remain of the input.
// Returns the number of unread bytes.
std::size_t fillInput(Channel& in, char* buffer) {
    std::size_t unread = in.tail - in.head;
    if (unread >= READ_LOOKAHEAD || in.drained)
        return unread;
    std::memmove(buffer, buffer + in.head, unread);
    in.head = 0;
    in.tail = unread;
    in.plainUntil = 0;
    while (in.tail < READ_LOOKAHEAD && !in.drained) {
        std::size_t wanted = CHANNEL_BUFFER_SIZE - in.tail;
        std::size_t got = std::fread(buffer + in.tail, 1, wanted, in.file);
        in.tail += got;
        if (got < wanted) {
            in.failed = std::ferror(in.file) != 0;
            in.drained = true;
        }
    }
    return in.tail;
}

// The index of the first NUL or Ctrl-Z in buffer[from, to), or `to` when there is none.
std::size_t findNulOrCtrlZ(const char* buffer, std::size_t from, std::size_t to) {
    const char* start = buffer + from;
    const void* nul = std::memchr(start, '\0', to - from);
    std::size_t end =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : to;
    const void* stop = std::memchr(start, CTRL_Z, end - from);
    return stop != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stop) - buffer)
                           : end;
}

void flushOutput(Channel& out, const char* buffer) {
    if (out.memory != nullptr)
        out.memory->append(buffer, out.tail);
    else if (out.tail != 0 && !out.failed && std::fwrite(buffer, 1, out.tail, out.file) != out.tail)
        out.failed = true;
    out.tail = 0;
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

int openChannel(char* name, ChannelMode mode) {
    int channel = freeChannel();
    if (channel == 0)
        return 0;
    lowerCaseFileName(name);
    std::FILE* file = mode == ChannelMode::Read ? openInputFile(name) : openOutputFile(name);
    if (file == nullptr)
        return 0;
    std::setvbuf(file, nullptr, _IONBF, 0); // the channel does its own buffering
    channelTable.entries[channel] = Channel{file, nullptr, mode};
    return channel;
}

int readLine(char* buffer, int channel) {
    Channel* in = channelFor(channel, ChannelMode::Read);
    if (in == nullptr)
        return -1;
    char* block = channelBuffers[channel];
    std::size_t unread = fillInput(*in, block);
    if (unread == 0)
        return -1;

    const char* text = block + in->head;
    std::size_t length = unread < MAX_LINE_CHARS ? unread : MAX_LINE_CHARS;
    std::size_t taken = length;
    if (const void* lf = std::memchr(text, '\n', length)) {
        length = static_cast<const char*>(lf) - text;
        taken = length + 1;
    } else if (length == MAX_LINE_CHARS && unread > MAX_LINE_CHARS &&
               text[MAX_LINE_CHARS - 1] == '\r' && text[MAX_LINE_CHARS] == '\n') {
        // A CR LF is one character of the piece, so it still ends a line of 79.
        length = MAX_LINE_CHARS - 1;
        taken = MAX_LINE_CHARS + 1;
    }
    // NUL and Ctrl-Z are rare: the buffer is searched for them once, not on every line.
    if (in->head + length > in->plainUntil)
        in->plainUntil = findNulOrCtrlZ(block, in->head, in->tail);
    bool plain = in->head + length <= in->plainUntil;
    const void* stop = plain ? nullptr : std::memchr(text, CTRL_Z, length);
    if (stop != nullptr) {
        // Ctrl-Z ends the input: what stands before it is the last line, if there is any.
        length = static_cast<std::size_t>(static_cast<const char*>(stop) - text);
        in->drained = true;
        in->head = in->tail;
        if (length == 0)
            return -1;
    } else {
        in->head += taken;
    }

    std::memcpy(buffer, text, length);
    if (const void* nul = plain ? nullptr : std::memchr(buffer, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer);
    while (length > 0 && isControl(static_cast<unsigned char>(buffer[length - 1])))
        --length;
    buffer[length] = '\0';
    return static_cast<int>(length);
}

void writeLine(std::string_view text, int channel) {
    Channel* out = channelFor(channel, ChannelMode::Write);
    if (out == nullptr)
        return;
    char* block = channelBuffers[channel];
    std::size_t needed = text.size() + sizeof LINE_END - 1;
    assert(needed <= CHANNEL_BUFFER_SIZE); // lines are a few dozen characters
    if (CHANNEL_BUFFER_SIZE - out->tail < needed)
        flushOutput(*out, block);
    std::memcpy(block + out->tail, text.data(), text.size());
    std::memcpy(block + out->tail + text.size(), LINE_END, sizeof LINE_END - 1);
    out->tail += needed;
    ++out->lines;
}

int64_t linesWritten(int channel) {
    Channel* out = channelFor(channel, ChannelMode::Write);
    return out != nullptr ? out->lines : 0;
}

int openMemoryChannel(std::string& sink) {
    int channel = freeChannel();
    if (channel != 0)
        channelTable.entries[channel] = Channel{nullptr, &sink, ChannelMode::Write};
    return channel;
}

int closeChannel(int channel) {
    if (channel <= 0 || channel >= CHANNEL_COUNT)
        return 0;
    Channel& entry = channelTable.entries[channel];
    if (!isOpen(entry))
        return 0;
    if (entry.mode == ChannelMode::Write)
        flushOutput(entry, channelBuffers[channel]);
    if (entry.file != nullptr && std::fclose(entry.file) != 0 && entry.mode == ChannelMode::Write)
        entry.failed = true;
    entry.file = nullptr;
    entry.memory = nullptr;
    return 0;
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
