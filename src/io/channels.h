// Channels: small numbers standing for the open files of the run. Each moves its file's bytes
// through a block of its own, one read or write call per block. The input is taken a line at a
// time, as a view into the block, or as a run of raw bytes; the output is written a line at a
// time or as a run of whole lines. All line-end work is done here, in binary mode, so the bytes
// are the same on every platform.
#pragma once

#include "io/line_scan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A line as delivered: at most MAX_LINE_CHARS characters, never ending in a control character.
inline constexpr int MAX_LINE_CHARS = 80;
inline constexpr int CHANNEL_COUNT = 5; // entries 0..4; 0 is never used and means "no channel"

// Bytes a channel moves per read or write call; the fuzz build makes it small, so that short
// inputs cross many block boundaries.
#ifdef VELM_CHANNEL_BLOCK_SIZE
inline constexpr std::size_t CHANNEL_BLOCK_SIZE = VELM_CHANNEL_BLOCK_SIZE;
#else
inline constexpr std::size_t CHANNEL_BLOCK_SIZE = 128 * 1024;
#endif
// Unread bytes that decide the next line: a piece and the LF of a CR LF that follows a full one.
inline constexpr std::size_t READ_LOOKAHEAD = MAX_LINE_CHARS + 1;

enum class ChannelMode { Read, Write };

// Lower-cases the letters A to Z of the file-name part of `name` (after the last directory
// separator), in place. Directory parts are kept as the user wrote them.
void lowerCaseFileName(char* name);

// Opens the file named `name` (lower-cased in place by the rule above) on the first free entry.
// Returns the channel number, or 0 when all entries are in use (name untouched) or the file
// cannot be opened. Reading needs an existing file that is not a directory; writing creates the
// file or empties it.
int openChannel(char* name, ChannelMode mode);

// Reads the next line of a read channel into `buffer` (MAX_LINE_CHARS + 1 bytes at least) and
// returns its length, or -1 at the end of the input or on a read error. CR LF and LF end a
// line, byte 26 ends the input, a NUL cuts the line's text, longer lines arrive in pieces of
// MAX_LINE_CHARS, and trailing control characters are stripped.
int readLine(char* buffer, int channel);

// Makes at least `wanted` unread bytes (at most a block less what is kept) stand in the read
// channel's block, or all that remain of the input. The bytes from `keepFrom` on (a place in the
// block at or before the read position; nullptr: the read position) are kept, and move to the
// block's start when bytes are read. Returns how far they moved towards it, 0 when nothing did:
// a caller holding views into the block shifts them by that much.
std::ptrdiff_t fillInput(int channel, std::size_t wanted, const char* keepFrom);

// A line taken from the input, as a view into the channel's block: its text as readLine
// delivers it, and whether the bytes it was taken from are exactly that text and CR LF, the
// form in which it is written.
struct InputLine {
    const char* text = nullptr;
    unsigned char length = 0; // at most MAX_LINE_CHARS
    bool verbatim = false;
};

// Takes up to `most` lines, as readLine would deliver them, from the bytes that stand in the
// block; stops early where fewer than READ_LOOKAHEAD unread bytes are left before the input's
// end (fillInput brings more). The views stay valid until the next fillInput. Returns the
// number of lines taken.
int takeLines(int channel, InputLine* lines, int most);

// True once every line of the input has been taken (or the channel is not a read channel).
bool inputEnded(int channel);

// Writes `text` (a line: well under the channel's block) and CR LF to a write channel. A
// failure is remembered (see channelFailed).
void writeLine(std::string_view text, int channel);

// Writes `bytes`, which hold `lines` whole lines each ending in CR LF, unchanged. The bytes are
// copied later, when the channel's next other write, flush or close comes, or before a read
// channel's block is refilled: they must stay in place until then (lines of the input block do).
// So the lines copied from one stretch of the input go out in one piece.
void writeLines(std::string_view bytes, int64_t lines, int channel);

// Opens a write channel for the run's output named `name` (lower-cased in place as openChannel
// does). Its bytes go to a temporary file beside the output, which takes the output's name only
// on commitChannel; see openReplacingFile for the outputs written directly. Returns the channel
// number, or 0 when all entries are in use or the file cannot be opened. One at a time.
int openReplacingChannel(char* name);

// Opens a write channel whose bytes are appended to `sink` (when its block fills and when it is
// closed) instead of going to a file. Returns the channel number, or 0 when all are in use.
int openMemoryChannel(std::string& sink);

// The number of lines written to a write channel since it was opened.
int64_t linesWritten(int channel);

// Writes out what is buffered, closes the file and frees the entry. A channel from
// openReplacingChannel leaves the output as it was: its temporary file is removed. Always
// returns 0.
int closeChannel(int channel);

// Closes a write channel as closeChannel does, but puts the output of a channel from
// openReplacingChannel in place under its name when nothing has failed, the close included. A
// failure to do so counts as a write failure (channelFailed).
void commitChannel(int channel);

// True once a read (for the input) or a write, flush or close (for the output) has failed.
// Stays set after closeChannel until the entry is opened again.
bool channelFailed(int channel);

// True when the file named `name` exists and is the very file open on `channel`.
bool channelIsFile(int channel, const char* name);

extern int inputChannel;
extern int outputChannel;
