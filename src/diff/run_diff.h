// velm-diff as a whole: the command line, the in-process optimizer run and the printed diff.
#pragma once

// Exit statuses, as diff has them.
inline constexpr int DIFF_SAME = 0;    // the optimizer changes nothing
inline constexpr int DIFF_CHANGED = 1; // it changes something: the diff was printed
inline constexpr int DIFF_TROUBLE = 2; // usage, an input that cannot be opened or read, output

// Runs velm-diff for the given command line (argv[0] is the program) and returns the exit
// status. The file-name part of INPUT is lower-cased in place, as velm does.
int runVelmDiff(int argc, char** argv);
