#include "rules/liveness.h"

#include "rules/decoded_lines.h"
#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"

bool isCallOrReturn(const Instruction& ins) {
    bool call = isMnemonic(ins, "BL") && ins.stackMove == 0; // BL 15 pushes instead
    bool ret = (isMnemonic(ins, "B") && ins.source.mode == OperandMode::INDIRECT &&
                ins.source.reg == RETURN_REGISTER) ||
               isMnemonic(ins, "RT");
    return call || ret;
}

// True when line i, `ins`, is MOVB x,8, x not register 8 nor through it or register 10, and the
// next line is SRL 8,8: the two write all of register 8 without reading it, as the shift moves
// the low byte that MOVB keeps out of it, and set L>, A> and EQ from the result.
bool replacesRegister8(const Turn& turn, int i, const Instruction& ins) {
    if (!isMnemonic(ins, "MOVB") || !isRegister(ins.destination, VALUE_REGISTER) ||
        !equals(turn.line(i + 1), SHIFT_BYTE))
        return false;
    const Operand& source = ins.source;
    return !isRegister(source, VALUE_REGISTER) && !isBasedOn(source, VALUE_REGISTER) &&
           !isBasedOn(source, BYTE_POINTER);
}

namespace {

constexpr int MOST_PATHS = 8;                   // paths a proof follows at once
constexpr int MOST_LINES = 2 * PROOF_LOOKAHEAD; // lines a proof reads over all its paths

// A place a proof goes on from, and what is still to be shown there (the status bits).
struct Path {
    int line;
    StatusBits bits;
};

// The paths a proof has still to follow, and the lines it may still read.
struct Paths {
    Path pending[MOST_PATHS];
    int count = 0;
    int budget = MOST_LINES;

