// Finds a mnemonic's row in the instruction table by a hash of its code: a multiplier under which
// no two rows share a slot, so a lookup is one multiplication and one comparison.
#include "rules/instruction_table.h"

namespace {

constexpr uint32_t HASH_MULTIPLIER = 0xCF4534DD;
constexpr int HASH_BITS = 8;

constexpr std::size_t hashSlot(uint32_t code) {
    return static_cast<std::size_t>((code * HASH_MULTIPLIER) >> (32 - HASH_BITS));
}

struct RowTable {
    std::array<uint8_t, std::size_t{1} << HASH_BITS> rowPlusOne{}; // 0: no row
    std::array<uint32_t, INSTRUCTIONS.size()> codes{};
    bool collisionFree = true;
};

constexpr RowTable makeRowTable() {
    RowTable table;
    for (std::size_t i = 0; i < INSTRUCTIONS.size(); ++i) {
        uint32_t code = mnemonicCode(INSTRUCTIONS[i].mnemonic);
        std::size_t slot = hashSlot(code);
        table.collisionFree &= table.rowPlusOne[slot] == 0;
        table.rowPlusOne[slot] = static_cast<uint8_t>(i + 1);
        table.codes[i] = code;
    }
    return table;
}
constexpr RowTable ROW_TABLE = makeRowTable();
static_assert(ROW_TABLE.collisionFree, "choose another HASH_MULTIPLIER");

} // namespace

const InstructionRow* findInstruction(uint32_t code) {
    uint8_t entry = ROW_TABLE.rowPlusOne[hashSlot(code)];
    if (entry == 0 || ROW_TABLE.codes[entry - 1u] != code)
        return nullptr;
    return &INSTRUCTIONS[entry - 1u];
}
