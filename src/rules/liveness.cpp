#include "rules/liveness.h"

#include "rules/decoded_lines.h"
#include "rules/registers.h"

bool isCallOrReturn(const Instruction& ins) {
    bool call = isMnemonic(ins, "BL") && ins.stackMove == 0; // BL 15 pushes instead
    bool ret = (isMnemonic(ins, "B") && ins.source.mode == OperandMode::INDIRECT &&
                ins.source.reg == RETURN_REGISTER) ||
               isMnemonic(ins, "RT");
    return call || ret;
}

bool isDeadFrom(const Turn& turn, int from, int reg, Proof proof) {
    RegisterSet bit = registerBit(reg);
    for (int i = from; i < from + PROOF_LOOKAHEAD; ++i) {
        const DecodedLine& decoded = decodedLine(turn, i);
        LineKind kind = decoded.kind;
        const Instruction& ins = decoded.ins;
        if (kind == LineKind::COMMENT || kind == LineKind::LABEL)
            continue;
        // The convention: nothing reads register 9 after a return or across a call.
        if (kind == LineKind::INSTRUCTION && turn.callingConvention && reg == ADDRESS_REGISTER &&
            proof == Proof::VALUE && isCallOrReturn(ins) && (ins.reads & bit) == 0)
            return true;
        if (kind == LineKind::NOT_UNDERSTOOD || ins.transfers || (ins.reads & bit) != 0)
            return false;
        if (proof == Proof::VALUE_AND_STATUS && readsStatus(ins))
            return false;
        if ((ins.writes & bit) != 0)
            return proof == Proof::VALUE || setsCompareBits(ins);
    }
    return false;
}

bool areStatusBitsDeadFrom(const Turn& turn, int from, StatusBits bits) {
    for (int i = from; i < from + PROOF_LOOKAHEAD; ++i) {
        if (bits == 0)
            return true;
        const DecodedLine& decoded = decodedLine(turn, i);
        if (decoded.kind == LineKind::COMMENT || decoded.kind == LineKind::LABEL)
            continue;
        // The convention: nothing reads the status bits after a return or across a call.
        if (decoded.kind == LineKind::INSTRUCTION && turn.callingConvention &&
            isCallOrReturn(decoded.ins))
            return true;
        if (decoded.kind == LineKind::NOT_UNDERSTOOD || decoded.ins.transfers ||
            readsStatus(decoded.ins))
            return false;
        bits &= static_cast<StatusBits>(~statusBitsSet(decoded.ins));
    }
    return bits == 0;
}
