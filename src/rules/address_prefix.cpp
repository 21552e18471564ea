#include "rules/address_prefix.h"

#include "io/channels.h"

int addressPrefixKind = 0;

namespace {

constexpr std::string_view STACK_BASE = "(14)";
constexpr std::string_view SLOT_POINTER = "*9";
constexpr std::string_view STACK_TOP = "*14";
constexpr std::size_t AI_IMMEDIATE_START = 6; // the AI line's immediate starts at its 7th character
constexpr std::size_t AI_REGISTER = 4;        // the "8" of " AI 8"

std::string_view prefixSecondLine; // the INCT or AI line of a kind 2 or 3 prefix
int prefixPushLines = 1;           // BL 15, or DECT 14 / MOV 8,*14

constexpr std::string_view DECT_14 = " DECT 14";
constexpr std::string_view PUSH_8 = " MOV 8,*14"; // follows DECT 14: the inline push
constexpr int WORD = 2;

bool isNumberEnd(char c) {
    return c == '(' || c == ',';
}

bool isDigits(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return !text.empty();
}

// Digits, "-" digits, or digits "-" digits, and nothing else: what readOffset reads right.
bool isPlainImmediate(std::string_view text) {
    if (text.starts_with('-'))
        return isDigits(text.substr(1));
    std::size_t minus = text.find('-');
    if (minus == std::string_view::npos)
        return isDigits(text);
    return isDigits(text.substr(0, minus)) && isDigits(text.substr(minus + 1));
}

// The AI line's text after "AI 8,": the immediate and whatever follows it.
std::string_view aiImmediate() {
    std::string_view ai = prefixSecondLine;
    return ai.size() > AI_IMMEDIATE_START ? ai.substr(AI_IMMEDIATE_START) : std::string_view{};
}

} // namespace

bool recognizeAddressPrefix() {
    prefixPushLines = 1;
    std::string_view line2 = peekNext();
    if (equals(line2, BL_15)) {
        addressPrefixKind = 1;
        return true;
    }
    if (equals(line2, INCT_8))
        addressPrefixKind = 2;
    else if (beginsWith(line2, AI_8_COMMA))
        addressPrefixKind = 3;
    else
        return false;
    prefixSecondLine = line2;
    return equals(peekNext(), BL_15);
}

bool recognizeAnyAddressPrefix() {
    prefixPushLines = 1;
    std::string_view line = peekNext();
    if (equals(line, INCT_8) || beginsWith(line, AI_8_COMMA)) {
        addressPrefixKind = equals(line, INCT_8) ? 2 : 3;
        prefixSecondLine = line;
        line = peekNext();
    } else {
        addressPrefixKind = 1;
    }
    if (equals(line, BL_15))
        return true;
    prefixPushLines = 2;
    return equals(line, DECT_14) && equals(peekNext(), PUSH_8);
}

bool prefixCallsPush() {
    return prefixPushLines == 1;
}

int prefixLength() {
    return (addressPrefixKind == 1 ? 1 : 2) + prefixPushLines;
}

int prefixFor9Bytes() {
    return addressPrefixKind == 1 ? WORD : addressPrefixKind == 2 ? 2 * WORD : 3 * WORD;
}

int prefixBytes() {
    return prefixFor9Bytes() + prefixPushLines * WORD;
}

std::optional<int32_t> prefixOffset() {
    if (addressPrefixKind != 3)
        return addressPrefixKind == 1 ? 0 : 2;
    return plainOffset(aiImmediate());
}

std::string_view prefixOffsetText() {
    if (addressPrefixKind != 3)
        return addressPrefixKind == 1 ? "0" : "2";
    std::string_view immediate = aiImmediate();
    return immediate.substr(0, immediate.find(' '));
}

std::optional<int32_t> plainOffset(std::string_view immediate) {
    if (!isPlainImmediate(immediate))
        return std::nullopt;
    return readOffset(immediate);
}

std::optional<int32_t> emitAddressPrefix() {
    writeLine(MOV_14_9, outputChannel);
    if (addressPrefixKind == 2)
        writeLine(INCT_9, outputChannel);
    if (addressPrefixKind == 3) {
        std::string_view ai = prefixSecondLine;
        LineBuffer line;
        line.append(ai.substr(0, AI_REGISTER)).append("9").append(ai.substr(AI_REGISTER + 1));
        writeLine(line.view(), outputChannel);
    }
    return prefixOffset();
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

int32_t rebaseOperand(std::string_view line, std::optional<int32_t> slotOffset) {
    int32_t n = readDisplacement(line);
    if (n == -1) {
        writeLine(line, outputChannel);
        return 0;
    }
    std::size_t at = line.find('@');
    std::size_t base = at + 1;
    while (base < line.size() && !isNumberEnd(line[base]))
        ++base;
    if (line.substr(base, STACK_BASE.size()) != STACK_BASE) {
        writeLine(line, outputChannel);
        return 0;
    }

    auto m = static_cast<int32_t>(static_cast<uint32_t>(n) - 2);
    LineBuffer rebased;
    rebased.append(line.substr(0, at));
    int32_t saved = 2;
    if (slotOffset && m == *slotOffset) {
        rebased.append(SLOT_POINTER);
    } else if (m == 0) {
        rebased.append(STACK_TOP);
    } else {
        rebased.append("@").appendDecimal(m).append(STACK_BASE);
        saved = 0;
    }
    rebased.append(line.substr(base + STACK_BASE.size()));
    writeLine(rebased.view(), outputChannel);
    return saved;
}
