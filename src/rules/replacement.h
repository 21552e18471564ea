// The lines a rule would write in place of the lines it consumes, held until the dispatcher
// writes them. A line kept whole is held as a view (a line of the turn, a pattern text); a line
// the rule builds goes into room of the replacement's own. Nothing is ever written past that
// room: a built line that does not fit, or one line too many, fails the replacement, and the
// rule's rewrite is then declined.
#pragma once

#include "io/channels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr int MAX_REPLACEMENT_LINES = 96;   // above any rule's: the -O2 reach and its store
inline constexpr std::size_t BUILT_LINE_ROOM = 96; // characters of a built line at most
// Characters of a line a rewrite may write: one more than a line the reader takes whole, as a
// re-based stack operand may need (@1(14) becomes @-1(14)).
inline constexpr std::size_t MAX_WRITTEN_LINE_CHARS = MAX_LINE_CHARS + 1;

class Replacement {
  public:
    // Empties it for the next rule.
    void clear() {
        count_ = 0;
        used_ = 0;
        building_ = 0;
        failed_ = false;
    }

    // Adds `line` as it stands; it must stay valid for the turn.
    void add(std::string_view line) {
        if (count_ == MAX_REPLACEMENT_LINES) {
            failed_ = true;
            return;
        }
        lines_[count_++] = line;
    }

    // Appends `text` to the line being built, which the first append after add or endLine
    // begins; endLine adds it. Inline: most texts appended are a few characters, many of them
    // constants.
    Replacement& append(std::string_view text) {
        if (text.size() > BUILT_LINE_ROOM - building_ ||
            text.size() > sizeof room_ - used_ - building_) {
            failed_ = true;
            return *this;
        }
        std::memcpy(room_ + used_ + building_, text.data(), text.size());
        building_ += text.size();
        return *this;
    }
    // Appends the decimal text of value: a "-" when negative, no leading zeros.
    Replacement& appendDecimal(int32_t value);
    void endLine();

    // True once a line did not fit: the lines held are not what the rule meant.
    bool failed() const { return failed_; }
    int count() const { return count_; }
    std::string_view line(int i) const { return lines_[i]; }

  private:
    std::string_view lines_[MAX_REPLACEMENT_LINES];
    int count_ = 0;
    char room_[MAX_REPLACEMENT_LINES * BUILT_LINE_ROOM];
    std::size_t used_ = 0;     // bytes of room_ taken by lines ended
    std::size_t building_ = 0; // bytes of the line being built, after used_
    bool failed_ = false;
};

// A line a rule builds in order to measure or compare it, with the same limit: text that does
// not fit is not appended, and the line then reports that it does not fit.
class LineBuffer {
  public:
    LineBuffer& append(std::string_view text);
    LineBuffer& appendDecimal(int32_t value);
    std::string_view view() const { return {text_, length_}; }
    bool fits() const { return !overflowed_; }

  private:
    char text_[BUILT_LINE_ROOM];
    std::size_t length_ = 0;
    bool overflowed_ = false;
};