    bool add(Path path) {
        if (count == MOST_PATHS)
            return false;
        pending[count++] = path;
        return true;
    }
};

// The status bits a jump reads to decide where it goes.
StatusBits statusReadBy(const Instruction& jump) {
    switch (jump.code) {
    case mnemonicCode("JMP"):
        return 0;
    case mnemonicCode("JLT"):
        return STATUS_AGT | STATUS_EQ;
    case mnemonicCode("JLE"):
    case mnemonicCode("JHE"):
    case mnemonicCode("JL"):
    case mnemonicCode("JH"):
        return STATUS_LGT | STATUS_EQ;
    case mnemonicCode("JEQ"):
    case mnemonicCode("JNE"):
        return STATUS_EQ;
    case mnemonicCode("JGT"):
        return STATUS_AGT;
    case mnemonicCode("JNC"):
    case mnemonicCode("JOC"):
        return STATUS_C;
    case mnemonicCode("JNO"):
        return STATUS_OV;
    case mnemonicCode("JOP"):
        return STATUS_OP;
    default:
        return ALL_STATUS_BITS;
    }
}

// True when `line` is `name` alone, maybe with blanks after it. The name's last character is
// compared first: the compiler's labels (C$12, C$13) differ there.
bool isNameAlone(const InputLine& line, std::string_view name) {
    if (line.length < name.size() || line.text[name.size() - 1] != name.back())
        return false;
    std::string_view text(line.text, line.length);
    return text.starts_with(name) &&
           text.find_first_not_of(' ', name.size()) == std::string_view::npos;
}

// The line of the turn after line `after` that is the label `name` alone, or -1: a jump's
// target the proof can follow. A target behind, or beyond the turn's lines, is not known.
int labelAhead(const Turn& turn, int after, std::string_view name) {
    if (name.empty())
        return -1;
    // Most lines are instructions or comments, whose first character no label has: that one
    // comparison settles them. It is made whatever the line's length, as the quick tests read
    // the first bytes of every line (rule_tables.h).
    char first = name[0];
    int line = turn.firstLineFrom(after + 1, [first, name](const InputLine& taken) {
        return taken.text[0] == first && isNameAlone(taken, name);
    });
    // An expression or the location counter names no label: checked once a line has the name,
    // which most jumps' names have nowhere in the turn.
    if (line == turn.count || name.find_first_of("+-*") != std::string_view::npos ||
        hasLocationCounter(name))
        return -1;
    return decodedLine(turn, line).kind == LineKind::LABEL ? line : -1;
}

// Where the jump at line `at` leaves the proof: false when it cannot follow it. A jump to a
// label ahead goes on there (and on the next line too, unless it is JMP); the status bits it
// reads must not be among those still to be shown dead.
bool followJump(const Turn& turn, int at, const Instruction& jump, Path& path, Paths& paths) {
    if ((statusReadBy(jump) & path.bits) != 0)
        return false;
    int target = labelAhead(turn, at, jump.source.text);
    if (target < 0)
        return false;
    if (isMnemonic(jump, "JMP")) {
        path.line = target;
        return true;
    }
    path.line = at + 1;
    return paths.add({target, path.bits});
}

bool isJump(const Instruction& ins) {
    return ins.row->format == Format::JUMP;
}

// Follows one path of the proof that `reg` is dead; false when it is not shown.
bool provePathDead(const Turn& turn, Path path, int reg, Proof proof, Paths& paths) {
    RegisterSet bit = registerBit(reg);
    for (int read = 0; read < PROOF_LOOKAHEAD; ++read) {
        if (--paths.budget < 0)
            return false;
        int i = path.line++;
        const DecodedLine& decoded = decodedLine(turn, i);
        LineKind kind = decoded.kind;
        const Instruction& ins = decoded.ins;
        if (kind == LineKind::COMMENT || kind == LineKind::LABEL)
            continue;
        if (kind == LineKind::NOT_UNDERSTOOD)
            return false;
        // The convention: nothing reads register 9 after a return or across a call.
        if (turn.callingConvention && reg == ADDRESS_REGISTER && proof == Proof::VALUE &&
            isCallOrReturn(ins) && (ins.reads & bit) == 0)
            return true;
        if (isJump(ins)) {
            if (!followJump(turn, i, ins, path, paths))
                return false;
            continue;
        }
        if (ins.transfers)
            return false;
        if (reg == VALUE_REGISTER && replacesRegister8(turn, i, ins)) {
            // MOVB x,8 / SRL 8,8: the byte written, then all of register 8 from it.
            return proof == Proof::VALUE || !readsStatus(ins);
        }
        if ((ins.reads & bit) != 0)
            return false;
        if (proof == Proof::VALUE_AND_STATUS && readsStatus(ins))
            return false;
        if ((ins.writes & bit) != 0)
            return proof == Proof::VALUE || setsCompareBits(ins);
    }
    return false;
}

// Follows one path of the proof that the status bits are dead; false when it is not shown.
bool provePathStatusDead(const Turn& turn, Path path, Paths& paths) {
    for (int read = 0; read < PROOF_LOOKAHEAD; ++read) {
        if (path.bits == 0)
            return true;
        if (--paths.budget < 0)
            return false;
        int i = path.line++;
        const DecodedLine& decoded = decodedLine(turn, i);
        if (decoded.kind == LineKind::COMMENT || decoded.kind == LineKind::LABEL)
            continue;
        if (decoded.kind == LineKind::NOT_UNDERSTOOD)
            return false;
        const Instruction& ins = decoded.ins;
        // The convention: nothing reads the status bits after a return or across a call.
        if (turn.callingConvention && isCallOrReturn(ins))
            return true;
        if (isJump(ins)) {
            if (!followJump(turn, i, ins, path, paths))
                return false;
            continue;
        }
        if (ins.transfers || readsStatus(ins))
            return false;
        path.bits &= static_cast<StatusBits>(~statusBitsSet(ins));
    }
    return path.bits == 0;
}

} // namespace

bool isDeadFrom(const Turn& turn, int from, int reg, Proof proof) {
    Paths paths;
    // The status the dropped line set must not be read by a jump before the register is set.
    StatusBits bits = proof == Proof::VALUE_AND_STATUS ? ALL_STATUS_BITS : 0;
    paths.add({from, bits});
    while (paths.count > 0) {
        Path path = paths.pending[--paths.count];
        if (!provePathDead(turn, path, reg, proof, paths))
            return false;
    }
    return true;
}

bool areStatusBitsDeadFrom(const Turn& turn, int from, StatusBits bits) {
    Paths paths;
    paths.add({from, bits});
    while (paths.count > 0) {
        Path path = paths.pending[--paths.count];
        if (!provePathStatusDead(turn, path, paths))
            return false;
    }
    return true;
}
