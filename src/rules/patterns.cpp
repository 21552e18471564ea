/*
 * Books an applied rule in the optional log and the run counters, moves the input past the
 * replaced lines, and formats numbers for line buffers.
 */
#include "rules/patterns.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "io/run_counters.h"

#include <charconv>

std::vector<RewriteRecord>* rewriteLog = nullptr;

void finishRule(Rule rule, int linesReplaced, int64_t bytesSaved) {
    // Logged before consumeLines, so the record holds the input position from before this rewrite.
    if (rewriteLog != nullptr)
        rewriteLog->push_back({rule, lineWindow.linesConsumed, linesReplaced,
                               linesWritten(outputChannel), bytesSaved});
    consumeLines(linesReplaced);
    runCounters.rulesApplied += 1;
    runCounters.bytesSaved += bytesSaved;
}

LineBuffer& LineBuffer::appendDecimal(int32_t value) {
    // The longest value, -2147483648, takes 11 characters.
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}
