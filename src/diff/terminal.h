// What velm-diff asks of the terminal: whether the standard output is one that shows colours.
#pragma once

// True when the standard output is a terminal that shows colour escape sequences: on POSIX a
// terminal whose TERM is set and not "dumb"; on Windows a console that accepts them (switched on
// here where it can be).
bool stdoutShowsColor();

// Prepares the standard output for colour escape sequences: on a Windows console, switches on
// their processing. Nothing to do elsewhere.
void enableColorOutput();
