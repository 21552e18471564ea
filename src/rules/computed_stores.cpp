// Stores into a stack variable whose value starts from a constant (LI 8,...): the constant
// plus an index, a memory operand or an immediate, or alone, optionally used as the address of
// a word or byte that is loaded before the store. Only the word store MOV 8,*9 ends these.
#include "io/channels.h"
#include "rules/address_prefix.h"
#include "rules/families.h"
#include "rules/operands.h"

namespace {

constexpr std::string_view INTO_8 = ",8"; // what follows the source operand of a value line

// Which optional loads may stand before the pop.
enum LoadForms : int { WORD_LOAD = 1, BYTE_LOAD = 2 };

// Matches the tail of every pattern here, starting at `line`: an optional load (MOV *8,8, or
// MOVB *8,8 / SRL 8,8, as `allowed` says), MOV *14+,9, MOV 8,*9. Returns the number of load
// lines (0, 1 or 2), or -1 when the tail does not match.
int matchLoadPopStore(std::string_view line, int allowed) {
    int loadLines = 0;
    if ((allowed & WORD_LOAD) != 0 && equals(line, LOAD_WORD)) {
        loadLines = 1;
        line = peekNext();
    } else if ((allowed & BYTE_LOAD) != 0 && equals(line, LOAD_BYTE)) {
        if (!equals(peekNext(), SHIFT_BYTE))
            return -1;
        loadLines = 2;
        line = peekNext();
    }
    if (!equals(line, POP_9) || !equals(peekNext(), STORE_WORD))
        return -1;
    return loadLines;
}

// Writes the load that matchLoadPopStore found, then the store; the pop is dropped.
void writeLoadAndStore(int loadLines) {
    if (loadLines == 1)
        writeLine(LOAD_WORD, outputChannel);
    if (loadLines == 2) {
        writeLine(LOAD_BYTE, outputChannel);
        writeLine(SHIFT_BYTE, outputChannel);
    }
    writeLine(STORE_WORD, outputChannel);
}

// prefix / LI 8,t / BL 15 / MOV @i,8 / A 8,8 / A *14+,8 / [MOV *8,8] / MOV *14+,9 / MOV 8,*9
//   ->  prefix for 9 / LI 8,t / BL 15 / MOV @i,8 re-based / A 8,8 / A *14+,8 / [load] / store.
// Examines and consumes p + 7, or p + 8 with the load.
bool ruleStoreWordIndexed(std::string_view line1, std::string_view line2) {
    std::string_view line3 = peekNext();
    if (!beginsWith(line3, MOV_MEMORY) ||
        !isSafeValueLine(line3, INTO_8, ABOVE_PUSHED_CONSTANT, Register8::SAME) ||
        !equals(peekNext(), A_8_8) || !equals(peekNext(), A_POP_8))
        return false;
    int loadLines = matchLoadPopStore(peekNext(), WORD_LOAD);
    if (loadLines < 0)
        return false;
    emitAddressPrefix();
    writeLine(line1, outputChannel);
    writeLine(line2, outputChannel);
    int32_t saved = rebaseOperand(line3, std::nullopt);
    writeLine(A_8_8, outputChannel);
    writeLine(A_POP_8, outputChannel);
    writeLoadAndStore(loadLines);
    finishRule(Rule::STORE_WORD_INDEXED, prefixLength() + 7 + loadLines, 4 + saved);
    return true;
}

// prefix / LI 8,t / A @x,8 / [MOVB *8,8 / SRL 8,8] / MOV *14+,9 / MOV 8,*9
//   ->  prefix for 9 / LI 8,t / A @x,8 re-based / [load] / store.
// Examines and consumes p + 4, or p + 6 with the load.
bool ruleStoreByteIndexed(std::string_view line1, std::string_view line2) {
    if (!isSafeValueLine(line2, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::SAME))
        return false;
    int loadLines = matchLoadPopStore(peekNext(), BYTE_LOAD);
    if (loadLines < 0)
        return false;
    emitAddressPrefix();
    writeLine(line1, outputChannel);
    int32_t saved = rebaseOperand(line2, std::nullopt);
    writeLoadAndStore(loadLines);
    finishRule(Rule::STORE_BYTE_INDEXED, prefixLength() + 4 + loadLines, 4 + saved);
    return true;
}

// prefix / LI 8,t / AI 8,n / [load] / MOV *14+,9 / MOV 8,*9  ->  prefix for 9 / LI 8,t /
// AI 8,n / [load] / store. Examines and consumes p + 4, p + 5 or p + 6.
bool ruleStoreConstantOffset(std::string_view line1, std::string_view line2) {
    int loadLines = matchLoadPopStore(peekNext(), WORD_LOAD | BYTE_LOAD);
    if (loadLines < 0)
        return false;
    emitAddressPrefix();
    writeLine(line1, outputChannel);
    writeLine(line2, outputChannel);
    writeLoadAndStore(loadLines);
    finishRule(Rule::STORE_CONSTANT_OFFSET, prefixLength() + 4 + loadLines, 4);
    return true;
}

// prefix / LI 8,t / [load] / MOV *14+,9 / MOV 8,*9  ->  prefix for 9 / LI 8,t / [load] / store.
// `line2` is the line after LI, already peeked. Examines and consumes p + 3, p + 4 or p + 5.
bool ruleStoreConstant(std::string_view line1, std::string_view line2) {
    int loadLines = matchLoadPopStore(line2, WORD_LOAD | BYTE_LOAD);
    if (loadLines < 0)
        return false;
    emitAddressPrefix();
    writeLine(line1, outputChannel);
    writeLoadAndStore(loadLines);
    finishRule(Rule::STORE_CONSTANT, prefixLength() + 3 + loadLines, 4);
    return true;
}

} // namespace

bool selectComputedStore(std::string_view line1) {
    if (!beginsWith(line1, LI_8_COMMA))
        return false;
    std::string_view line2 = peekNext();
    if (equals(line2, BL_15))
        return ruleStoreWordIndexed(line1, line2);
    if (beginsWith(line2, A_MEMORY))
        return ruleStoreByteIndexed(line1, line2);
    if (beginsWith(line2, AI_8_COMMA))
        return ruleStoreConstantOffset(line1, line2);
    return ruleStoreConstant(line1, line2);
}
