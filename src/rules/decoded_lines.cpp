#include "rules/decoded_lines.h"

#include "io/channels.h"
#include "io/line_window.h"

#include <array>
#include <cstring>

namespace {

struct KnownLine {
    char text[MAX_LINE_CHARS];
    DecodedLine decoded; // decoded.text is empty until the entry holds a line
};

// Two entries per hash, the one used last first: a line met once (a comment, a label, a rare
// operand) then displaces the other, and the lines that keep coming stay.
constexpr std::size_t KNOWN_SETS = 1024;
struct KnownSet {
    KnownLine lines[2];
    int lastUsed = 0;
};
std::array<KnownSet, KNOWN_SETS> knownSets;

const DecodedLine END_OF_LINES; // NOT_UNDERSTOOD

// A hash of the line's bytes, eight at a time: the index into knownSets.
std::size_t hashText(std::string_view line) {
    uint64_t hash = line.size();
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, line.data() + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    }
    for (; i < line.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(line[i])) * 0x100000001B3u;
    return static_cast<std::size_t>(hash >> 40) % KNOWN_SETS;
}

// Points `view`, a view into `from`, at the same place in `to`.
void moveView(std::string_view& view, const char* from, const char* to) {
    if (view.data() != nullptr)
        view = std::string_view(to + (view.data() - from), view.size());
}

} // namespace

const DecodedLine& decodeKnown(std::string_view line) {
    if (line.empty() || line[0] != ' ') {
        // Comments and labels: quick to read, and their texts rarely come again.
        static DecodedLine other;
        other.text = line;
        other.kind = decodeLine(line, other.ins);
        return other;
    }
    KnownSet& set = knownSets[hashText(line)];
    for (int way : {set.lastUsed, 1 - set.lastUsed}) {
        KnownLine& known = set.lines[way];
        if (known.decoded.text.size() == line.size() && known.decoded.text.data() != nullptr &&
            std::memcmp(known.text, line.data(), line.size()) == 0) {
            set.lastUsed = way;
            return known.decoded;
        }
    }
    set.lastUsed = 1 - set.lastUsed;
    KnownLine& known = set.lines[set.lastUsed];
    std::memcpy(known.text, line.data(), line.size());
    known.decoded.text = std::string_view(known.text, line.size());
    known.decoded.kind = decodeLine(known.decoded.text, known.decoded.ins);
    return known.decoded;
}

const DecodedLine& peekDecoded(std::string_view& line) {
    if (!peekLine(line))
        return END_OF_LINES;
    return decodeKnown(line);
}

void copyDecoded(const DecodedLine& decoded, std::string_view line, Instruction& ins) {
    ins = decoded.ins;
    for (Operand* operand : {&ins.source, &ins.destination}) {
        moveView(operand->text, decoded.text.data(), line.data());
        moveView(operand->displacement, decoded.text.data(), line.data());
    }
}
