// The line window: the lines of the input ahead of the scan, so that the rules can look past the
// line they start from. Lines are taken from the input channel in batches, as views into its
// block (nothing is copied), and a turn always sees at least WINDOW_LINES of them, or all that
// are left. A view stays valid until the next turn begins.
#pragma once

#include "io/channels.h"

#include <cassert>
#include <cstdint>
#include <string_view>

inline constexpr int WINDOW_LINES = 15;    // lines a turn may look at
inline constexpr int O2_WINDOW_LINES = 64; // at -O2, where proofs read on past the pattern
inline constexpr int QUEUE_LINES = 256;    // lines held at most: a batch taken at once

struct LineWindow {
    InputLine lines[QUEUE_LINES]; // lines taken and not yet consumed: lines[front, front + count)
    int front = 0;
    int count = 0;
    int reach = WINDOW_LINES;  // lines a turn may look at: WINDOW_LINES or O2_WINDOW_LINES
    bool ended = false;        // no line of the input is left to take
    int64_t linesConsumed = 0; // lines dropped from the front
};

extern LineWindow lineWindow;

// Puts the window into its initial state: nothing held, nothing read, a reach of WINDOW_LINES.
void resetLineWindow();

// Takes more lines from inputChannel, counting them in runCounters.linesRead, until the reach
// is held or the input has none left. Moves the block (and the views held) when it must.
void refillWindow();

// The lines a turn may look at, from the front: at most the reach of them. Makes sure the reach
// is held (or all the lines that are left), reading more of the input when the block runs short,
// which may move the block and the views held; the views returned then stay valid until the next
// turnLines. A turn never sees more than its reach, so what a rule decides does not depend on how
// the input falls into blocks.
struct TurnLines {
    const InputLine* lines;
    int count;
    int64_t firstLine; // the input line number of the front line, counted from 0
};
inline TurnLines turnLines() {
    LineWindow& w = lineWindow;
    if (w.count < w.reach && !w.ended)
        refillWindow();
    return {w.lines + w.front, w.count < w.reach ? w.count : w.reach, w.linesConsumed};
}

// The lines held from the front, within the reach or beyond it: line 1 is heldLines()[0].
inline const InputLine* heldLines() {
    return lineWindow.lines + lineWindow.front;
}
inline int heldCount() {
    return lineWindow.count;
}

// Drops the first n lines held.
inline void consumeLines(int n) {
    LineWindow& w = lineWindow;
    assert(n <= w.count);
    w.front += n;
    w.count -= n;
    w.linesConsumed += n;
}
