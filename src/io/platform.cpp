#include "io/platform.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The output and its temporary file. They live in static buffers because the interrupt
// handler reads tempPath: it may take no lock and allocate nothing.
constexpr std::size_t PATH_BUFFER = 4096;
constexpr char INTERRUPTED[] = "Run interrupted.\r\n";
constexpr int INTERRUPTED_STATUS = 1; // the run's failure status
constexpr char TEMP_TAG[] = ".velm-";
constexpr int TEMP_NAME_LETTERS = 6;
constexpr int TEMP_TRIES = 100; // fresh names tried when one is taken
constexpr int MAX_LINKS = 40;   // symbolic links followed before giving up, as the kernel does

char finalPath[PATH_BUFFER]; // the file that the temporary file replaces
char tempPath[PATH_BUFFER];  // set only while tempExists is false
// Read by the handler, which on Windows runs on a thread of its own: an atomic without a lock.
std::atomic<bool> tempExists = false;
static_assert(std::atomic<bool>::is_always_lock_free);

// Copies the C string `text` into `buffer` (PATH_BUFFER bytes). False when it does not fit.
bool copyPath(char* buffer, const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= PATH_BUFFER)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

// The length of the directory part of `path`: up to and including its last separator (or, on
// Windows, a drive's colon), 0 when there is none.
std::size_t directoryLength(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
#ifdef _WIN32
        bool ends = isPathSeparator(path[i]) || (i == 1 && path[i] == ':');
#else
        bool ends = isPathSeparator(path[i]);
#endif
        if (ends)
            length = i + 1;
    }
    return length;
}

// The next value of a splitmix64 sequence whose state is `state` (advanced).
std::uint64_t nextRandom(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state;
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31U);
}

// Writes into tempPath a fresh name for a temporary file beside finalPath: ".NAME.velm-XXXXXX"
// in the same directory, the letters drawn with `random`. False when finalPath has no file-name
// part or the name does not fit.
bool makeTempName(std::uint64_t& random) {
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
    std::uint64_t bits = nextRandom(random);
    for (int i = 0; i < TEMP_NAME_LETTERS; ++i, bits /= sizeof LETTERS - 1)
        *end++ = LETTERS[bits % (sizeof LETTERS - 1)];
    *end = '\0';
    return true;
}

// A starting state for the temporary names, different in every process and every call.
std::uint64_t randomSeed(std::uint64_t processId) {
    static std::uint64_t calls = 0;
    auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return now ^ (processId << 32U) ^ ++calls;
}

} // namespace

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
    std::uint64_t random = randomSeed(GetCurrentProcessId());
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        if (!makeTempName(random)) {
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

// openReplacingFile's choice: a temporary file beside the output, or `name` itself. Sets
// finalPath to the file that is replaced.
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

} // namespace

std::FILE* openReplacingFile(const char* name) {
    std::fflush(stdout); // the handler's message must follow what the console has been given
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::FILE* file = openBeside(name);
    if (file == nullptr)
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    return file;
}

namespace {
// Ends the replacement: the temporary file takes the output's name when `keep` is set, else it
// is removed. Returns false when the rename fails.
bool finishReplacement(bool keep) {
    bool placed =
        !tempExists || (keep && MoveFileExA(tempPath, finalPath, MOVEFILE_REPLACE_EXISTING) != 0);
    if (!placed)
        DeleteFileA(tempPath);
    tempExists = false;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    return placed;
}
} // namespace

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

namespace {

constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int INTERRUPT_COUNT = sizeof INTERRUPTS / sizeof INTERRUPTS[0];
struct sigaction earlierActions[INTERRUPT_COUNT];
bool caught[INTERRUPT_COUNT];

// The interrupt handler: removes the temporary file, says so and ends the process. Uses only
// async-signal-safe calls.
void onInterrupt(int) {
    if (tempExists)
        unlink(tempPath);
    ssize_t written = write(STDOUT_FILENO, INTERRUPTED, sizeof INTERRUPTED - 1);
    static_cast<void>(written);
    _exit(INTERRUPTED_STATUS);
}

// The interrupt signals as a set.
sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : INTERRUPTS)
        sigaddset(&set, signal);
    return set;
}

// Holds back the interrupt signals; returns the signal mask to restore afterwards.
sigset_t blockInterrupts() {
    sigset_t set = interruptSet();
    sigset_t earlier;
    sigprocmask(SIG_BLOCK, &set, &earlier);
    return earlier;
}

// Sends the interrupt signals to onInterrupt, except those that are ignored (a background job,
// nohup): they stay ignored. The console's pending text is written out first, so that the
// handler's message follows it.
void catchInterrupts() {
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_mask = interruptSet();
    for (int i = 0; i < INTERRUPT_COUNT; ++i) {
        sigaction(INTERRUPTS[i], nullptr, &earlierActions[i]);
        caught[i] = (earlierActions[i].sa_flags & SA_SIGINFO) != 0 ||
                    earlierActions[i].sa_handler != SIG_IGN;
        if (caught[i])
            sigaction(INTERRUPTS[i], &action, nullptr);
    }
}

