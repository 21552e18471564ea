// The lines of an -O2 turn as the scan and the rules see them, each looked up once while it is in
// the window: the rows of the -O2 table whose line tests it passes and, once a rule or proof asks,
// its decoded form, both found once for each distinct text. The scan reads a line's rows to
// choose the rules of a turn, the rules and their proofs read its decoded form, and the next turn
// reads both again.
#pragma once

#include "io/line_window.h"
#include "rules/instruction_model.h"
#include "rules/replacement.h"
#include "rules/rule_tables.h"
#include "rules/turn.h"

#include <array>
#include <cstdint>
#include <string_view>

struct DecodedLine {
    LineKind kind = LineKind::NOT_UNDERSTOOD;
    Instruction ins;       // its operand views point into `text`
    std::string_view text; // a copy of the line decoded
};

// What -O2 knows of a line: the rows of O2_RULES whose line-1 tests (`asFirst`) and line-2 tests
// (`asSecond`) it passes, as the quick tests find them, and once they are asked for, its decoded
// form and which rows' shapes of line 1 and line 2 it lacks (of the rows tested so far).
struct LineFacts {
    RowMask asFirst = 0;
    RowMask asSecond = 0;
    bool isDecoded = false;
    DecodedLine decoded;      // its views point into `text`
    RowMask firstTested = 0;  // the rows whose shape of line 1 it was tested for ...
    RowMask firstLacked = 0;  // ... and those of them whose shape it lacks
    RowMask secondTested = 0; // the same for the shapes of line 2
    RowMask secondLacked = 0;
    char text[MAX_WRITTEN_LINE_CHARS]; // a copy of the line
};

// The facts of `line`, shared with every line of the same text. `until` is the last input line
// number for which they must stay as they are (the line's own number, or, for a line a rewrite
// wrote, the input line it is held until), and `front` the number of the first
// line still in the window: shared facts in use for a line at or after it are not displaced.
// Where no shared facts are free, and for a comment, they are made in `room`. Valid while the
// line is in the window or held.
LineFacts& lookUpFacts(std::string_view line, int64_t until, int64_t front, LineFacts& room);

// Decodes the line of `facts`, which is not decoded yet.
const DecodedLine& decodeFacts(LineFacts& facts);

// Tests the decoded line of `facts` for the shapes of line 1 (FIRST) or line 2 of `rows`, rows
// with such a shape that it was not tested for yet.
template <bool FIRST>
void testShapes(LineFacts& facts, RowMask rows);

// Where the facts of the input lines are found again, by their input line number: a turn's
// lines have numbers that differ by less than the reach, so they never share a place.
namespace line_places {
struct Numbered {
    int64_t number = -1;
    LineFacts* facts = nullptr;
    LineFacts own; // the facts of a comment, or of a line whose shared places are all in use
};
inline constexpr std::size_t COUNT = 2 * O2_WINDOW_LINES;
extern std::array<Numbered, COUNT> byNumber;
extern LineFacts endOfLines; // NOT_UNDERSTOOD, empty, no rows
} // namespace line_places

// The facts of line `i` of the turn, or those of a NOT_UNDERSTOOD line with an empty text past
// its last line.
inline LineFacts& lineFacts(const Turn& turn, int i) {
    if (i >= turn.count)
        return line_places::endOfLines;
    if (i < turn.firstInput)
        return *turn.heldFacts[i];
    int64_t number = turn.firstInputLine + (i - turn.firstInput);
    line_places::Numbered& place =
        line_places::byNumber[static_cast<std::size_t>(number) % line_places::COUNT];
    if (place.number != number) {
        place.facts = &lookUpFacts(turn.line(i), number, turn.firstInputLine, place.own);
        place.number = number;
    }
    return *place.facts;
}

// Line `i` of the turn decoded (a NOT_UNDERSTOOD line with an empty text past its last line).
// Its text is a copy of the line (a comment's is "*"), which its views point into.
inline const DecodedLine& decodedLine(const Turn& turn, int i) {
    LineFacts& facts = lineFacts(turn, i);
    return facts.isDecoded ? facts.decoded : decodeFacts(facts);
}

// The line when it is an instruction the model understands, else nullptr.
inline const DecodedLine* asInstruction(const DecodedLine& line) {
    return line.kind == LineKind::INSTRUCTION ? &line : nullptr;
}

// Line `i` of the turn decoded when it is an instruction the model understands, else nullptr.
inline const DecodedLine* instructionAt(const Turn& turn, int i) {
    return asInstruction(decodedLine(turn, i));
}

// The rows of O2_RULES with a shape of line 1 (FIRST), or of line 2. Found as the program starts:
// under the undefined-behaviour sanitizer a function's address is no constant to compare.
template <bool FIRST>
RowMask rowsWithShapes() {
    RowMask rows = 0;
    for (std::size_t r = 0; r < O2_RULES.size(); ++r) {
        LineShape shape = FIRST ? O2_RULES[r].firstShape : O2_RULES[r].secondShape;
        rows |= shape != nullptr ? RowMask{1} << r : 0;
    }
    return rows;
}
inline const RowMask SHAPED_FIRST = rowsWithShapes<true>();
inline const RowMask SHAPED_SECOND = rowsWithShapes<false>();

// The rows of O2_RULES among `enabled` that may apply to a turn whose lines 1 and 2 have these
// facts: those whose line tests they pass and, where a row has shapes, whose shapes they have.
// Decodes a line only where a shape is to be tested.
inline RowMask rowsMayApply(LineFacts& first, LineFacts& second, RowMask enabled) {
    RowMask rows = first.asFirst & second.asSecond & enabled;
    if (RowMask untested = rows & SHAPED_FIRST & ~first.firstTested; untested != 0)
        testShapes<true>(first, untested);
    rows &= ~first.firstLacked;
    if (RowMask untested = rows & SHAPED_SECOND & ~second.secondTested; untested != 0)
        testShapes<false>(second, untested);
    return rows & ~second.secondLacked;
}

// Forgets the lines looked up: a new run numbers its lines from 0 again.
void resetDecodedLines();
