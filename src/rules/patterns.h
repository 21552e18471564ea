// The compiler's line texts that the rules recognise and write, and the two kinds of line test.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Every pattern text of the tool, in the compiler's exact form: one leading blank, upper-case
// mnemonic, registers as bare numbers. A text is compared whole (equals) or as a line's first
// characters (beginsWith).
inline constexpr std::string_view MOV_14_8 = " MOV 14,8"; // pushes a stack address
inline constexpr std::string_view MOV_14_9 = " MOV 14,9";
inline constexpr std::string_view BL_15 = " BL 15"; // pushes register 8
inline constexpr std::string_view DECT_14 = " DECT 14";
inline constexpr std::string_view PUSH_8 = " MOV 8,*14"; // after DECT 14: the inline push
inline constexpr std::string_view INCT_8 = " INCT 8";
inline constexpr std::string_view INCT_9 = " INCT 9";
inline constexpr std::string_view AI_8_COMMA = " AI 8,";
inline constexpr std::string_view ANDI_8 = " ANDI 8,";
inline constexpr std::string_view ORI_8 = " ORI 8,";
inline constexpr std::string_view A_MEMORY = " A @";
inline constexpr std::string_view S_MEMORY = " S @";
inline constexpr std::string_view SOC_MEMORY = " SOC @";
inline constexpr std::string_view MOV_MEMORY = " MOV @";
inline constexpr std::string_view MOV_POINTER = " MOV *";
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
inline constexpr std::string_view MOV_8_COMMA = " MOV 8,"; // a store of register 8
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
inline constexpr std::string_view INTO_8 = ",8"; // follows the source operand of a load of 8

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

// The part of `text` from `from` up to `to`, both within it: a view cut without substr's bounds
// check, for the readers that have found both ends.
inline std::string_view slice(std::string_view text, std::size_t from, std::size_t to) {
    return {text.data() + from, to - from};
}

// The word or byte store through register 9 that ends every stack store.
inline bool isStoreThrough9(std::string_view line) {
    return equals(line, STORE_WORD) || equals(line, STORE_BYTE);
}
