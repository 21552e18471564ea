// Stores into a stack variable whose value comes from one memory operand: MOV @... followed by
// an operation with an immediate, a second memory operand, or a pointer post-increment.
#include "rules/address_prefix.h"
#include "rules/operands.h"
#include "rules/patterns.h"
#include "rules/rules.h"

namespace {

constexpr std::string_view NOTHING = ""; // what follows the operand of INC @p

// The prefix and the first line after it, MOV @..., which every store of this file begins with.
const AddressPrefix* readPrefixAndLoad(const Turn& turn) {
    const AddressPrefix* prefix = readAddressPrefix(turn, PrefixPush::CALL);
    if (!prefix || !beginsWith(turn.line(prefix->lines), MOV_MEMORY))
        return nullptr;
    return prefix;
}

// The first value line, MOV @x,8, loads register 8 safely: register 8 still holds the slot
// address on that line. Tested after the cheaper tests of the line that tells the rules apart.
bool isSafeLoad(std::string_view load) {
    return isSafeValueLine(load, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::DIFFERS);
}

// The pop of the address and a word or byte store at line `at`; sets `store` to the store.
bool popAndStoreAt(const Turn& turn, int at, std::string_view& store) {
    store = turn.line(at + 1);
    return equals(turn.line(at), POP_9) && isStoreThrough9(store);
}

} // namespace

// prefix / MOV @x,8 / AI|ANDI|ORI 8,n / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @x,8 re-based / the operation / store.
// Examines and consumes p + 4 lines; writes the prefix and 3.
Rewrite ruleStoreImmediateOp(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndLoad(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    std::string_view operation = turn.line(p + 1);
    std::string_view store;
    if ((!beginsWith(operation, AI_8_COMMA) && !beginsWith(operation, ANDI_8) &&
         !beginsWith(operation, ORI_8)) ||
        !popAndStoreAt(turn, p + 2, store) || !isSafeLoad(turn.line(p)))
        return DECLINED;
    std::optional<int32_t> offset = writeAddressPrefix(*prefix, out);
    int32_t saved = rebaseOperand(turn.line(p), offset, out);
    out.add(operation);
    out.add(store);
    return {p + 4, 4 + saved};
}

// prefix / MOV @x,8 / A|S|SOC @y,8 / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @x,8 re-based / the operation re-based / store.
// Examines and consumes p + 4 lines; writes the prefix and 3.
Rewrite ruleStoreMemoryOp(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndLoad(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    std::string_view operation = turn.line(p + 1);
    std::string_view store;
    if ((!beginsWith(operation, A_MEMORY) && !beginsWith(operation, S_MEMORY) &&
         !beginsWith(operation, SOC_MEMORY)) ||
        !popAndStoreAt(turn, p + 2, store) || !isSafeLoad(turn.line(p)) ||
        !isSafeValueLine(operation, INTO_8, ABOVE_PUSHED_ADDRESS, Register8::SAME))
        return DECLINED;
    std::optional<int32_t> offset = writeAddressPrefix(*prefix, out);
    int32_t saved = rebaseOperand(turn.line(p), offset, out);
    saved += rebaseOperand(operation, offset, out);
    out.add(store);
    return {p + 4, 4 + saved};
}

// prefix / MOV @p,8 / INC @p / MOVB *8,8 / SRL 8,8 / MOV *14+,9 / store
//   ->  prefix for 9 / MOV @p,8 re-based / INC @p re-based / MOVB *8,8 / SRL 8,8 / store.
// Each stack operand is re-based by its own displacement; the pointer is never the stored slot,
// so the "*9" form is not used. Examines and consumes p + 6 lines; writes the prefix and 5.
Rewrite ruleStoreBytePostIncrement(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readPrefixAndLoad(turn);
    if (!prefix)
        return DECLINED;
    int p = prefix->lines;
    std::string_view increment = turn.line(p + 1);
    std::string_view store;
    if (!beginsWith(increment, INC_MEMORY) || !equals(turn.line(p + 2), LOAD_BYTE) ||
        !equals(turn.line(p + 3), SHIFT_BYTE) || !popAndStoreAt(turn, p + 4, store) ||
        !isSafeLoad(turn.line(p)) ||
        !isSafeValueLine(increment, NOTHING, ABOVE_PUSHED_ADDRESS, Register8::SAME))
        return DECLINED;
    writeAddressPrefix(*prefix, out);
    int32_t saved = rebaseOperand(turn.line(p), std::nullopt, out);
    saved += rebaseOperand(increment, std::nullopt, out);
    out.add(LOAD_BYTE);
    out.add(SHIFT_BYTE);
    out.add(store);
    return {p + 6, 4 + saved};
}
