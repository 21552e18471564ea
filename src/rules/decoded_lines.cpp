#include "rules/decoded_lines.h"

#include "io/channels.h"
#include "io/line_window.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// A line's first and last eight bytes (zero-filled when it is shorter): with its length, what tells
// most lines apart at once.
struct Key {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::size_t size = 0;
    bool operator==(const Key&) const = default;
};

Key keyOf(std::string_view line) {
    Key key;
    key.size = line.size();
    if (line.size() >= 8) {
        std::memcpy(&key.head, line.data(), 8);
        std::memcpy(&key.tail, line.data() + line.size() - 8, 8);
    } else {
        std::memcpy(&key.head, line.data(), line.size());
    }
    return key;
}

// A decoded line with its own copy of the text, which its views point into.
struct Entry {
    Key key;
    char text[MAX_LINE_CHARS];
    DecodedLine decoded; // decoded.text is empty until the entry holds a line
    int64_t turn = -1;   // the turn (its id) that last asked for it
    uint64_t serial = 0; // which line it holds: a new number each time a line is decoded into it
};

uint64_t lastSerial = 0;

// Lines by their text, two per hash, the one used last first: the compiler writes the same few
// dozen instruction lines over and over (" BL 15", " MOV 14,8", " MOV @N,8"), and a proof reads
// the statement that the next turn's rule reads again, so most lines are decoded once for the
// run. A line met once then displaces the other of its pair, and the lines that keep coming stay.
// A line the current turn has asked for is never displaced in that turn: its views stay valid.
constexpr std::size_t TEXT_SETS = 2048;
static_assert(std::has_single_bit(TEXT_SETS), "a set is the top bits of a hash");
struct TextSet {
    Entry entries[2];
    int lastUsed = 0;
};
std::array<TextSet, TEXT_SETS> byText;

// Where a line goes when both entries of its set hold lines of the current turn.
constexpr std::size_t OVERFLOW_ENTRIES = 128; // above the lines any turn asks for
std::array<Entry, OVERFLOW_ENTRIES> overflow;
std::size_t overflowUsed = 0;
int64_t overflowTurn = -1;

const DecodedLine END_OF_LINES; // NOT_UNDERSTOOD, empty
const DecodedLine COMMENT_LINE{LineKind::COMMENT, {}, "*"};

std::size_t hashOf(const Key& key) {
    // A product's top bits depend on every bit of its factor, its low bits on the low bits
    // alone: lines that differ in their last character (MOV 8,@I and MOV 8,@J) differ in the
    // top byte of `tail`, so the set is taken from the top bits of the mixed words.
    uint64_t hash = (key.head * 0x9E3779B97F4A7C15u) ^ (key.tail * 0xC2B2AE3D27D4EB4Fu);
    hash = (hash ^ key.size) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(hash >> (64 - std::bit_width(TEXT_SETS - 1)));
}

bool holds(const Entry& entry, const Key& key, std::string_view line) {
    return entry.decoded.text.data() != nullptr && entry.key == key &&
           (line.size() <= 16 ||
            std::memcmp(entry.text + 8, line.data() + 8, line.size() - 16) == 0);
}

// Decodes `line` into `entry`, its text copied there, for `turn`.
Entry& decodeInto(std::string_view line, const Key& key, Entry& entry, int64_t turn) {
    entry.key = key;
    std::memcpy(entry.text, line.data(), line.size());
    entry.decoded.text = std::string_view(entry.text, line.size());
    entry.decoded.kind = decodeLine(entry.decoded.text, entry.decoded.ins);
    entry.turn = turn;
    entry.serial = ++lastSerial;
    return entry;
}

// The entry of `line`, a line of `turn` that is no comment: found by its text, or decoded.
Entry& lookUp(const Turn& turn, std::string_view line) {
    Key key = keyOf(line);
    TextSet& set = byText[hashOf(key)];
    for (int way : {set.lastUsed, 1 - set.lastUsed}) {
        Entry& known = set.entries[way];
        if (holds(known, key, line)) {
            set.lastUsed = way;
            known.turn = turn.id;
            return known;
        }
    }
    int way = 1 - set.lastUsed;
    if (set.entries[way].turn == turn.id)
        way = set.lastUsed;
    if (set.entries[way].turn == turn.id) {
        // Both hold lines of this turn: decode aside, where this turn's lines stay.
        if (overflowTurn != turn.id) {
            overflowTurn = turn.id;
            overflowUsed = 0;
        }
        return decodeInto(line, key, overflow[overflowUsed++ % OVERFLOW_ENTRIES], turn.id);
    }
    set.lastUsed = way;
    return decodeInto(line, key, set.entries[way], turn.id);
}

// The entries of the input lines asked for last, by their input line number: a line is read by
// every turn whose proofs reach it, at another place in each, and finding it by its number
// costs less than by its text. A place holds the entry while the entry still holds the line.
struct Numbered {
    int64_t number = -1;
    Entry* entry = nullptr;
    uint64_t serial = 0;
};
constexpr std::size_t NUMBERED_PLACES = 2 * O2_WINDOW_LINES; // a turn's lines never share one
std::array<Numbered, NUMBERED_PLACES> byNumber;

} // namespace

const DecodedLine& decodedLine(const Turn& turn, int i) {
    if (i >= turn.count)
        return END_OF_LINES;
    int64_t number = turn.inputLineNumber(i);
    Numbered* place = nullptr;
    if (number >= 0) {
        place = &byNumber[static_cast<std::size_t>(number) % NUMBERED_PLACES];
        if (place->number == number && place->entry->serial == place->serial) {
            place->entry->turn = turn.id;
            return place->entry->decoded;
        }
    }
    std::string_view line = turn.line(i);
    if (line.starts_with('*'))
        return COMMENT_LINE;
    Entry& entry = lookUp(turn, line);
    if (place != nullptr)
        *place = {number, &entry, entry.serial};
    return entry.decoded;
}

void resetDecodedLines() {
    byNumber.fill({});
    for (TextSet& set : byText) {
        for (Entry& entry : set.entries)
            entry.turn = -1;
    }
    overflowTurn = -1;
}
