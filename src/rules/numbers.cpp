/*
 * Turns operand text into numbers and tests whether an expression keeps its meaning when its line
 * moves. The strict readers build on readWord or isDigits and refuse text outside their form,
 * while readOffset skips characters it does not know and cannot report failure. So readPlainOffset
 * checks the whole text before it calls readOffset, and readDisplacement checks only the first
 * character after the "@". The "$" tests share isLocationCounter, which tells the line's own
 * address from a "$" inside a name.
 */
#include "rules/numbers.h"

#include "rules/registers.h"

namespace {

constexpr int32_t LARGEST_WORD = 65535;

bool isNumberEnd(char c) {
    return c == '(' || c == ',';
}

bool isDigits(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    // Empty text is refused, so a lone "-" or a "4-" with nothing after the sign does not pass
    // readPlainOffset.
    return !text.empty();
}

} // namespace

int32_t readWord(std::string_view digits) {
    if (digits.empty())
        return -1;
    int32_t value = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value never exceeds 655359 before the return and a long run
        // of digits cannot overflow. Leading zeros are accepted.
        if (value > LARGEST_WORD)
            return -1;
    }
    return value;
}

std::optional<int32_t> readPlainDisplacement(std::string_view text) {
    std::size_t minus = text.find('-');
    if (minus == std::string_view::npos) {
        int32_t value = readWord(text);
        return value >= 0 ? std::optional<int32_t>(value) : std::nullopt;
    }
    // The split is at the first "-". A second one, as in "8-2-1", stays in the right part, where
    // readWord refuses it; a leading "-" leaves the left part empty, which is refused too.
    int32_t first = readWord(text.substr(0, minus));
    int32_t second = readWord(text.substr(minus + 1));
    if (first < 0 || second < 0)
        return std::nullopt;
    return first - second;
}

std::optional<int32_t> readSignedDisplacement(std::string_view text) {
    if (!text.starts_with('-'))
        return readPlainDisplacement(text);
    int32_t value = readWord(text.substr(1));
    return value >= 0 ? std::optional<int32_t>(-value) : std::nullopt;
}

std::optional<int32_t> readPlainOffset(std::string_view immediate) {
    bool plain = false;
    if (immediate.starts_with('-')) {
        plain = isDigits(immediate.substr(1));
    } else {
        std::size_t minus = immediate.find('-');
        plain = minus == std::string_view::npos
                    ? isDigits(immediate)
                    : isDigits(immediate.substr(0, minus)) && isDigits(immediate.substr(minus + 1));
    }
    if (!plain)
        return std::nullopt;
    return readOffset(immediate);
}

int32_t readOffset(std::string_view text) {
    uint32_t first = 0;
    uint32_t current = 0;
    bool sawMinus = false;
    for (char c : text) {
        if (isNumberEnd(c))
            break;
        if (isDigit(c)) {
            current = current * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == '-') {
            // A leading "-" stores 0 here, so "-4" gives 0 - 4 = -4. With two signs only the last
            // pair counts: "10-2-3" gives 2 - 3 = -1.
            first = current;
            current = 0;
            sawMinus = true;
        }
    }
    return static_cast<int32_t>(sawMinus ? first - current : current);
}

int32_t readDisplacement(std::string_view line) {
    std::size_t at = line.find('@');
    if (at == std::string_view::npos || at + 1 >= line.size() || !isDigit(line[at + 1]))
        return -1;
    return readOffset(line.substr(at + 1));
}

bool hasLocationCounter(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '$' && isLocationCounter(text, at))
            return true;
    }
    return false;
}

bool usesLineAddress(std::string_view text) {
    // Most lines have no "$", and most that do have it in a name: the loop below tests each
    // character against a few, written out so that no call is made for one.
    if (text.find('$') == std::string_view::npos)
        return false;
    auto isOneOf = [](char c, std::string_view set) {
        for (char member : set)
            if (c == member)
                return true;
        return false;
    };
    int count = 0; // the location counters of the expression, added less subtracted
    // Runs one step past the end, where a made-up blank closes the last expression. The count
    // needs no reset at a separator, since going on means it is 0.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        char c = at < text.size() ? text[at] : ' ';
        if (isOneOf(c, ",() ")) {
            if (count != 0)
                return true;
            continue;
        }
        if (c != '$' || !isLocationCounter(text, at))
            continue;
        char before = at > 0 ? text[at - 1] : ' ';
        char after = at + 1 < text.size() ? text[at + 1] : ' ';
        if (!isOneOf(before, " +-,(@") || !isOneOf(after, " +-,()"))
            return true; // not a term of its own: multiplied, divided, run into another
        // In "$-$+4" the first "$" adds 1 and the second takes it away, giving false; "$+4" ends
        // at 1, giving true.
        count += before == '-' ? -1 : 1;
    }
    return false;
}

bool isPlainExpression(std::string_view text) {
    if (text.empty() || hasLocationCounter(text))
        return false;
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // A "$" may pass here because hasLocationCounter has already ruled out those outside
        // names.
        if (!letter && !isDigit(c) && c != '$' && c != '_' && c != '>' && c != '+' && c != '-')
            return false;
    }
    return true;
}
