// Stores into a stack variable whose value starts from a constant (LI 8,...): the constant
// plus an index, a memory operand or an immediate, or alone, optionally used as the address of
// a word or byte that is loaded before the store. Only the word store MOV 8,*9 ends these.
#include "rules/address_prefix.h"
#include "rules/numbers.h"
#include "rules/operands.h"
#include "rules/patterns.h"
#include "rules/rules.h"

namespace {

// Which optional loads may stand before the pop.
enum LoadForms : int { WORD_LOAD = 1, BYTE_LOAD = 2 };

// The prefix and the LI 8,... line after it, which every store of this file begins with. The
// line moves up by the push the rewrite drops, so its constant must not depend on where it is.
const AddressPrefix* readPrefixAndConstant(const Turn& turn) {
    const AddressPrefix* prefix = readAddressPrefix(turn, PrefixPush::CALL);
    std::string_view constant = prefix ? turn.line(prefix->lines) : std::string_view{};
    if (!prefix || !beginsWith(constant, LI_8_COMMA) || usesLineAddress(constant))
        return nullptr;
    return prefix;
}

// Matches the tail of every pattern here, from line `at`: an optional load (MOV *8,8, or
// MOVB *8,8 / SRL 8,8, as `allowed` says), MOV *14+,9, MOV 8,*9. Returns the number of load
// lines (0, 1 or 2), or -1 when the tail does not match.
int matchLoadPopStore(const Turn& turn, int at, int allowed) {
    int loadLines = 0;
    std::string_view line = turn.line(at);
    if ((allowed & WORD_LOAD) != 0 && equals(line, LOAD_WORD)) {
        loadLines = 1;
    } else if ((allowed & BYTE_LOAD) != 0 && equals(line, LOAD_BYTE)) {
        if (!equals(turn.line(at + 1), SHIFT_BYTE))
            return -1;
        loadLines = 2;
    }
    if (!equals(turn.line(at + loadLines), POP_9) ||
        !equals(turn.line(at + loadLines + 1), STORE_WORD))
        return -1;
    return loadLines;
}

// Adds the load that matchLoadPopStore found, then the store; the pop is dropped.
void addLoadAndStore(int loadLines, Replacement& out) {
    if (loadLines == 1)
        out.add(LOAD_WORD);
    if (loadLines == 2) {
        out.add(LOAD_BYTE);
        out.add(SHIFT_BYTE);
    }
    out.add(STORE_WORD);
}

} // namespace

// prefix / LI 8,t / BL 15 / MOV @i,8 / A 8,8 / A *14+,8 / [MOV *8,8] / MOV *14+,9 / MOV 8,*9
//   ->  prefix for 9 / LI 8,t / BL 15 / MOV @i,8 re-based / A 8,8 / A *14+,8 / [load] / store.
// Examines and consumes p + 7 lines, or p + 8 with the load.
Rewrite ruleStoreWordIndexed(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndConstant(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    std::string_view index = turn.line(p + 2);
    if (!equals(turn.line(p + 1), BL_15) || !beginsWith(index, MOV_MEMORY) ||
        !isSafeValueLine(index, INTO_8, ABOVE_PUSHED_CONSTANT, Register8::SAME) ||
        !equals(turn.line(p + 3), A_8_8) || !equals(turn.line(p + 4), A_POP_8))
        return DECLINED;
    int loadLines = matchLoadPopStore(turn, p + 5, WORD_LOAD);
    if (loadLines < 0)
        return DECLINED;
    writeAddressPrefix(*prefix, out);
    out.add(turn.line(p));
    out.add(BL_15);
    int32_t saved = rebaseOperand(index, std::nullopt, out);
    out.add(A_8_8);
    out.add(A_POP_8);
    addLoadAndStore(loadLines, out);
    return {p + 7 + loadLines, 4 + saved};
}

// prefix / LI 8,t / A @x,8 / [MOVB *8,8 / SRL 8,8] / MOV *14+,9 / MOV 8,*9
//   ->  prefix for 9 / LI 8,t / A @x,8 re-based / [load] / store.
// Examines and consumes p + 4 lines, or p + 6 with the load.
Rewrite ruleStoreByteIndexed(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndConstant(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    std::string_view addition = turn.line(p + 1);
    if (!beginsWith(addition, A_MEMORY) ||
        !isSafeValueLine(addition, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::SAME))
        return DECLINED;
    int loadLines = matchLoadPopStore(turn, p + 2, BYTE_LOAD);
    if (loadLines < 0)
        return DECLINED;
    writeAddressPrefix(*prefix, out);
    out.add(turn.line(p));
    int32_t saved = rebaseOperand(addition, std::nullopt, out);
    addLoadAndStore(loadLines, out);
    return {p + 4 + loadLines, 4 + saved};
}

// prefix / LI 8,t / AI 8,n / [load] / MOV *14+,9 / MOV 8,*9  ->  prefix for 9 / LI 8,t /
// AI 8,n / [load] / store. Examines and consumes p + 4, p + 5 or p + 6 lines.
Rewrite ruleStoreConstantOffset(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndConstant(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    if (!beginsWith(turn.line(p + 1), AI_8_COMMA) || usesLineAddress(turn.line(p + 1)))
        return DECLINED;
    int loadLines = matchLoadPopStore(turn, p + 2, WORD_LOAD | BYTE_LOAD);
    if (loadLines < 0)
        return DECLINED;
    writeAddressPrefix(*prefix, out);
    out.add(turn.line(p));
    out.add(turn.line(p + 1));
    addLoadAndStore(loadLines, out);
    return {p + 4 + loadLines, 4};
}

// prefix / LI 8,t / [load] / MOV *14+,9 / MOV 8,*9  ->  prefix for 9 / LI 8,t / [load] / store.
// Examines and consumes p + 3, p + 4 or p + 5 lines.
Rewrite ruleStoreConstant(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndConstant(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    int loadLines = matchLoadPopStore(turn, p + 1, WORD_LOAD | BYTE_LOAD);
    if (loadLines < 0)
        return DECLINED;
    writeAddressPrefix(*prefix, out);
    out.add(turn.line(p));
    addLoadAndStore(loadLines, out);
    return {p + 3 + loadLines, 4};
}
