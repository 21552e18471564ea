// The line window: the next WINDOW_LINES lines of the input, so that the rules can look ahead of
// the line they start from. A ring of slots over the input channel; lines are read straight into
// their slots and seen through views that stay valid until the next consumeLines.
#pragma once

#include "io/channels.h"

#include <cstdint>
#include <string_view>

inline constexpr int WINDOW_LINES = 15;
inline constexpr int LINE_SLOT_SIZE = MAX_LINE_CHARS + 1;

// What a slot holds: a line of the input, or END_MARK, the end of the input, which comes after
// the last line read. Kept beside the text, so any input line, whatever its bytes, is a line.
enum class SlotState : unsigned char { Line, END_MARK };

struct LineWindow {
    char text[WINDOW_LINES][LINE_SLOT_SIZE] = {};
    int length[WINDOW_LINES] = {};
    SlotState state[WINDOW_LINES] = {};
    int frontIndex = -WINDOW_LINES; // slot of line 1; the first consumeLines(15) brings it to 0
    int fillIndex = 0;              // slot the next input line is read into
    int peekIndex = 0;              // slot the next peekLine returns
    int64_t linesConsumed = -WINDOW_LINES; // lines dropped from the front; the filling is no drop
};

extern LineWindow lineWindow;

// Puts the window into its initial state: every slot empty, nothing read.
void resetLineWindow();

// Drops n lines from the front, reads up to n new input lines (from inputChannel, counting each
// in runCounters.linesRead) into the freed slots, and puts the peek position back on the front.
// After the input has ended, each call tries the read once more and leaves END_MARK in place.
void consumeLines(int n);

// Sets `line` to the slot at the peek position and moves the peek position on by one. Returns
// false, with `line` empty, when that slot is END_MARK.
bool peekLine(std::string_view& line);
