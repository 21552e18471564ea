// The numbers the rules read from line texts: register numbers, counts, displacements and offsets.
// Each reader accepts a stated form and nothing else, so a rule never guesses at a value that an
// assembler would read otherwise.
#pragma once

#include "rules/registers.h"

#include <cstdint>
#include <optional>
#include <string_view>

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Plain decimal digits, at least one, up to 65535: their value, else -1.
int32_t readWord(std::string_view digits);

// A register number as the rules accept it: 0 to 15, decimal, no leading zero; else -1. A name,
// "08" or "8+1" may stand for any register, so they are not read.
inline int readRegister(std::string_view text) {
    int value = -1;
    if (text.size() == 1 && isDigit(text[0]))
        value = text[0] - '0';
    else if (text.size() == 2 && text[0] != '0' && isDigit(text[0]) && isDigit(text[1]))
        value = (text[0] - '0') * 10 + (text[1] - '0');
    return value <= LAST_REGISTER ? value : -1;
}

// Digits, or digits "-" digits, each a plain word: the value, else nothing.
std::optional<int32_t> readPlainDisplacement(std::string_view text);

// As readPlainDisplacement, or "-" digits.
std::optional<int32_t> readSignedDisplacement(std::string_view text);

// The offset of an " AI 8,n" prefix when n is digits, "-" digits or digits "-" digits and
// nothing else, read by readOffset; else nothing: a name or an expression is not known here.
std::optional<int32_t> readPlainOffset(std::string_view immediate);

// Reads a number from the start of `text` up to its first "(" or ",": digits build a number, a
// "-" starts a new one and the result is the number before the last "-" minus the one after it;
// other characters are skipped. Computed modulo 2^32, read as signed 32-bit.
int32_t readOffset(std::string_view text);

// The displacement after the line's first "@" when it starts with a digit (readOffset), else -1.
int32_t readDisplacement(std::string_view line);

// True when `text` uses "$", the address of the line that holds it, as an assembler reads it: a
// "$" that is not part of a name (C$1 is a name; $, $+4 and 2+$ are not).
bool hasLocationCounter(std::string_view text);

// True when `text` has a value that depends on the address of the line that holds it: a location
// counter "$" that the expression it stands in does not take away again, as "$-$+4" does. An
// expression between commas, parentheses and blanks counts each "$" added or subtracted alone;
// a "$" in any other place (next to "*" or "/", or to a number or another "$") is taken to depend
// on the address. A line that a rewrite moves, or whose operand it writes on another line, keeps
// its meaning only where this is false.
bool usesLineAddress(std::string_view text);

// True when the "$" at `at` in `text` is the location counter. It is part of a name when the
// characters before it, back past digits and other "$", reach a letter or "_": a name begins
// with one and goes on with them (C$12, A1$).
inline bool isLocationCounter(std::string_view text, std::size_t at) {
    while (at > 0 && (isDigit(text[at - 1]) || text[at - 1] == '$'))
        --at;
    char c = at > 0 ? text[at - 1] : ' ';
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_');
}

// Text that reads the same wherever it is moved and whatever is put before or after it in an
// operand: names, decimal and >hex numbers, + and -, and no "$" for the line's own address.
bool isPlainExpression(std::string_view text);
