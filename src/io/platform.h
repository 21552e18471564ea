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

// True when `name` exists and denotes the same file as the open `file` (same device and inode,
// or on Windows the same volume and file index), so links count too.
bool isSameFile(std::FILE* file, const char* name);

// Makes the standard output a binary stream, so CR LF reaches the console unchanged.
void setConsoleBinary();
