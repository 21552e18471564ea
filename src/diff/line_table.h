// The two texts that velm-diff compares, each held as one block of bytes with a view per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LineTable {
    std::string text;                    // the bytes the views point into
    std::vector<std::string_view> lines; // one per line, without its line end
};

// Reads every line of the read channel `channel` as the optimizer reads it (see readLine) into
// `table`. Returns false when a read fails; the lines before the failure are kept.
bool readChannelLines(int channel, LineTable& table);

// Makes `table` the lines of `text`, which is a sequence of lines each ended by CR LF (what a
// write channel produces). Takes the text over; a final piece without CR LF is a line too.
void splitCrlfLines(std::string&& text, LineTable& table);
