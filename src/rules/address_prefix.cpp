/*
 * Recognizes the instructions that push a stack slot's address and rewrites them so that the
 * address is built in register 9 instead. A rule first asks readAddressPrefix, which parses the
 * turn once and keeps the result there; the size, offset and writing functions work from that
 * record. The offset can then be passed to rebaseOperand, which uses it to spot operands naming
 * the stored slot.
 */
#include "rules/address_prefix.h"

#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"

namespace {

constexpr std::string_view STACK_BASE = "(14)";
constexpr std::string_view SLOT_POINTER = "*9";
constexpr std::string_view STACK_TOP = "*14";
constexpr std::size_t AI_IMMEDIATE_START = 6; // the AI line's immediate starts at its 7th character
constexpr std::size_t AI_REGISTER = 4;        // the "8" of " AI 8,"

bool isNumberEnd(char c) {
    return c == '(' || c == ',';
}

// The AI line's text after "AI 8,": the immediate and whatever follows it.
std::string_view aiImmediate(const AddressPrefix& prefix) {
    std::string_view ai = prefix.secondLine;
    return ai.size() > AI_IMMEDIATE_START ? ai.substr(AI_IMMEDIATE_START) : std::string_view{};
}

} // namespace

namespace {

// The prefix at the front of the turn, with either push.
std::optional<AddressPrefix> readAnyPrefix(const Turn& turn) {
    if (!equals(turn.line(0), MOV_14_8))
        return std::nullopt;
    AddressPrefix prefix;
    int next = 1;
    std::string_view line = turn.line(next);
    // With neither form the kind stays as constructed, and `line` is still the one to test for the
    // push.
    if (equals(line, INCT_8) || beginsWith(line, AI_8_COMMA)) {
        prefix.kind = equals(line, INCT_8) ? 2 : 3;
        prefix.secondLine = line;
        line = turn.line(++next);
    }
    if (equals(line, BL_15)) {
        prefix.lines = next + 1;
        return prefix;
    }
    if (!equals(line, DECT_14) || !equals(turn.line(next + 1), PUSH_8))
        return std::nullopt;
    prefix.pushByCall = false;
    prefix.lines = next + 2;
    return prefix;
}

} // namespace

const AddressPrefix* readAddressPrefix(const Turn& turn, PrefixPush push) {
    // prefixRead is kept apart from the prefix so that a failed parse is remembered too. The parse
    // accepts either push and the filter comes after it, so a CALL request does not spoil a later
    // CALL_OR_INLINE one.
    if (!turn.prefixRead) {
        turn.prefix = readAnyPrefix(turn);
        turn.prefixRead = true;
    }
    if (!turn.prefix || (push == PrefixPush::CALL && !turn.prefix->pushByCall))
        return nullptr;
    return &*turn.prefix;
}

int prefixFor9Bytes(const AddressPrefix& prefix) {
    return prefix.kind == 1 ? WORD : prefix.kind == 2 ? 2 * WORD : 3 * WORD;
}

// An AI prefix pushed by call takes 6 + 2 = 8 bytes, and 6 + 4 = 10 with the inline push.
int prefixBytes(const AddressPrefix& prefix) {
    return prefixFor9Bytes(prefix) + (prefix.pushByCall ? WORD : 2 * WORD);
}

std::optional<int32_t> prefixOffset(const AddressPrefix& prefix) {
    if (prefix.kind != 3)
        return prefix.kind == 1 ? 0 : 2;
    return readPlainOffset(aiImmediate(prefix));
}

std::string_view prefixOffsetText(const AddressPrefix& prefix) {
    if (prefix.kind != 3)
        return prefix.kind == 1 ? "0" : "2";
    std::string_view immediate = aiImmediate(prefix);
    return immediate.substr(0, immediate.find(' '));
}

void writePrefixFor9(const AddressPrefix& prefix, Replacement& out) {
    out.add(MOV_14_9);
    if (prefix.kind == 2)
        out.add(INCT_9);
    if (prefix.kind == 3) {
        std::string_view ai = prefix.secondLine;
        // Only the register digit changes: " AI 8,6" becomes " AI 9,6".
        out.append(ai.substr(0, AI_REGISTER)).append("9").append(ai.substr(AI_REGISTER + 1));
        out.endLine();
    }
}

std::optional<int32_t> writeAddressPrefix(const AddressPrefix& prefix, Replacement& out) {
    writePrefixFor9(prefix, out);
    return prefixOffset(prefix);
}

int32_t rebaseOperand(std::string_view line, std::optional<int32_t> slotOffset, Replacement& out) {
    int32_t n = readDisplacement(line);
    if (n == -1) {
        out.add(line);
        return 0;
    }
    std::size_t at = line.find('@');
    std::size_t base = at + 1;
    // Stops at the base register or the next operand: in " MOV @4(14),8" at "(14)", in " MOV @4,8"
    // at the comma, which leaves that line unchanged.
    while (base < line.size() && !isNumberEnd(line[base]))
        ++base;
    if (line.substr(base, STACK_BASE.size()) != STACK_BASE) {
        out.add(line);
        return 0;
    }

    // Subtracts unsigned, since signed overflow would be undefined for the lowest n.
    auto m = static_cast<int32_t>(static_cast<uint32_t>(n) - WORD);
    out.append(line.substr(0, at));
    int32_t saved = WORD;
    // Tested before zero, so a slot at offset 0 gives "*9", not "*14". With slot offset 2,
    // "@4(14)" has m = 2 and becomes "*9"; without an offset it becomes "@2(14)" and saves
    // nothing.
    if (slotOffset && m == *slotOffset) {
        out.append(SLOT_POINTER);
    } else if (m == 0) {
        out.append(STACK_TOP);
    } else {
        out.append("@").appendDecimal(m).append(STACK_BASE);
        saved = 0;
    }
    out.append(line.substr(base + STACK_BASE.size()));
    out.endLine();
    return saved;
}
