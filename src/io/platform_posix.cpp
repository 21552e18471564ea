// The platform layer on POSIX systems: files by descriptor and stat, interrupts by signals.
#include "io/platform.h"

#include "io/platform_system.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace platform_detail {

namespace {

constexpr int MAX_LINKS = 40; // symbolic links followed before giving up, as the kernel does
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int INTERRUPT_COUNT = sizeof INTERRUPTS / sizeof INTERRUPTS[0];
struct sigaction earlierActions[INTERRUPT_COUNT];
bool caught[INTERRUPT_COUNT];
sigset_t heldMask; // the signal mask before holdInterrupts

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
    startTempNames(static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        if (!nextTempName()) {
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

} // namespace

bool endsDirectory(const char* path, std::size_t i) {
    return isPathSeparator(path[i]);
}

// The interrupts that are ignored (a background job, nohup) stay ignored.
void catchInterrupts() {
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

void releaseInterrupts() {
    for (int i = 0; i < INTERRUPT_COUNT; ++i) {
        if (caught[i])
            sigaction(INTERRUPTS[i], &earlierActions[i], nullptr);
        caught[i] = false;
    }
}

void holdInterrupts() {
    heldMask = blockInterrupts();
}

void resumeInterrupts() {
    sigprocmask(SIG_SETMASK, &heldMask, nullptr);
}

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

bool renameOver(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

void removeFile(const char* name) {
    unlink(name);
}

} // namespace platform_detail
