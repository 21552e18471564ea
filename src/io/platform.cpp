// The portable part of the platform layer: the temporary file's name and the steps of replacing
// the output by a rename. What differs between systems is in platform_posix.cpp and
// platform_windows.cpp, one of which CMake builds.
#include "io/platform.h"

#include "io/platform_system.h"

#include <chrono>
#include <cstring>

namespace platform_detail {

char finalPath[PATH_BUFFER];
char tempPath[PATH_BUFFER];
std::atomic<bool> tempExists = false;

namespace {

constexpr char TEMP_TAG[] = ".velm-";
constexpr int TEMP_NAME_LETTERS = 6;

std::uint64_t tempNameState = 0; // the state of the temporary names' random sequence

// The next value of a splitmix64 sequence whose state is `state` (advanced).
std::uint64_t nextRandom(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state;
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31U);
}

} // namespace

bool copyPath(char* buffer, const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= PATH_BUFFER)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

std::size_t directoryLength(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (endsDirectory(path, i))
            length = i + 1;
    }
    return length;
}

void startTempNames(std::uint64_t processId) {
    static std::uint64_t calls = 0;
    auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    tempNameState = now ^ (processId << 32U) ^ ++calls;
}

bool nextTempName() {
    constexpr char LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::size_t directory = directoryLength(finalPath);
    std::size_t nameLength = std::strlen(finalPath + directory);
    std::size_t length = directory + 1 + nameLength + sizeof TEMP_TAG - 1 + TEMP_NAME_LETTERS;
    if (nameLength == 0 || length >= PATH_BUFFER)
        return false;
    char* end = tempPath;
    std::memcpy(end, finalPath, directory);
    end += directory;
    *end++ = '.';
    std::memcpy(end, finalPath + directory, nameLength);
    end += nameLength;
    std::memcpy(end, TEMP_TAG, sizeof TEMP_TAG - 1);
    end += sizeof TEMP_TAG - 1;
    std::uint64_t bits = nextRandom(tempNameState);
    for (int i = 0; i < TEMP_NAME_LETTERS; ++i, bits /= sizeof LETTERS - 1)
        *end++ = LETTERS[bits % (sizeof LETTERS - 1)];
    *end = '\0';
    return true;
}

} // namespace platform_detail

using namespace platform_detail;

namespace {

// Ends the replacement: the temporary file takes the output's name when `keep` is set, else it
// is removed. Returns false when the rename fails.
bool finishReplacement(bool keep) {
    holdInterrupts();
    bool placed = !tempExists || (keep && renameOver(tempPath, finalPath));
    if (!placed)
        removeFile(tempPath);
    tempExists = false;
    releaseInterrupts();
    resumeInterrupts();
    return placed;
}

} // namespace

std::FILE* openOutputFile(const char* name) {
    return std::fopen(name, "wb");
}

// The direct open may wait (for the reader of a FIFO): the interrupts are caught, not held back.
std::FILE* openReplacingFile(const char* name) {
    std::fflush(stdout); // the handler's message must follow what the console has been given
    catchInterrupts();
    std::FILE* file = openBeside(name);
    if (file == nullptr)
        releaseInterrupts();
    return file;
}

bool commitReplacingFile() {
    return finishReplacement(true);
}

void discardReplacingFile() {
    finishReplacement(false);
}
