#include "rules/liveness.h"

#include "rules/decoded_lines.h"

bool isDeadAhead(int reg, Proof proof) {
    RegisterSet bit = registerBit(reg);
    for (int read = 0; read < PROOF_LOOKAHEAD; ++read) {
        std::string_view line;
        const DecodedLine& decoded = peekDecoded(line);
        LineKind kind = decoded.kind;
        const Instruction& ins = decoded.ins;
        if (kind == LineKind::COMMENT || kind == LineKind::LABEL)
            continue;
        if (kind == LineKind::NOT_UNDERSTOOD || ins.transfers || (ins.reads & bit) != 0)
            return false;
        if (proof == Proof::VALUE_AND_STATUS && ins.readsStatus)
            return false;
        if ((ins.writes & bit) != 0)
            return proof == Proof::VALUE || ins.setsStatus;
    }
    return false;
}
