#include "io/line_window.h"

#include "io/run_counters.h"

LineWindow lineWindow;

namespace {
int nextSlot(int index) {
    return (index + 1) % WINDOW_LINES;
}
} // namespace

void resetLineWindow() {
    lineWindow = LineWindow{};
}

void consumeLines(int n) {
    LineWindow& w = lineWindow;
    w.frontIndex = (w.frontIndex + n) % WINDOW_LINES;
    w.linesConsumed += n;
    w.peekIndex = w.frontIndex;
    for (int i = 0; i < n; ++i) {
        int length = readLine(w.text[w.fillIndex], inputChannel);
        if (length < 0) {
            w.state[w.fillIndex] = SlotState::END_MARK;
            return;
        }
        w.length[w.fillIndex] = length;
        w.state[w.fillIndex] = SlotState::Line;
        w.fillIndex = nextSlot(w.fillIndex);
        ++runCounters.linesRead;
    }
}

bool peekLine(std::string_view& line) {
    LineWindow& w = lineWindow;
    int slot = w.peekIndex;
    w.peekIndex = nextSlot(slot);
    if (w.state[slot] == SlotState::END_MARK) {
        line = {};
        return false;
    }
    line = std::string_view(w.text[slot], static_cast<std::size_t>(w.length[slot]));
    return true;
}
