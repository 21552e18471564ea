// The few things the channels need from the operating system beyond standard C files.
#pragma once

#include <cstdio>

// Separates directories in a path: "/" everywhere, and "\" too on Windows.
bool isPathSeparator(char c);

// Opens an existing file for reading in binary mode; nullptr if it cannot be opened or is a
// directory.
std::FILE* openInputFile(const char* name);

// Creates or empties a file for writing in binary mode; nullptr on failure.
std::FILE* openOutputFile(const char* name);

// Opens the file that the output named `name` is written to, in binary mode. A regular file
// with one link, or a new file, is written to a new temporary file in the directory of the file
// that `name` finally names (after symbolic links), created with the old file's permission bits
// or as a new file would be; commitReplacingFile later puts it in place. Anything else (a
// device, a FIFO, a file with more hard links, one in a directory closed to new files) is
// opened as openOutputFile would. Until the commit or discard, an interrupt (Ctrl-C, SIGTERM,
// SIGHUP; the console's close on Windows) removes the temporary file, prints that the run was
// interrupted and ends the process with status 1. One such file at a time. nullptr on failure.
std::FILE* openReplacingFile(const char* name);

// After the file from openReplacingFile is closed: renames the temporary file over the output
// name (nothing to do when the output was opened directly). Returns false when that fails, and
// then removes the temporary file. Interrupts take their earlier course again.
bool commitReplacingFile();

// After the file from openReplacingFile is closed: removes the temporary file, if there is one,
// so the output name keeps its old file. Interrupts take their earlier course again.
void discardReplacingFile();

// True when `name` exists and denotes the same file as the open `file` (same device and inode,
// or on Windows the same volume and file index), so links count too.
bool isSameFile(std::FILE* file, const char* name);

// Makes the standard output a binary stream, so CR LF reaches the console unchanged.
void setConsoleBinary();
