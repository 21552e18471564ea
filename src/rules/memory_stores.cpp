// Stores into a stack variable whose value comes from one memory operand: MOV @... followed by
// an operation with an immediate, a second memory operand, or a pointer post-increment. Also the
// selection that runs once an address prefix is recognised.
#include "io/channels.h"
#include "rules/address_prefix.h"
#include "rules/families.h"
#include "rules/operands.h"

namespace {

constexpr std::string_view INTO_8 = ",8"; // what follows the source operand of a value line
constexpr std::string_view NOTHING = "";  // what follows the operand of INC @p

// The first line after the prefix, MOV @x,8: register 8 still holds the slot address there.
bool isSafeFirstValueLine(std::string_view line) {
    return isSafeValueLine(line, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::DIFFERS);
}

// The pop of the address and a word or byte store end every pattern of this file.
bool popAndStoreFollow(std::string_view& store) {
    if (!equals(peekNext(), POP_9))
        return false;
    store = peekNext();
    return isStoreThrough9(store);
}

// prefix / MOV @x,8 / AI|ANDI|ORI 8,n / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @x,8 re-based / the operation / store.
// Examines p + 4 lines, writes the prefix and 3, consumes p + 4.
bool ruleStoreImmediateOp(std::string_view line1, std::string_view line2) {
    std::string_view store;
    if (!popAndStoreFollow(store))
        return false;
    std::optional<int32_t> offset = emitAddressPrefix();
    int32_t saved = rebaseOperand(line1, offset);
    writeLine(line2, outputChannel);
    writeLine(store, outputChannel);
    finishRule(Rule::STORE_IMMEDIATE_OP, prefixLength() + 4, 4 + saved);
    return true;
}

// prefix / MOV @x,8 / A|S|SOC @y,8 / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @x,8 re-based / the operation re-based / store.
// Examines p + 4 lines, writes the prefix and 3, consumes p + 4.
bool ruleStoreMemoryOp(std::string_view line1, std::string_view line2) {
    std::string_view store;
    if (!isSafeValueLine(line2, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::SAME) ||
        !popAndStoreFollow(store))
        return false;
    std::optional<int32_t> offset = emitAddressPrefix();
    int32_t saved = rebaseOperand(line1, offset);
    saved += rebaseOperand(line2, offset);
    writeLine(store, outputChannel);
    finishRule(Rule::STORE_MEMORY_OP, prefixLength() + 4, 4 + saved);
    return true;
}

// prefix / MOV @p,8 / INC @p / MOVB *8,8 / SRL 8,8 / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @p,8 re-based / INC @p re-based / MOVB *8,8 / SRL 8,8 / store.
// The caller has tested every line. Each stack operand is re-based by its own displacement;
// the pointer is never the stored slot, so the "*9" form is not used. Writes the prefix and 5,
// consumes p + 6.
void ruleStoreBytePostIncrement(std::string_view line1, std::string_view line2,
                                std::string_view store) {
    emitAddressPrefix();
    int32_t saved = rebaseOperand(line1, std::nullopt);
    saved += rebaseOperand(line2, std::nullopt);
    writeLine(LOAD_BYTE, outputChannel);
    writeLine(SHIFT_BYTE, outputChannel);
    writeLine(store, outputChannel);
    finishRule(Rule::STORE_BYTE_POST_INCREMENT, prefixLength() + 6, 4 + saved);
}

} // namespace

bool selectStoreRule() {
    std::string_view line1 = peekNext();
    if (!beginsWith(line1, MOV_MEMORY))
        return selectComputedStore(line1);
    if (!isSafeFirstValueLine(line1))
        return false;
    std::string_view line2 = peekNext();
    if (beginsWith(line2, AI_8_COMMA) || beginsWith(line2, ANDI_8) || beginsWith(line2, ORI_8))
        return ruleStoreImmediateOp(line1, line2);
    if (beginsWith(line2, A_MEMORY) || beginsWith(line2, S_MEMORY) || beginsWith(line2, SOC_MEMORY))
        return ruleStoreMemoryOp(line1, line2);
    if (!beginsWith(line2, INC_MEMORY) ||
        !isSafeValueLine(line2, NOTHING, ABOVE_PUSHED_ADDRESS, Register8::SAME) ||
        !equals(peekNext(), LOAD_BYTE) || !equals(peekNext(), SHIFT_BYTE) ||
        !equals(peekNext(), POP_9))
        return false;
    std::string_view store = peekNext();
    if (!isStoreThrough9(store))
        return false;
    ruleStoreBytePostIncrement(line1, line2, store);
    return true;
}
