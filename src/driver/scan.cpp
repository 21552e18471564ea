// The scan loop: every input line is either copied or handed to the rules, in one pass.
#include "driver/driver.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "rules/dispatch.h"

namespace {

std::string_view textOf(const InputLine& line) {
    return {line.text, line.length};
}

// The number of lines from the front of the window, up to all held, that no rule can start with
// and whose input bytes are already what is written for them (the text and CR LF). They stand
// one after another in the input block, so they are copied in one piece. A line that selects a
// family belongs to the run when the line after it fails the family's first test.
template <Level L>
int verbatimRun() {
    const InputLine* lines = heldLines();
    int count = heldCount();
    int run = 0;
    for (; run < count && lines[run].verbatim; ++run) {
        if constexpr (L == Level::DEFAULT) {
            if (!startsRule(lines[run].text, lines[run].length))
                continue;
            if (run + 1 == count ||
                line2Fits(selectFamily(textOf(lines[run])), textOf(lines[run + 1])))
                break;
        } else {
            if (!startsRuleO2(lines[run].text, lines[run].length))
                continue;
            if (run + 1 == count ||
                line2FitsO2(selectFamilyO2(textOf(lines[run])), textOf(lines[run + 1])))
                break;
        }
    }
    return run;
}

// The scan loop at level L.
template <Level L>
void scanAt() {
    std::string_view line1;
    while (peekLine(line1)) {
        if (int run = verbatimRun<L>(); run > 0) {
            const InputLine& last = heldLines()[run - 1];
            const char* end = last.text + last.length + 2; // after its CR LF
            writeLines(std::string_view(line1.data(), static_cast<std::size_t>(end - line1.data())),
                       run, outputChannel);
            consumeLines(run);
            continue;
        }
        if (L == Level::DEFAULT ? dispatchRules(line1) : dispatchRulesO2(line1))
            continue;
        const InputLine& front = heldLines()[0];
        if (front.verbatim)
            writeLines(std::string_view(front.text, front.length + 2U), 1, outputChannel);
        else
            writeLine(line1, outputChannel);
        consumeLines(1);
    }
}

} // namespace

void scanInput(Level level) {
    lineWindow.reach = level == Level::O2 ? O2_WINDOW_LINES : WINDOW_LINES;
    if (level == Level::O2)
        scanAt<Level::O2>();
    else
        scanAt<Level::DEFAULT>();
}
