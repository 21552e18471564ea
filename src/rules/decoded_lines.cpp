#include "rules/decoded_lines.h"

#include <bit>
#include <cstring>

namespace line_places {
std::array<Numbered, COUNT> byNumber;
LineFacts endOfLines{0, 0, true, {}, 0, 0, 0, 0, {}};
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

// Lines by their text, two per hash, the one used last first: the compiler writes the same few
// dozen instruction lines over and over (" BL 15", " MOV 14,8", " MOV @N,8"), so most lines are
// decoded once for the run. A line met once then displaces the other of its pair, and the lines
// that keep coming stay. An entry is in use, and so kept, while a line still in the window or
// held has its facts: up to the input line `inUseUntil`, before which a line held is written or
// taken. A line whose pair are both in use has facts of its own. 8192 entries (2.4 MiB) hold
// the lines of a program with thousands of symbols: on the benchmark's generated input, half as
// many make -O2 4% slower, on the C-like corpus they make no difference. The fuzz build makes
// them few, so that entries are displaced, and lines kept apart, all the time.
#ifdef VELM_TEXT_SETS
constexpr std::size_t TEXT_SETS = VELM_TEXT_SETS;
#else
constexpr std::size_t TEXT_SETS = 4096;
#endif
static_assert(std::has_single_bit(TEXT_SETS) && TEXT_SETS >= 2, "a set is the top bits of a hash");

// A set's keys and uses, apart from the facts: what finding a line reads, in one cache line. All
// zero at first, as static storage is, so that the sets cost no memory until they are used.
struct alignas(64) TextSet {
    uint64_t head[2];
    uint64_t tail[2];
    int64_t inUseUntil[2]; // of a filled entry, counted from `runStart`
    uint8_t size[2];
    bool filled[2];
    uint8_t lastUsed;
};
static_assert(sizeof(TextSet) == 64);
std::array<TextSet, TEXT_SETS> byText;

// Room for the facts of an entry, left as static storage leaves it until the entry is filled:
// the facts have no constructor to run at start, so their pages are touched only when used.
union FactsRoom {
    FactsRoom() {}
    LineFacts facts;
};
std::array<std::array<FactsRoom, 2>, TEXT_SETS> factsByText;

// Where this run's input line numbers begin in the uses of the entries: a new run begins above
// every use of the runs before, so that their entries are free without a pass over the sets.
constexpr int64_t RUN_SPAN = int64_t{1} << 40;
int64_t runStart = 0;

std::size_t hashOf(const Key& key) {
    // A product's top bits depend on every bit of its factor, its low bits on the low bits
    // alone: lines that differ in their last character (MOV 8,@I and MOV 8,@J) differ in the
    // top byte of `tail`, so the set is taken from the top bits of the mixed words.
    uint64_t hash = (key.head * 0x9E3779B97F4A7C15u) ^ (key.tail * 0xC2B2AE3D27D4EB4Fu);
    hash = (hash ^ key.size) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(hash >> (64 - std::bit_width(TEXT_SETS - 1)));
}

// True when way `way` of `set` holds the line whose key is `key`: its first and last eight bytes
// are the line's, and so are the bytes between (in `facts`), compared eight at a time.
bool holds(const TextSet& set, int way, const LineFacts& facts, const Key& key,
           std::string_view line) {
    if (!set.filled[way] || set.head[way] != key.head || set.tail[way] != key.tail ||
        set.size[way] != key.size)
        return false;
    for (std::size_t at = 8; at + 8 < line.size(); at += 8) {
        uint64_t known;
        uint64_t asked;
        std::memcpy(&known, facts.text + at, 8);
        std::memcpy(&asked, line.data() + at, 8);
        if (known != asked)
            return false;
    }
    return true;
}

// Fills `facts` for `line`, no comment: its text and its rows; it is decoded when asked. Kept out
// of line, so that finding a line known costs no more than the finding.
[[gnu::noinline]] LineFacts& fill(std::string_view line, LineFacts& facts) {
    std::memcpy(facts.text, line.data(), line.size());
    facts.decoded.text = std::string_view(facts.text, line.size());
    facts.isDecoded = false;
    facts.asFirst = frontRows<O2_RULES>(facts.text, line.size());
    facts.asSecond = secondRows<O2_RULES>(facts.text, line.size());
    facts.firstTested = facts.firstLacked = facts.secondTested = facts.secondLacked = 0;
    return facts;
}

// The facts of a comment: no instruction, and the rows of its text.
[[gnu::noinline]] LineFacts& fillComment(std::string_view line, LineFacts& facts) {
    static constexpr std::string_view COMMENT_TEXT = "*";
    facts.decoded.kind = LineKind::COMMENT;
    facts.decoded.text = COMMENT_TEXT;
    facts.isDecoded = true;
    facts.asFirst = frontRows<O2_RULES>(line.data(), line.size());
    facts.asSecond = secondRows<O2_RULES>(line.data(), line.size());
    facts.firstTested = facts.firstLacked = facts.secondTested = facts.secondLacked = 0;
    return facts;
}

} // namespace

LineFacts& lookUpFacts(std::string_view line, int64_t until, int64_t front, LineFacts& room) {
    if (line.starts_with('*'))
        return fillComment(line, room);
    Key key = keyOf(line);
    std::size_t at = hashOf(key);
    TextSet& set = byText[at];
    std::array<FactsRoom, 2>& facts = factsByText[at];
    until += runStart;
    front += runStart;
    int recent = set.lastUsed;
    if (holds(set, recent, facts[recent].facts, key, line)) {
        set.inUseUntil[recent] = std::max(set.inUseUntil[recent], until);
        return facts[recent].facts;
    }
    int other = 1 - recent;
    if (holds(set, other, facts[other].facts, key, line)) {
        set.lastUsed = static_cast<uint8_t>(other);
        set.inUseUntil[other] = std::max(set.inUseUntil[other], until);
        return facts[other].facts;
    }
    // The older entry is displaced, or the recent one where the older is in use.
    auto inUse = [&](int way) { return set.filled[way] && set.inUseUntil[way] >= front; };
    int way = !inUse(other) ? other : recent;
    if (inUse(way))
        return fill(line, room);
    set.lastUsed = static_cast<uint8_t>(way);
    set.head[way] = key.head;
    set.tail[way] = key.tail;
    set.size[way] = static_cast<uint8_t>(key.size);
    set.filled[way] = true;
    set.inUseUntil[way] = until;
    return fill(line, facts[way].facts);
}

const DecodedLine& decodeFacts(LineFacts& facts) {
    facts.decoded.kind = decodeLine(facts.decoded.text, facts.decoded.ins);
    facts.isDecoded = true;
    return facts.decoded;
}

template <bool FIRST>
void testShapes(LineFacts& facts, RowMask rows) {
    const DecodedLine& line = facts.isDecoded ? facts.decoded : decodeFacts(facts);
    RowMask lacked = 0;
    for (RowMask left = rows; left != 0; left &= left - 1) {
        auto r = static_cast<std::size_t>(std::countr_zero(left));
        if (!(FIRST ? O2_RULES[r].firstShape : O2_RULES[r].secondShape)(line))
            lacked |= RowMask{1} << r;
    }
    (FIRST ? facts.firstTested : facts.secondTested) |= rows;
    (FIRST ? facts.firstLacked : facts.secondLacked) |= lacked;
}

template void testShapes<true>(LineFacts& facts, RowMask rows);
template void testShapes<false>(LineFacts& facts, RowMask rows);

void resetDecodedLines() {
    for (line_places::Numbered& place : line_places::byNumber)
        place.number = -1;
    runStart += RUN_SPAN;
}
