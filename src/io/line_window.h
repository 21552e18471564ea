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
    int peeked = 0;            // lines handed out by peekLine since consumeLines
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

// Sets `line` to the next line at the peek position and moves the peek position on: the first
// call after consumeLines gives line 1, the next line 2, and so on. Returns false, with `line`
// empty, at the end of the input or past the window's reach. The first peek of a turn makes the
// reach's lines reachable, so no later peek of the turn moves the block under the views handed
// out; and a turn never sees more, so what a rule decides does not depend on how the input falls
// into blocks.
inline bool peekLine(std::string_view& line) {
    LineWindow& w = lineWindow;
    if (w.peeked == 0 && w.count < w.reach && !w.ended)
        refillWindow();
    if (w.peeked == w.count || w.peeked == w.reach) {
        line = {};
        return false;
    }
    const InputLine& taken = w.lines[w.front + w.peeked++];
    line = std::string_view(taken.text, taken.length);
    return true;
}

// The peek position: the number of lines handed out in this turn.
inline int peekPosition() {
    return lineWindow.peeked;
}

// Puts the peek position back to `position` (at most where it stands), so that the lines after
// it are handed out again.
inline void rewindPeek(int position) {
    assert(position <= lineWindow.peeked);
    lineWindow.peeked = position;
}

// The lines held from the front, peeked or not: line 1 is heldLines()[0].
inline const InputLine* heldLines() {
    return lineWindow.lines + lineWindow.front;
}
inline int heldCount() {
    return lineWindow.count;
}

// Drops the first n lines held and puts the peek position back on the front.
inline void consumeLines(int n) {
    LineWindow& w = lineWindow;
    assert(n <= w.count);
    w.front += n;
    w.count -= n;
    w.peeked = 0;
    w.linesConsumed += n;
}
