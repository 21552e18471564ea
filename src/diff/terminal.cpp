#include "diff/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

// Switches on escape-sequence processing of the console behind the standard output; false when
// the standard output is no console or the console cannot do it.
bool enableVirtualTerminal() {
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0)
        return false;
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace

bool stdoutShowsColor() {
    return _isatty(_fileno(stdout)) != 0 && enableVirtualTerminal();
}

void enableColorOutput() {
    enableVirtualTerminal();
}

#else
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool stdoutShowsColor() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) != 0 && term != nullptr && std::strcmp(term, "dumb") != 0;
}

void enableColorOutput() {}

#endif
