// -O2: folds whose condition is proved from the lines that follow rather than seen in a fixed
// next line: the reload drop and the clear-store fold with any lines after them, and a load of
// register 8 stored to memory made one move.
#include "rules/decoded_lines.h"
#include "rules/line_edits.h"
#include "rules/liveness.h"
#include "rules/operands.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

namespace {

constexpr std::size_t STORE_OPERAND_START = 7; // " MOV 8,@x": the operand at the 8th character
static_assert(STORE_OPERAND_START == MOV_8_TO_MEMORY.size() - 1);

// MOV 8,dst with dst in memory and not based on register 8 or 10.
bool isMemoryStoreOf8(const DecodedLine& line) {
    const Instruction& store = line.ins;
    return line.kind == LineKind::INSTRUCTION && isMnemonic(store, "MOV") &&
           isRegister(store.source, VALUE_REGISTER) && isMemoryOperand(store.destination) &&
           store.destination.reg != VALUE_REGISTER && store.destination.reg != BYTE_POINTER;
}

} // namespace

// INC @x (or DEC @x) / MOV @y,8  ->  INC @x, when register 8 is dead after the load and the line
// that sets it again sets the status bits as the load did. Examines 2 lines and the proof's,
// writes 1, consumes 2.
Rewrite ruleDropDeadReload(const Turn& turn, Replacement& out) {
    SourceOperand reload;
    if (!isIncOrDecOfMemory(turn.line(0)) || !isMemoryLoadOf8(turn.line(1), reload) ||
        !isDeadFrom(turn, 2, VALUE_REGISTER, Proof::VALUE_AND_STATUS))
        return DECLINED;
    out.add(turn.line(0));
    return {2, 4};
}

// S 8,8 / MOV 8,@x  ->  CLR @x, when register 8 is dead after the store. Examines 2 lines and
// the proof's, writes 1, consumes 2.
Rewrite ruleFoldDeadClearStore(const Turn& turn, Replacement& out) {
    std::string_view store = turn.line(1);
    if (!equals(turn.line(0), S_8_8) || !isClearableStore(store) ||
        !isDeadFrom(turn, 2, VALUE_REGISTER, Proof::VALUE_AND_STATUS))
        return DECLINED;
    // The operand as the store has it: the test above saw the store's first characters.
    out.append(CLR).append(slice(store, STORE_OPERAND_START, store.size()));
    out.endLine();
    return {2, 2};
}

bool shapeMemoryLoad(const DecodedLine& line) {
    const Instruction& load = line.ins;
    return line.kind == LineKind::INSTRUCTION && isMnemonic(load, "MOV") &&
           isMemoryOperand(load.source) && isRegister(load.destination, VALUE_REGISTER);
}

bool shapeMemoryStoreOrComment(const DecodedLine& line) {
    return line.kind == LineKind::COMMENT || isMemoryStoreOf8(line);
}

// MOV src,8 / [comments /] MOV 8,dst  ->  MOV src,dst [/ comments], with src and dst in memory,
// dst not based on register 8 or 10 (its address would change with register 8), and register 8
// dead after the store. Examines the lines up to the store and the proof's, writes as many but
// one, consumes them.
Rewrite ruleCombineLoadAndStore(const Turn& turn, Replacement& out) {
    const DecodedLine& first = decodedLine(turn, 0);
    if (!shapeMemoryLoad(first) ||
        (!beginsWith(first.text, MOV_MEMORY) && !beginsWith(first.text, MOV_POINTER)))
        return DECLINED;
    int at = 1;
    while (beginsWith(turn.line(at), COMMENT_START))
        ++at;
    // The text before the decoded line: most loads are not stored.
    if (!beginsWith(turn.line(at), MOV_8_COMMA))
        return DECLINED;
    const DecodedLine& second = decodedLine(turn, at);
    if (!isMemoryStoreOf8(second))
        return DECLINED;
    const Operand& loaded = first.ins.destination;
    const Operand& stored = second.ins.destination;
    // Measured before it is built: the move must be a line the reader takes whole.
    if (first.text.size() - loaded.text.size() + stored.text.size() > MAX_LINE_CHARS ||
        !isDeadFrom(turn, at + 1, VALUE_REGISTER, Proof::VALUE))
        return DECLINED;
    addWithOperand(first, loaded, stored.text, out);
    for (int i = 1; i < at; ++i)
        out.add(turn.line(i));
    return {at + 1, 2};
}
