#include "io/line_window.h"

#include "io/run_counters.h"

#include <algorithm>

LineWindow lineWindow;

// A refill reads more while fewer than the reach are held, each line from at most
// READ_LOOKAHEAD bytes, with fewer than READ_LOOKAHEAD unread bytes and READ_LOOKAHEAD wanted.
static_assert(CHANNEL_BLOCK_SIZE >= 2 * WINDOW_LINES * READ_LOOKAHEAD &&
                  CHANNEL_BLOCK_SIZE >= (O2_WINDOW_LINES + 1) * READ_LOOKAHEAD,
              "a block holds the lines of a turn and room to read more");
static_assert(O2_WINDOW_LINES <= QUEUE_LINES);

void resetLineWindow() {
    lineWindow = LineWindow{};
}

void refillWindow() {
    LineWindow& w = lineWindow;
    if (w.front > 0) {
        std::copy(w.lines + w.front, w.lines + w.front + w.count, w.lines);
        w.front = 0;
    }
    for (;;) {
        int taken = takeLines(inputChannel, w.lines + w.count, QUEUE_LINES - w.count);
        w.count += taken;
        runCounters.linesRead += taken;
        if (inputEnded(inputChannel)) {
            w.ended = true;
            return;
        }
        if (w.count >= w.reach)
            return;
        // Too few bytes are left in the block to take another line: read more, keeping the lines
        // held, and shift their views by as much as the block moved.
        const char* keep = w.count > 0 ? w.lines[0].text : nullptr;
        std::ptrdiff_t moved = fillInput(inputChannel, READ_LOOKAHEAD, keep);
        for (int i = 0; i < w.count; ++i)
            w.lines[i].text -= moved;
    }
}
