// The platform layer on Windows: files by handle, interrupts by the console's control handler.
#include "io/platform.h"

#include "io/platform_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

} // namespace

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::FILE* openInputFile(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nullptr;
    return std::fopen(name, "rb");
}

bool isSameFile(std::FILE* file, const char* name) {
    BY_HANDLE_FILE_INFORMATION open{};
    if (!identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), open))
        return false;
    HANDLE other = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION named{};
    bool known = identityOf(other, named);
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

void setConsoleBinary() {
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace platform_detail {

namespace {

// Runs on a thread of its own when the console is interrupted or closed: removes the temporary
// file (it was opened for sharing deletion, so it goes when the process ends), says so, and
// ends the process at once.
BOOL WINAPI onConsoleEvent(DWORD) {
    if (tempExists)
        DeleteFileA(tempPath);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), INTERRUPTED, sizeof INTERRUPTED - 1, &written,
              nullptr);
    TerminateProcess(GetCurrentProcess(), INTERRUPTED_STATUS);
    return TRUE;
}

// Creates a new temporary file beside finalPath, its name left in tempPath. Returns its handle,
// or INVALID_HANDLE_VALUE with the error in GetLastError.
HANDLE createTempFile() {
    startTempNames(GetCurrentProcessId());
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        if (!nextTempName()) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file =
            CreateFileA(tempPath, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Sets finalPath to the name that the open `file` has after symbolic links, where it is
// replaced. Windows before Vista has no such links, nor the call: finalPath is kept there.
// False when the name does not fit.
bool findFinalPath(HANDLE file) {
    using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    static const auto finalPathOf = reinterpret_cast<FinalPathCall>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    if (finalPathOf == nullptr)
        return true;
    DWORD length = finalPathOf(file, finalPath, PATH_BUFFER, 0);
    return length > 0 && length < PATH_BUFFER;
}

} // namespace

bool endsDirectory(const char* path, std::size_t i) {
    return isPathSeparator(path[i]) || (i == 1 && path[i] == ':');
}

void catchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void releaseInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

// The console's handler runs on a thread of its own and cannot be held back. If it comes during
// the rename, the output name holds the old file or the complete new one all the same.
void holdInterrupts() {}
void resumeInterrupts() {}

std::FILE* openBeside(const char* name) {
    if (!copyPath(finalPath, name))
        return openOutputFile(name);
    HANDLE old = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (old != INVALID_HANDLE_VALUE) {
        // Only a plain disk file is replaced. A read-only, hidden or system file is left to the
        // direct open, which refuses it as it always has.
        constexpr DWORD KEPT_OUT = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        BY_HANDLE_FILE_INFORMATION info{};
        bool plain = GetFileType(old) == FILE_TYPE_DISK && identityOf(old, info) &&
                     (info.dwFileAttributes & KEPT_OUT) == 0 && info.nNumberOfLinks == 1;
        if (plain)
            plain = findFinalPath(old);
        CloseHandle(old);
        if (!plain)
            return openOutputFile(name);
    } else if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        // There, but not to be opened: a symbolic link to nothing, kept by the direct open.
        return openOutputFile(name);
    }
    HANDLE temp = createTempFile();
    if (temp == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool inPlace = error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE ||
                       error == ERROR_WRITE_PROTECT;
        return inPlace ? openOutputFile(name) : nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(temp), _O_WRONLY | _O_BINARY);
    std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        if (descriptor >= 0)
            _close(descriptor);
        else
            CloseHandle(temp);
        DeleteFileA(tempPath);
        return nullptr;
    }
    tempExists = true;
    return file;
}

bool renameOver(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const char* name) {
    DeleteFileA(name);
}

} // namespace platform_detail
