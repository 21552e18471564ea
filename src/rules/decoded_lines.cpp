#include "rules/decoded_lines.h"

#include <bit>
#include <cstring>

namespace line_places {
std::array<Numbered, COUNT> byNumber;
LineFacts endOfLines{0, 0, true, {}, 0, 0, {}};
} // namespace line_places

namespace {

// A line's first and last eight bytes (zero-filled when it is shorter): with its length, what tells
// most lines apart at once. A line's text has at least eight bytes that may be read from its
// start, as the quick tests read them (rule_tables.h).
struct Key {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::size_t size = 0;
};

Key keyOf(std::string_view line) {
    Key key;
    key.size = line.size();
    std::memcpy(&key.head, line.data(), 8);
    if (line.size() >= 8)
        std::memcpy(&key.tail, line.data() + line.size() - 8, 8);
    else
        key.head &= (uint64_t{1} << (8 * line.size())) - 1;
    return key;
}

// The facts of a line shared by every line of its text. In use, and so kept, while a line still
// in the window or held has them: up to the input line `inUseUntil`, before which a line held is
// written or taken.
struct Entry {
    Key key;
    int64_t inUseUntil = -1;
    bool filled = false;
    LineFacts facts;
};

// Lines by their text, two per hash, the one used last first: the compiler writes the same few
// dozen instruction lines over and over (" BL 15", " MOV 14,8", " MOV @N,8"), so most lines are
// decoded once for the run. A line met once then displaces the other of its pair, and the lines
// that keep coming stay. An entry in use is never displaced: a line whose pair are both in use
// has facts of its own.
// The fuzz build makes them few, so that entries are displaced, and lines kept apart, all the time.
#ifdef VELM_TEXT_SETS
constexpr std::size_t TEXT_SETS = VELM_TEXT_SETS;
#else
constexpr std::size_t TEXT_SETS = 2048;
#endif
static_assert(std::has_single_bit(TEXT_SETS) && TEXT_SETS >= 2, "a set is the top bits of a hash");
struct TextSet {
    Entry entries[2];
    int lastUsed = 0;
};
std::array<TextSet, TEXT_SETS> byText;

std::size_t hashOf(const Key& key) {
    // A product's top bits depend on every bit of its factor, its low bits on the low bits
    // alone: lines that differ in their last character (MOV 8,@I and MOV 8,@J) differ in the
    // top byte of `tail`, so the set is taken from the top bits of the mixed words.
    uint64_t hash = (key.head * 0x9E3779B97F4A7C15u) ^ (key.tail * 0xC2B2AE3D27D4EB4Fu);
    hash = (hash ^ key.size) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(hash >> (64 - std::bit_width(TEXT_SETS - 1)));
}

// True when the entry holds the line whose key is `key`: its first and last eight bytes are the
// line's, and so are the bytes between.
bool holds(const Entry& entry, const Key& key, std::string_view line) {
    if (!entry.filled || entry.key.head != key.head || entry.key.tail != key.tail ||
        entry.key.size != key.size)
        return false;
    return line.size() <= 16 ||
           std::memcmp(entry.facts.text + 8, line.data() + 8, line.size() - 16) == 0;
}

// Fills `facts` for `line`, no comment: its text and its rows; it is decoded when asked.
LineFacts& fill(std::string_view line, LineFacts& facts) {
    std::memcpy(facts.text, line.data(), line.size());
    facts.decoded.text = std::string_view(facts.text, line.size());
    facts.isDecoded = false;
    facts.asFirst = frontRows<O2_RULES>(facts.text, line.size());
    facts.asSecond = secondRows<O2_RULES>(facts.text, line.size());
    return facts;
}

// The rows among `rows` whose shape of line 1 (FIRST) or line 2 the line has, and every row of
// O2_RULES without one.
template <bool FIRST>
RowMask shapesOf(const DecodedLine& line, RowMask rows) {
    RowMask passed = ~(FIRST ? SHAPED_FIRST : SHAPED_SECOND);
    for (rows &= ~passed; rows != 0; rows &= rows - 1) {
        auto r = static_cast<std::size_t>(std::countr_zero(rows));
        LineShape shape = FIRST ? O2_RULES[r].firstShape : O2_RULES[r].secondShape;
        if (shape(line))
            passed |= RowMask{1} << r;
    }
    return passed;
}

// Sets the rows whose shapes the decoded line has, of those its text lets through.
void addShapes(LineFacts& facts) {
    facts.shapedFirst = shapesOf<true>(facts.decoded, facts.asFirst);
    facts.shapedSecond = shapesOf<false>(facts.decoded, facts.asSecond);
}

// The facts of a comment: no instruction, and the rows of its text.
LineFacts& fillComment(std::string_view line, LineFacts& facts) {
    static constexpr std::string_view COMMENT_TEXT = "*";
    facts.decoded.kind = LineKind::COMMENT;
    facts.decoded.text = COMMENT_TEXT;
    facts.isDecoded = true;
    facts.asFirst = frontRows<O2_RULES>(line.data(), line.size());
    facts.asSecond = secondRows<O2_RULES>(line.data(), line.size());
    addShapes(facts);
    return facts;
}

} // namespace

LineFacts& lookUpFacts(std::string_view line, int64_t until, int64_t front, LineFacts& room) {
    if (line.starts_with('*'))
        return fillComment(line, room);
    Key key = keyOf(line);
    TextSet& set = byText[hashOf(key)];
    Entry& recent = set.entries[set.lastUsed];
    if (holds(recent, key, line)) {
        recent.inUseUntil = std::max(recent.inUseUntil, until);
        return recent.facts;
    }
    int other = 1 - set.lastUsed;
    Entry& older = set.entries[other];
    if (holds(older, key, line)) {
        set.lastUsed = other;
        older.inUseUntil = std::max(older.inUseUntil, until);
        return older.facts;
    }
    // The older entry is displaced, or the recent one where the older is in use.
    int way = older.inUseUntil < front ? other : set.lastUsed;
    Entry& entry = set.entries[way];
    if (entry.inUseUntil >= front)
        return fill(line, room);
    set.lastUsed = way;
    entry.key = key;
    entry.filled = true;
    entry.inUseUntil = until;
    return fill(line, entry.facts);
}

const DecodedLine& decodeFacts(LineFacts& facts) {
    facts.decoded.kind = decodeLine(facts.decoded.text, facts.decoded.ins);
    facts.isDecoded = true;
    addShapes(facts);
    return facts.decoded;
}

void resetDecodedLines() {
    for (line_places::Numbered& place : line_places::byNumber)
        place.number = -1;
    for (TextSet& set : byText) {
        for (Entry& entry : set.entries)
            entry.inUseUntil = -1;
    }
}
