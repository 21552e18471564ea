// The scan loop: every input line is either copied or handed to the rules, in one pass.
#include "driver/driver.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "rules/decoded_lines.h"
#include "rules/dispatch.h"

namespace {

std::string_view textOf(const InputLine& line) {
    return {line.text, line.length};
}

// The number of lines from the front of the window, up to all held, that no rule of ROWS can
// start with and whose input bytes are already what is written for them (the text and CR LF).
// They stand one after another in the input block, so they are copied in one piece. A line that
// passes a front-line test belongs to the run when the line after it fails the second-line test
// of every row whose front-line test it passes.
template <const auto& ROWS>
int verbatimRun() {
    const InputLine* lines = heldLines();
    int count = heldCount();
    int run = 0;
    for (; run < count && lines[run].verbatim; ++run) {
        uint32_t rows = frontRows<ROWS>(lines[run].text, lines[run].length);
        if (rows == 0)
            continue;
        if (run + 1 == count ||
            (rows & secondRows<ROWS>(lines[run + 1].text, lines[run + 1].length)) != 0)
            break;
    }
    return run;
}

// The scan loop with the rules of ROWS, the table of the run's level.
template <const auto& ROWS>
void scanWith() {
    static Replacement replacement; // the lines of the rewrite being tried: room for them all
    for (;;) {
        TurnLines lines = turnLines();
        if (lines.count == 0)
            return;
        if (int run = verbatimRun<ROWS>(); run > 0) {
            const InputLine& last = heldLines()[run - 1];
            const char* end = last.text + last.length + 2; // after its CR LF
            writeLines(std::string_view(lines.lines[0].text,
                                        static_cast<std::size_t>(end - lines.lines[0].text)),
                       run, outputChannel);
            consumeLines(run);
            continue;
        }
        const InputLine& front = lines.lines[0];
        uint32_t rows = 0;
        if (lines.count > 1) {
            const InputLine& line2 = lines.lines[1];
            rows = frontRows<ROWS>(front.text, front.length) &
                   secondRows<ROWS>(line2.text, line2.length);
        }
        Turn turn{lines.lines, lines.count, lines.firstLine};
        if (dispatchRules(ROWS, rows, turn, replacement))
            continue;
        if (front.verbatim)
            writeLines(std::string_view(front.text, front.length + 2U), 1, outputChannel);
        else
            writeLine(textOf(front), outputChannel);
        consumeLines(1);
    }
}

} // namespace

void scanInput(Level level) {
    resetDecodedLines();
    if (level == Level::O2) {
        lineWindow.reach = O2_WINDOW_LINES;
        scanWith<O2_RULES>();
    } else {
        lineWindow.reach = WINDOW_LINES;
        scanWith<DEFAULT_RULES>();
    }
}
