// The three totals of a run, advanced by the line window and by the rules, printed by the driver.
#pragma once

#include <cstdint>

struct RunCounters {
    int64_t linesRead = 0;    // every line the window has read from the input
    int64_t rulesApplied = 0; // one per rewrite
    int64_t bytesSaved = 0;   // code bytes the rewrites removed
};

extern RunCounters runCounters;
