// A turn of the scan as the rules see it: the lines at the front of the window that a rule may
// look at, and what a rule that applies would do with them. A rule is a function of the turn: it
// reads the lines, says what it would write into a Replacement and returns a Rewrite, or declines.
// It moves no shared position and changes nothing else, so a fallback is simply the next rule
// tried on the same turn.
#pragma once

#include "io/channels.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The stack-slot address prefix a turn may begin with, as address_prefix.h reads it:
// MOV 14,8 [/ INCT 8 | / AI 8,n] and a push.
struct AddressPrefix {
    int kind = 1;                // 1 bare (MOV 14,8 / push), 2 INCT form, 3 AI form
    int lines = 2;               // lines of the prefix, its push included
    bool pushByCall = true;      // the push is BL 15, which also sets register 11; else the
                                 // inline push DECT 14 / MOV 8,*14
    std::string_view secondLine; // the INCT or AI line of a kind 2 or 3 prefix
};

struct LineFacts; // decoded_lines.h

// The lines of one turn: line 1 is at index 0, and there are at most the level's reach of them.
// Past the last, line() is empty, which no pattern accepts: a pattern cut short by the end of
// the input or of the reach never matches.
struct Turn {
    // A turn of the input lines at `lines`, the first of them input line `firstLine` (counted
    // from 0).
    Turn(const InputLine* lines, int lineCount, int64_t firstLine)
        : front(lines), frontCount(lineCount), back(nullptr), count(lineCount), firstInput(0),
          firstInputLine(firstLine) {}
    // A turn of the lines at `heldLines`, whose facts (at -O2) are at `held`, and then the input
    // lines at `lines`, the first of them input line `firstLine`.
    Turn(const InputLine* heldLines, LineFacts* const* held, int heldCount, const InputLine* lines,
         int lineCount, int64_t firstLine)
        : front(heldLines), frontCount(heldCount), back(lines), count(heldCount + lineCount),
          firstInput(heldCount), firstInputLine(firstLine), heldFacts(held) {}

    const InputLine* front; // lines 1 .. frontCount
    int frontCount;
    const InputLine* back; // the lines after them
    int count;
    int firstInput;         // the index of the first input line: lines before it were written
    int64_t firstInputLine; // its input line number
    LineFacts* const* heldFacts = nullptr; // of lines 1 .. firstInput

    // Line i as it stands in memory (i below count).
    const InputLine& at(int i) const { return i < frontCount ? front[i] : back[i - frontCount]; }

    std::string_view line(int i) const {
        if (i >= count)
            return {};
        const InputLine& taken = at(i);
        return {taken.text, taken.length};
    }

    // The first line at or after `from` for which `matches(line)` holds, or count. The lines are
    // two runs in memory, the front (held lines, which most turns have none of) and the back,
    // each walked in a plain loop.
    template <typename Matches>
    int firstLineFrom(int from, Matches matches) const {
        int i = from;
        for (; i < frontCount; ++i) {
            if (matches(front[i]))
                return i;
        }
        if (i >= count)
            return count;
        const InputLine* taken = back + (i - frontCount);
        for (const InputLine* end = back + (count - frontCount); taken != end; ++taken) {
            if (matches(*taken))
                return frontCount + static_cast<int>(taken - back);
        }
        return count;
    }

    // The compiler's calling convention may be assumed: register 9 and the status bits are not
    // read after a return or across a call (liveness.h).
    bool callingConvention = false;

    // The prefix the lines begin with, once a rule has read it: every store rule asks for it.
    mutable bool prefixRead = false;
    mutable std::optional<AddressPrefix> prefix;
};

// What a rule that applies does: it replaces the turn's first `consumed` lines by the lines of
// its Replacement and saves `saved` bytes of code. A `consumed` of 0 is a rule that declines.
struct Rewrite {
    int consumed = 0;
    int64_t saved = 0;
};

inline constexpr Rewrite DECLINED{};
