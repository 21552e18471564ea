/*
 * Fills a LineTable by storing the whole text first and cutting the views afterwards, since the
 * views point into the table's own text and would dangle if it were reallocated later.
 */
#include "diff/line_table.h"

#include "io/channels.h"

#include <cstddef>

bool readChannelLines(int channel, LineTable& table) {
    table.text.clear();
    table.lines.clear();
    std::vector<std::size_t> ends; // the views are made once the text has stopped growing
    char buffer[MAX_LINE_CHARS + 1];
    // A length of 0 is an empty line; only a negative one ends the loop.
    for (int length; (length = readLine(buffer, channel)) >= 0;) {
        table.text.append(buffer, static_cast<std::size_t>(length));
        ends.push_back(table.text.size());
    }
    std::size_t start = 0;
    table.lines.reserve(ends.size());
    for (std::size_t end : ends) {
        table.lines.emplace_back(table.text.data() + start, end - start);
        start = end;
    }
    return !channelFailed(channel);
}

void splitCrlfLines(std::string&& text, LineTable& table) {
    table.text = std::move(text);
    table.lines.clear();
    std::string_view rest = table.text;
    // A closing CR LF leaves `rest` empty and adds no further line, while two in a row give an
    // empty line.
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) {
            table.lines.push_back(rest);
            break;
        }
        table.lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
}
