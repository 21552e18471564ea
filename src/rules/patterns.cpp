#include "rules/patterns.h"

#include "io/line_window.h"
#include "io/run_counters.h"

std::string_view peekNext() {
    std::string_view line;
    peekLine(line); // at the end of the input the view is empty, which no pattern accepts
    return line;
}

void finishRule(int linesReplaced, int64_t bytesSaved) {
    consumeLines(linesReplaced);
    runCounters.rulesApplied += 1;
    runCounters.bytesSaved += bytesSaved;
}

LineBuffer& LineBuffer::appendDecimal(int32_t value) {
    // The magnitude is taken in unsigned arithmetic, so the most negative value works too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        append("-");
    while (count > 0)
        append(std::string_view(&digits[--count], 1));
    return *this;
}
