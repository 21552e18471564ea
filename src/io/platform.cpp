#include "io/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#ifdef _WIN32

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

namespace {
bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}
} // namespace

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

#else

bool isPathSeparator(char c) {
    return c == '/';
}

std::FILE* openInputFile(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return nullptr;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool isSameFile(std::FILE* file, const char* name) {
    struct stat open {};
    struct stat named {};
    if (fstat(fileno(file), &open) != 0 || stat(name, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void setConsoleBinary() {}

#endif

std::FILE* openOutputFile(const char* name) {
    return std::fopen(name, "wb");
}