// Gives the interrupt signals back to what handled them before catchInterrupts.
void releaseInterrupts() {
    for (int i = 0; i < INTERRUPT_COUNT; ++i) {
        if (caught[i])
            sigaction(INTERRUPTS[i], &earlierActions[i], nullptr);
        caught[i] = false;
    }
}

// Follows symbolic links from `name` into finalPath: the file that `name` finally names, which
// need not exist. False when there are too many links or a name does not fit.
bool resolveLinks(const char* name) {
    if (!copyPath(finalPath, name))
        return false;
    for (int link = 0; link < MAX_LINKS; ++link) {
        char target[PATH_BUFFER];
        ssize_t length = readlink(finalPath, target, sizeof target);
        if (length < 0)
            return true; // not a link, or nothing there: this is the name
        auto size = static_cast<std::size_t>(length);
        std::size_t kept = target[0] == '/' ? 0 : directoryLength(finalPath);
        if (size == sizeof target || kept + size >= PATH_BUFFER)
            return false;
        std::memcpy(finalPath + kept, target, size);
        finalPath[kept + size] = '\0';
    }
    return false;
}

// Creates a new temporary file beside finalPath with permission bits `mode` (less the umask),
// its name left in tempPath. Returns its descriptor, or -1 with errno set.
int createTempFile(mode_t mode) {
    std::uint64_t random = randomSeed(static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        if (!makeTempName(random)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int descriptor = open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Creates the temporary file beside finalPath and opens it, with the permission bits and, where
// allowed (root), the owner of `old` (nullptr: a new file's bits). The interrupts are held back
// meanwhile, so that the handler knows of every such file. Returns nullptr with errno set.
std::FILE* openTempFile(const struct stat* old) {
    sigset_t earlierMask = blockInterrupts();
    int descriptor = createTempFile(old != nullptr ? S_IRUSR | S_IWUSR : 0666);
    std::FILE* file = nullptr;
    if (descriptor >= 0) {
        if (old != nullptr) {
            // The old owner where that is allowed (root). Where it is not, the set-ID bits,
            // which belong to the old owner, are not copied.
            auto mode = static_cast<mode_t>(old->st_mode & 07777);
            bool otherOwner = old->st_uid != geteuid() || old->st_gid != getegid();
            if (otherOwner && fchown(descriptor, old->st_uid, old->st_gid) != 0)
                mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
            fchmod(descriptor, mode);
        }
        file = fdopen(descriptor, "wb");
        if (file == nullptr) {
            int error = errno;
            close(descriptor);
            unlink(tempPath);
            errno = error;
        }
    }
    tempExists = file != nullptr;
    int error = errno;
    sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
    errno = error;
    return file;
}

// openReplacingFile's choice: a temporary file beside the output, or `name` itself. Sets
// finalPath to the file that is replaced.
std::FILE* openBeside(const char* name) {
    if (!resolveLinks(name))
        return openOutputFile(name); // fails as it always has, or writes in place
    struct stat old {};
    bool replaces = stat(finalPath, &old) == 0;
    // A device, FIFO or directory is opened as it is; so is a file with further hard links,
    // which must stay shared, and one that cannot be written, which is refused as before.
    if (replaces && (!S_ISREG(old.st_mode) || old.st_nlink > 1 || access(finalPath, W_OK) != 0))
        return openOutputFile(name);
    if (std::FILE* file = openTempFile(replaces ? &old : nullptr))
        return file;
    // A directory closed to new files: the output is written in place, if it can be.
    bool inPlace = errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG;
    return inPlace ? openOutputFile(name) : nullptr;
}

} // namespace

// The direct open may wait (for the reader of a FIFO): the interrupts are caught, not held back.
std::FILE* openReplacingFile(const char* name) {
    catchInterrupts();
    std::FILE* file = openBeside(name);
    if (file == nullptr)
        releaseInterrupts();
    return file;
}

namespace {
// Ends the replacement: the temporary file takes the output's name when `keep` is set, else it
// is removed. No interrupt comes in between. Returns false when the rename fails.
bool finishReplacement(bool keep) {
    sigset_t earlierMask = blockInterrupts();
    bool placed = !tempExists || (keep && std::rename(tempPath, finalPath) == 0);
    if (!placed)
        unlink(tempPath);
    tempExists = false;
    releaseInterrupts();
    sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
    return placed;
}
} // namespace

#endif

std::FILE* openOutputFile(const char* name) {
    return std::fopen(name, "wb");
}

bool commitReplacingFile() {
    return finishReplacement(true);
}

void discardReplacingFile() {
    finishReplacement(false);
}
