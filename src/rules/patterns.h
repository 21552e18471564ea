// What the rules share: the compiler's line texts they recognise and write, the two kinds of
// line test, a buffer for lines they build, and the step that ends every rule that applies.
#pragma once

#include "io/line_window.h"
#include "rules/rewrite_log.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

// Every pattern text of the tool, in the compiler's exact form: one leading blank, upper-case
// mnemonic, registers as bare numbers. A text is compared whole (equals) or as a line's first
// characters (beginsWith); the comment says which where both occur.
inline constexpr std::string_view MOV_14_8 = " MOV 14,8"; // equals: pushes a stack address
inline constexpr std::string_view MOV_14_9 = " MOV 14,9";
inline constexpr std::string_view BL_15 = " BL 15"; // equals: push register 8
inline constexpr std::string_view INCT_8 = " INCT 8";
inline constexpr std::string_view INCT_9 = " INCT 9";
inline constexpr std::string_view AI_8_COMMA = " AI 8,";
inline constexpr std::string_view ANDI_8 = " ANDI 8,";
inline constexpr std::string_view ORI_8 = " ORI 8,";
inline constexpr std::string_view A_MEMORY = " A @";
inline constexpr std::string_view S_MEMORY = " S @";
inline constexpr std::string_view SOC_MEMORY = " SOC @";
inline constexpr std::string_view MOV_MEMORY = " MOV @";
inline constexpr std::string_view INC_MEMORY = " INC @";
inline constexpr std::string_view DEC_MEMORY = " DEC @";
inline constexpr std::string_view LI_8_COMMA = " LI 8,";
inline constexpr std::string_view LI_8_NEGATIVE = " LI 8,-";
inline constexpr std::size_t LI_CONSTANT_START = 6; // " LI 8,n": n starts at the 7th character
inline constexpr std::string_view S_8_8 = " S 8,8";
inline constexpr std::string_view A_8_8 = " A 8,8";
inline constexpr std::string_view A_POP_8 = " A *14+,8";
inline constexpr std::string_view MOV_8_9 = " MOV 8,9";
inline constexpr std::string_view MOV_8_TO_MEMORY = " MOV 8,@";
inline constexpr std::string_view MOV_8_COMMA = " MOV 8,"; // beginsWith: a store of register 8
inline constexpr std::string_view MOV_TOP_8 = " MOV *14,8";
inline constexpr std::string_view NEG_8 = " NEG 8";
inline constexpr std::string_view CLR = " CLR ";
inline constexpr std::string_view POP_9 = " MOV *14+,9"; // pops the stored address
inline constexpr std::string_view STORE_WORD = " MOV 8,*9";
inline constexpr std::string_view STORE_BYTE = " MOVB *10,*9";
inline constexpr std::string_view LOAD_WORD = " MOV *8,8";
inline constexpr std::string_view LOAD_BYTE = " MOVB *8,8";
inline constexpr std::string_view SHIFT_BYTE = " SRL 8,8"; // follows LOAD_BYTE
inline constexpr std::string_view COMMENT_START = "*";
inline constexpr std::string_view LABEL_START = "C$";

// Both compare the pattern's length of bytes, which the compiler knows for a pattern constant:
// the comparison is then made inline, a few bytes at once.
inline bool equals(std::string_view line, std::string_view pattern) {
    return line.size() == pattern.size() &&
           std::memcmp(line.data(), pattern.data(), pattern.size()) == 0;
}
inline bool beginsWith(std::string_view line, std::string_view pattern) {
    return line.size() >= pattern.size() &&
           std::memcmp(line.data(), pattern.data(), pattern.size()) == 0;
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The word or byte store through register 9 that ends every stack store.
inline bool isStoreThrough9(std::string_view line) {
    return equals(line, STORE_WORD) || equals(line, STORE_BYTE);
}

// The next line of the window, or an empty view at the end of the input: no pattern accepts an
// empty line, so a pattern cut short by the end never matches.
inline std::string_view peekNext() {
    std::string_view line;
    peekLine(line); // at the end of the input the view is empty
    return line;
}

// Ends a rule that applies, after it has written its lines: records the rewrite in the log when
// there is one, drops the `linesReplaced` lines from the front of the window and counts the
// rewrite and the bytes it saved.
void finishRule(Rule rule, int linesReplaced, int64_t bytesSaved);

// A line being built by a rule. It never writes past its room: text that does not fit is not
// appended, and the buffer then reports that it does not fit, so the rule declines.
class LineBuffer {
  public:
    LineBuffer& append(std::string_view text) {
        if (text.size() > sizeof text_ - length_) {
            overflowed_ = true;
            return *this;
        }
        std::memcpy(text_ + length_, text.data(), text.size());
        length_ += text.size();
        return *this;
    }
    // Appends the decimal text of value: a "-" when negative, no leading zeros.
    LineBuffer& appendDecimal(int32_t value);
    std::string_view view() const { return {text_, length_}; }
    // False once an append did not fit: the view then lacks that text.
    bool fits() const { return !overflowed_; }

  private:
    char text_[96];
    std::size_t length_ = 0;
    bool overflowed_ = false;
};
