// Between the portable part of the platform layer (platform.cpp) and the file of the system it
// is built for (platform_posix.cpp or platform_windows.cpp, chosen by CMake): the state of the
// output being replaced, and what each side does towards replacing it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform_detail {

// The output and its temporary file. They live in static buffers because the interrupt
// handler reads tempPath: it may take no lock and allocate nothing.
constexpr std::size_t PATH_BUFFER = 4096;
constexpr char INTERRUPTED[] = "Run interrupted.\r\n";
constexpr int INTERRUPTED_STATUS = 1; // the run's failure status
constexpr int TEMP_TRIES = 100;       // fresh names tried when one is taken

extern char finalPath[PATH_BUFFER]; // the file that the temporary file replaces
extern char tempPath[PATH_BUFFER];  // set only while tempExists is false
// Read by the handler, which on Windows runs on a thread of its own: an atomic without a lock.
extern std::atomic<bool> tempExists;
static_assert(std::atomic<bool>::is_always_lock_free);

// Portable (platform.cpp).

// Copies the C string `text` into `buffer` (PATH_BUFFER bytes). False when it does not fit.
bool copyPath(char* buffer, const char* text);

// The length of the directory part of `path`: up to and including the last character that
// ends a directory (endsDirectory), 0 when there is none.
std::size_t directoryLength(const char* path);

// Starts a sequence of temporary names for the process `processId`, different in every process
// and every call.
void startTempNames(std::uint64_t processId);

// Writes into tempPath the sequence's next name for a temporary file beside finalPath:
// ".NAME.velm-XXXXXX" in the same directory. False when finalPath has no file-name part or the
// name does not fit.
bool nextTempName();

// The system's (platform_posix.cpp, platform_windows.cpp).

// True when path[i] ends a directory part of `path`: a separator, or on Windows a drive's colon.
bool endsDirectory(const char* path, std::size_t i);

// Sends the interrupts to the handler that removes the temporary file, says that the run was
// interrupted and ends the process with INTERRUPTED_STATUS; releaseInterrupts gives them back.
void catchInterrupts();
void releaseInterrupts();

// Holds the interrupts back until resumeInterrupts, where the system can, so that the handler
// never finds a name whose file has taken the output's place.
void holdInterrupts();
void resumeInterrupts();

// openReplacingFile's choice: a temporary file beside the output (tempExists then set), or
// `name` itself. Sets finalPath to the file that is replaced. nullptr on failure.
std::FILE* openBeside(const char* name);

// Renames the file `from` over `to`, which may exist. False when that fails.
bool renameOver(const char* from, const char* to);

// Removes the file `name`.
void removeFile(const char* name);

} // namespace platform_detail
