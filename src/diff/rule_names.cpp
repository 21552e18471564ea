/*
 * Turns a rule into its readable phrase by using the enumerator's value as an index into a
 * constant table. The strings must therefore keep the order of the enumeration: two of them
 * swapped would still compile and label the wrong rewrites.
 */
#include "diff/rule_names.h"

#include <array>

namespace {

// Indexed by Rule: the order of the enumeration.
constexpr std::array<std::string_view, RULE_COUNT> RULE_NAMES = {
    "register copy folded into the load",                      // FOLD_REGISTER_COPY
    "reload after INC or DEC dropped",                         // DROP_RELOAD_AFTER_INC_DEC
    "store of a cleared register made CLR",                    // FOLD_CLEAR_STORE
    "negated constant folded into its load",                   // FOLD_NEGATED_CONSTANT
    "store of a memory operand with an immediate",             // STORE_IMMEDIATE_OP
    "store of two memory operands combined",                   // STORE_MEMORY_OP
    "store of a byte read through a post-incremented pointer", // STORE_BYTE_POST_INCREMENT
    "store of a word-indexed table entry",                     // STORE_WORD_INDEXED
    "store of a byte-indexed table entry",                     // STORE_BYTE_INDEXED
    "store of a constant plus an offset",                      // STORE_CONSTANT_OFFSET
    "store of a constant",                                     // STORE_CONSTANT
    "store of a computed value",                               // STORE_COMPUTED_VALUE
    "store written directly to its slot",                      // STORE_DIRECT
    "load and store combined into one move",                   // MOVE_COMBINED
};
// An array with too few strings still compiles, its last entries being empty. This check stops the
// build when RULE_COUNT grows past MOVE_COMBINED, the last rule named above.
static_assert(static_cast<int>(Rule::MOVE_COMBINED) + 1 == RULE_COUNT,
              "every rule needs a name in RULE_NAMES");

} // namespace

// The index is not checked, so `rule` must be a real enumerator. The view points into a string
// literal and stays valid for the whole run.
std::string_view ruleName(Rule rule) {
    return RULE_NAMES[static_cast<std::size_t>(rule)];
}
