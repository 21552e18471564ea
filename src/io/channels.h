// Channels: small numbers standing for the open files of the run. The input is read a line at
// a time, the output written a line at a time; all line-end work is done here, in binary mode,
// so the bytes are the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A line as delivered: at most MAX_LINE_CHARS characters, never ending in a control character.
inline constexpr int MAX_LINE_CHARS = 80;
inline constexpr int CHANNEL_COUNT = 5; // entries 0..4; 0 is never used and means "no channel"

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

// Writes `text` (a line: well under the channel's 128 KiB block) and CR LF to a write channel. A
// failure is remembered (see channelFailed).
void writeLine(std::string_view text, int channel);

// Opens a write channel whose bytes are appended to `sink` (when its block fills and when it is
// closed) instead of going to a file. Returns the channel number, or 0 when all are in use.
int openMemoryChannel(std::string& sink);

// The number of lines written to a write channel since it was opened.
int64_t linesWritten(int channel);

// Writes out what is buffered, closes the file and frees the entry. Always returns 0.
int closeChannel(int channel);

// True once a read (for the input) or a write, flush or close (for the output) has failed.
// Stays set after closeChannel until the entry is opened again.
bool channelFailed(int channel);

// True when the file named `name` exists and is the very file open on `channel`.
bool channelIsFile(int channel, const char* name);

extern int inputChannel;
extern int outputChannel;
