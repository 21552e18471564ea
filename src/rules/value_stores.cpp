// -O2: a store into a stack variable of any straight-line value, and an operand pushed before
// such a value and popped by the operation after it. The compiler pushes the slot's
// address (the prefix), computes the value in register 8 with any lines, pops the address into
// register 9 and stores through it. Where the instruction model shows that every value line does
// the same without the push and the pop, they are dropped: the address is built in register 9 at
// once, or, when register 9 is dead after the store and that is no larger, not at all, and the
// store names the slot itself. A last value line MOV src,8 whose register 8 is dead after the
// store becomes the store itself.
#include "io/line_window.h"
#include "rules/address_prefix.h"
#include "rules/decoded_lines.h"
#include "rules/line_edits.h"
#include "rules/liveness.h"
#include "rules/numbers.h"
#include "rules/patterns.h"
#include "rules/registers.h"
#include "rules/rules.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <new>

namespace {

constexpr int MAX_VALUE_LINES = O2_WINDOW_LINES; // the window's reach bounds them anyway
constexpr int MAX_POINTER_LINES = 6;             // lines that compute a pointer before its push
constexpr int32_t LARGEST_DISPLACEMENT = 32767;  // above it a displacement wraps below the pointer
constexpr std::string_view STORE_WORD_START = " MOV 8,";    // of a direct word store
constexpr std::string_view STORE_BYTE_START = " MOVB *10,"; // of a direct byte store
constexpr std::string_view SLOT_POINTER = "*9";
constexpr std::string_view STACK_TOP = "*14";
constexpr std::string_view STACK_BASE = "(14)";
constexpr std::string_view ADDRESS_BASE = "(9)";

// What becomes of one operand of a value line.
enum class Fate : unsigned char {
    KEEP,      // as written: no stack base, or a temporary pushed by the value lines
    LOCAL,     // @d(14) above the dropped push: 2 lower, as the stack pointer stays 2 higher
    SLOT_READ, // *8 or @d(8) while register 8 still held the slot's address
};

struct OperandPlan {
    Fate fate = Fate::KEEP;
    int32_t displacement = 0; // LOCAL: the d of @d(14); SLOT_READ: the d of @d(8), 0 for *8
    int depth = 0;            // bytes the value lines had pushed when the operand is reached
};

struct ValueLine {
    std::string_view text;             // the line as it stands in the turn
    const DecodedLine* line = nullptr; // its instruction, whose views point into line->text
    OperandPlan source;
    OperandPlan destination;
};

// How the value lines have left the machine so far.
struct Progress {
    int depth = 0;             // bytes pushed by the value lines and not yet popped
    bool valueWritten = false; // register 8 holds a value, no longer the slot's address
    bool awaitingPush = false; // a DECT 14 wants its MOV src,*14
    bool called = false;       // a value line has called a routine
};

// Where the stored value goes in the output.
enum class Form : unsigned char {
    ADDRESS_IN_9, // MOV 14,9 [/ INCT 9 | / AI 9,n] ... MOV 8,*9
    DIRECT,       // ... MOV 8,@n(14)
};

// A set of value lines: bit i for line i.
using LineSet = uint64_t;
static_assert(MAX_VALUE_LINES <= 64, "a LineSet holds every value line");

// The store under test: its prefix, its value lines and what the tests found.
struct StorePlan {
    // The value lines are set as they are planned, lines[0, count): a plan is begun on most turns
    // and most decline after a line or two, so the room for the rest is left as it is.
    StorePlan() {}
    AddressPrefix prefix;
    union {
        ValueLine lines[MAX_VALUE_LINES];
    };
    int count = 0;
    int lastInstruction = -1;      // the value line that sets register 8 last
    int valueBytes = 0;            // bytes of code of the value lines as they stand
    LineSet rebased = 0;           // value lines with an operand the output writes anew
    LineSet overlong = 0;          // the others longer than a line the reader takes whole
    std::string_view store;        // MOV 8,*9 or MOVB *10,*9
    std::optional<int32_t> offset; // the slot's offset from the stack pointer, when plain
    bool merge = false;            // the last value line and the store become one move
    int inputBytes = 0;
    int prefixFor9 = 0;             // bytes of the lines that build the address in register 9
    int pointerLines = 0;           // lines that compute a pushed pointer, in register 8
    const Turn* turn = nullptr;     // the turn planned
    bool callingConvention = false; // the compiler's calling convention is assumed
    bool callsRoutine = false;      // a value line calls a routine, which may change
                                    // register 9: only the direct store follows it
    bool endsInOperation = false;   // the value lines end at OP *14+,8, not at the store

    const Instruction& ins(int i) const { return lines[i].line->ins; }
    bool isComment(int i) const { return lines[i].line->kind == LineKind::COMMENT; }
    // The lines of the pattern: with the pop and the store, or with the operation.
    int consumed() const { return prefix.lines + count + (endsInOperation ? 1 : 2); }
};

// An operand based on register 14 at push depth `depth`: a temporary the value lines pushed is
// kept, a word above the dropped push is re-based, the dropped push itself declines. A pop
// (*14+) takes a word access to a pushed temporary and lowers the depth.
bool planStackOperand(const Operand& operand, const Instruction& ins, Progress& progress,
                      OperandPlan& planned) {
    switch (operand.mode) {
    case OperandMode::INDIRECT:
        return progress.depth > 0;
    case OperandMode::AUTO_INCREMENT:
        if (progress.depth == 0 || ins.byteAccess)
            return false;
        progress.depth -= WORD;
        return true;
    case OperandMode::INDEXED: {
        std::optional<int32_t> d = readPlainDisplacement(operand.displacement);
        if (!d || *d < 0 || *d > LARGEST_DISPLACEMENT)
            return false;
        if (*d < progress.depth)
            return true;
        if (*d < progress.depth + WORD)
            return false;
        planned.fate = Fate::LOCAL;
        planned.displacement = *d;
        return true;
    }
    default:
        return true;
    }
}

// An operand based on register 8 while it still holds the slot's address: read through
// register 9 or the slot itself. Only a read at or above the stack pointer before the push reads
// the same word in the output: below it lie the dropped push and the temporaries, which the
// output puts elsewhere.
bool planSlotRead(const StorePlan& plan, const Operand& operand, OperandPlan& planned) {
    if (operand.mode == OperandMode::AUTO_INCREMENT || !plan.offset)
        return false;
    planned.fate = Fate::SLOT_READ;
    if (operand.mode == OperandMode::INDEXED) {
        std::optional<int32_t> d = readSignedDisplacement(operand.displacement);
        if (!d)
            return false;
        planned.displacement = *d;
    }
    int64_t reached = int64_t{*plan.offset} + planned.displacement;
    return reached >= 0 && reached <= LARGEST_DISPLACEMENT;
}

// Plans one operand of a value line; false when the line must decline. Most operands are based
// on neither register, which this tells inline.
inline bool planOperand(const StorePlan& plan, const Operand& operand, const Instruction& ins,
                        Progress& progress, OperandPlan& planned) {
    planned.depth = progress.depth; // a pop in the source lowers it for the destination
    if (isBasedOn(operand, STACK_POINTER))
        return planStackOperand(operand, ins, progress, planned);
    if (isBasedOn(operand, VALUE_REGISTER) && !progress.valueWritten)
        return planSlotRead(plan, operand, planned);
    return true;
}

// The stack-pointer instructions a value line may be: DECT 14 (then MOV src,*14, the inline
// push of a temporary) and INCT 14 or AI 14,n dropping what the value lines pushed. Returns
// false when the line is one of them and must decline; `handled` says whether it was one.
bool planStackPointerMove(const Instruction& ins, Progress& progress, bool& handled) {
    handled = isRegister(ins.source, STACK_POINTER) &&
              (isMnemonic(ins, "DECT") || isMnemonic(ins, "INCT") || isMnemonic(ins, "AI"));
    if (!handled)
        return true;
    if (ins.stackMove < 0) { // DECT 14: a word the next line must fill before anything reads it
        progress.depth += WORD;
        progress.awaitingPush = true;
        return isMnemonic(ins, "DECT");
    }
    if (ins.stackMove <= 0 || ins.stackMove % WORD != 0 || ins.stackMove > progress.depth)
        return false;
    progress.depth -= ins.stackMove;
    return true;
}

// A value line that may transfer control: with the compiler's calling convention, a call of a
// routine at a symbolic address. The routine reads its arguments from the stack, where they keep
// their places relative to register 14, and nothing above them, reads register 9 never and
// register 8 only where the lines before it set it (as they do alike in input and output: the
// compiler's arithmetic routines take an operand there), and returns its value in register 8; it
// may change register 9, so only the direct store follows it. Anything else declines.
bool planCall(StorePlan& plan, const Instruction& ins, Progress& progress) {
    if (!plan.callingConvention || !isMnemonic(ins, "BL") || ins.stackMove != 0 ||
        ins.source.mode != OperandMode::SYMBOLIC || progress.awaitingPush)
        return false;
    plan.callsRoutine = true;
    progress.called = true;
    progress.valueWritten = true; // the routine's value, in register 8
    return true;
}

// Tests one value line and plans its operands; false when the store must decline. With
// `wholeByte`, the line is MOVB x,8 followed by SRL 8,8, which shifts out the low byte it keeps:
// the two write all of register 8 without reading it.
bool planValueLine(StorePlan& plan, ValueLine& line, Progress& progress, bool wholeByte) {
    const Instruction& ins = line.line->ins;
    if (ins.transfers)
        return planCall(plan, ins, progress);
    if (readsStatus(ins) || ((ins.reads | ins.writes) & registerBit(ADDRESS_REGISTER)) != 0)
        return false;
    if (progress.called && (ins.reads & registerBit(RETURN_REGISTER)) != 0)
        return false; // the call's return address: the call stands elsewhere in the output
    if (plan.prefix.pushByCall && (ins.reads & registerBit(RETURN_REGISTER)) != 0)
        return false;
    if (progress.awaitingPush) {
        if (!isMnemonic(ins, "MOV") || ins.destination.mode != OperandMode::INDIRECT ||
            ins.destination.reg != STACK_POINTER || ins.source.reg == STACK_POINTER)
            return false;
        progress.awaitingPush = false;
    }
    bool handled = false;
    if (!planStackPointerMove(ins, progress, handled))
        return false;
    if (handled)
        return true;
    bool push = ins.stackMove < 0; // BL 15
    bool pops = ins.source.mode == OperandMode::AUTO_INCREMENT && ins.source.reg == STACK_POINTER;
    pops |=
        ins.destination.mode == OperandMode::AUTO_INCREMENT && ins.destination.reg == STACK_POINTER;
    if (!push &&
        (isRegister(ins.source, STACK_POINTER) || isRegister(ins.destination, STACK_POINTER) ||
         ((ins.writes & registerBit(STACK_POINTER)) != 0 && !pops)))
        return false; // register 14 as a value: 2 higher than the lines assumed
    RegisterSet reads8 = ins.valueReads & registerBit(VALUE_REGISTER);
    if (wholeByte && isRegister(ins.destination, VALUE_REGISTER) &&
        !isRegister(ins.source, VALUE_REGISTER))
        reads8 = 0;
    if (!progress.valueWritten && reads8 != 0)
        return false; // register 8 read while it holds the slot's address, not in the output
    if (!planOperand(plan, ins.source, ins, progress, line.source) ||
        !planOperand(plan, ins.destination, ins, progress, line.destination))
        return false;
    if (push)
        progress.depth += WORD;
    if ((ins.writes & registerBit(VALUE_REGISTER)) != 0)
        progress.valueWritten = true;
    return true;
}

// The operations that take a pushed word back as their source: OP *14+,8.
constexpr std::string_view POPPED_OPERATIONS[] = {" A *14+,8", " S *14+,8", " SOC *14+,8",
                                                  " SZC *14+,8", " C *14+,8"};

bool isPoppedOperation(std::string_view text) {
    for (std::string_view operation : POPPED_OPERATIONS) {
        if (equals(text, operation))
            return true;
    }
    return false;
}

// Reads and tests the value lines up to the pop of the address and the store after it, or up to
// the operation that pops the pushed word.
bool planValueLines(const Turn& turn, StorePlan& plan) {
    Progress progress;
    for (int at = plan.prefix.lines;; ++at) {
        std::string_view text = turn.line(at);
        if (progress.depth == 0 && !progress.awaitingPush &&
            (plan.endsInOperation ? isPoppedOperation(text) : equals(text, POP_9))) {
            plan.store = plan.endsInOperation ? text : turn.line(at + 1);
            plan.inputBytes += plan.valueBytes;
            return progress.valueWritten && (plan.endsInOperation || isStoreThrough9(plan.store));
        }
        if (plan.count == MAX_VALUE_LINES || at >= turn.count) // the end of the lines a turn sees
            return false;
        const DecodedLine& decoded = decodedLine(turn, at);
        ValueLine& line = *::new (&plan.lines[plan.count++]) ValueLine{text, &decoded, {}, {}};
        if (decoded.kind == LineKind::COMMENT)
            continue;
        bool wholeByte = isMnemonic(decoded.ins, "MOVB") && equals(turn.line(at + 1), SHIFT_BYTE);
        if (decoded.kind != LineKind::INSTRUCTION ||
            !planValueLine(plan, line, progress, wholeByte))
            return false;
        plan.valueBytes += decoded.ins.size;
        if (line.source.fate != Fate::KEEP || line.destination.fate != Fate::KEEP)
            plan.rebased |= LineSet{1} << (plan.count - 1);
        else if (text.size() > MAX_LINE_CHARS)
            plan.overlong |= LineSet{1} << (plan.count - 1);
        if ((decoded.ins.writes & registerBit(VALUE_REGISTER)) != 0)
            plan.lastInstruction = plan.count - 1;
    }
}

// The slot's offset from the stack pointer when it is a plain number (readPlainOffset), as the
// prefix writes it: 0 and 2 without an AI line.
std::optional<int32_t> slotOffset(const AddressPrefix& prefix) {
    if (prefix.kind != 3)
        return prefix.kind == 1 ? 0 : 2;
    return readPlainOffset(prefixOffsetText(prefix));
}

// Reads the prefix and plans the value lines; false when the store must decline.
bool planStore(const Turn& turn, StorePlan& plan) {
    const AddressPrefix* prefix = readAddressPrefix(turn, PrefixPush::CALL_OR_INLINE);
    if (prefix == nullptr)
        return false;
    plan.prefix = *prefix;
    plan.callingConvention = turn.callingConvention;
    plan.offset = slotOffset(plan.prefix);
    plan.inputBytes = prefixBytes(plan.prefix) + 2 * WORD; // with the pop and the store
    plan.prefixFor9 = prefixFor9Bytes(plan.prefix);
    return planValueLines(turn, plan);
}

// True when the value lines from line `first` on begin with a call that declines the plan
// without the compiler's calling convention (planCall), told by its text alone: a pushed word is
// most often a routine's argument, and the call follows it.
bool beginsWithCall(const Turn& turn, int first) {
    return !turn.callingConvention && beginsWith(turn.line(first), " BL @");
}

// True when the line may compute a pointer in register 8 before its push: an instruction that
// transfers no control, reads no status, uses neither register 9 nor register 10 (which points
// into registers 8 and 9), nor the stack pointer as a value, writes register 8 only as a whole
// word named in an operand, and uses no register beyond its operands.
bool isPointerLine(const DecodedLine& line) {
    const Instruction& ins = line.ins;
    constexpr RegisterSet R8 = registerBit(VALUE_REGISTER);
    constexpr RegisterSet UNUSED = registerBit(ADDRESS_REGISTER) | registerBit(BYTE_POINTER);
    bool names8 =
        isRegister(ins.source, VALUE_REGISTER) || isRegister(ins.destination, VALUE_REGISTER);
    return line.kind == LineKind::INSTRUCTION && !ins.transfers && !readsStatus(ins) &&
           ((ins.reads | ins.writes) & UNUSED) == 0 &&
           (ins.valueReads & registerBit(STACK_POINTER)) == 0 &&
           (ins.writes & registerBit(STACK_POINTER)) == 0 &&
           ((ins.writes & R8) == 0 || (names8 && !ins.byteAccess)) &&
           ins.row->implicit == Implicit::NONE;
}

// The line that begins the push of a pointer computed in register 8, BL 15 or DECT 14, found by
// its text, or 0 when there is none among the MAX_POINTER_LINES first: most loads of register 8
// push nothing. The search ends at a line that cannot compute a pointer by its text: no
// instruction (a comment, a label, the end of the lines), or one whose mnemonic begins with J or
// B (the jumps, B, BL and BLWP), which may transfer control.
int pointerPush(const Turn& turn) {
    int last = std::min(turn.count, MAX_POINTER_LINES);
    for (int push = 1; push < last; ++push) {
        const InputLine& line = turn.at(push);
        std::string_view text(line.text, line.length);
        if (text.size() < 2 || text[0] != ' ' || text[1] == 'J')
            return 0;
        if (text[1] == 'B')
            return equals(text, BL_15) ? push : 0;
        if (equals(text, DECT_14))
            return push;
    }
    return 0;
}

// Reads the lines that compute a pointer in register 8 and push it at line `push`, and plans the
// value lines; false when the store must decline. The first line, `load`, writes register 8
// without reading it (MOV p,8, LI 8,T; shapePointerLoad), the others may work on it (A 8,8,
// AI 8,T) or on other things (INC @P of *p++ = ...); none uses register 9, register 10 (which
// points into registers 8 and 9) or the stack pointer as a value, none reads the status or
// transfers, and register 8 is written only as a whole word named in an operand. The output
// computes the pointer in register 9 instead. The pointer is no stack slot: its offset is not
// known, so no value line may read through it.
bool planPointerStore(const Turn& turn, const DecodedLine& load, int push, StorePlan& plan) {
    int at = 1;
    int bytes = load.ins.size;
    for (; at < push; ++at) {
        const DecodedLine& line = decodedLine(turn, at);
        if (!isPointerLine(line))
            return false;
        bytes += line.ins.size;
    }
    AddressPrefix pushed;
    if (equals(turn.line(at), BL_15)) {
        pushed.lines = at + 1;
    } else if (equals(turn.line(at), DECT_14) && equals(turn.line(at + 1), PUSH_8)) {
        pushed.lines = at + 2;
        pushed.pushByCall = false;
    } else {
        return false;
    }
    plan.turn = &turn;
    plan.prefix = pushed;
    plan.pointerLines = at;
    plan.callingConvention = turn.callingConvention;
    plan.offset = std::nullopt;
    plan.prefixFor9 = bytes;
    plan.inputBytes = bytes + (pushed.pushByCall ? WORD : 2 * WORD) + 2 * WORD;
    return planValueLines(turn, plan);
}

// Appends `operand` as it reads with register 9 in place of register 8.
void appendIn9(LineBuffer& out, const Operand& operand) {
    std::string_view text = operand.text;
    if (isRegister(operand, VALUE_REGISTER)) {
        out.append("9");
    } else if (isBasedOn(operand, VALUE_REGISTER) && operand.mode == OperandMode::INDEXED) {
        out.append("@").append(operand.displacement).append("(9)");
    } else if (isBasedOn(operand, VALUE_REGISTER)) {
        out.append("*9").append(operand.mode == OperandMode::AUTO_INCREMENT ? "+" : "");
    } else {
        out.append(text);
    }
}

// Adds `line` with register 9 in place of register 8 in its operands.
void addIn9(const DecodedLine& line, Replacement& out) {
    const Instruction& ins = line.ins;
    if (ins.source.mode == OperandMode::NONE) {
        out.add(line.text);
        return;
    }
    std::string_view text = line.text;
    std::size_t sourceAt = static_cast<std::size_t>(ins.source.text.data() - text.data());
    std::size_t rest = sourceAt + ins.source.text.size();
    LineBuffer operand;
    appendIn9(operand, ins.source);
    out.append(text.substr(0, sourceAt)).append(operand.view());
    if (ins.destination.mode != OperandMode::NONE) {
        std::size_t destinationAt =
            static_cast<std::size_t>(ins.destination.text.data() - text.data());
        LineBuffer second;
        appendIn9(second, ins.destination);
        out.append(text.substr(rest, destinationAt - rest)).append(second.view());
        rest = destinationAt + ins.destination.text.size();
    }
    out.append(text.substr(rest));
    out.endLine();
}

// The last value line is MOV src,8 with src in memory: it can store the value itself.
bool endsWithMemoryLoad(const StorePlan& plan) {
    if (plan.lastInstruction < 0 || !equals(plan.store, STORE_WORD))
        return false;
    for (int i = plan.lastInstruction + 1; i < plan.count; ++i) {
        if (!plan.isComment(i))
            return false;
    }
    const Instruction& last = plan.ins(plan.lastInstruction);
    return isMnemonic(last, "MOV") && isMemoryOperand(last.source) &&
           isRegister(last.destination, VALUE_REGISTER);
}

// Appends "*14" for displacement 0, else "@n(14)".
template <typename Out>
void appendStackOperand(Out& out, int32_t n) {
    if (n == 0)
        out.append(STACK_TOP);
    else
        out.append("@").appendDecimal(n).append(STACK_BASE);
}

// Appends the operand as the output writes it; false when the form cannot write it.
template <typename Out>
bool appendOperand(const StorePlan& plan, Out& out, const Operand& operand,
                   const OperandPlan& planned, Form form) {
    int depth = planned.depth;
    switch (planned.fate) {
    case Fate::KEEP:
        out.append(operand.text);
        return true;
    case Fate::LOCAL: {
        int32_t m = planned.displacement - WORD;
        if (form == Form::ADDRESS_IN_9 && plan.offset && m == *plan.offset + depth)
            out.append(SLOT_POINTER);
        else
            appendStackOperand(out, m);
        return true;
    }
    case Fate::SLOT_READ:
        if (form == Form::ADDRESS_IN_9) {
            if (operand.mode == OperandMode::INDIRECT)
                out.append(SLOT_POINTER);
            else
                out.append("@").append(operand.displacement).append(ADDRESS_BASE);
            return true;
        }
        appendStackOperand(out, *plan.offset + depth + planned.displacement);
        return true;
    }
    return false;
}

// The length of what appendOperand and appendStoreTarget write, counted instead of built, and
// whether it is an @ form.
struct WrittenLength {
    std::size_t length = 0;
    bool symbolic = false; // begins with "@"

    WrittenLength& append(std::string_view text) {
        symbolic |= length == 0 && text.starts_with('@');
        length += text.size();
        return *this;
    }
    WrittenLength& appendDecimal(int32_t value) {
        auto magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
            magnitude = 0u - magnitude;
            ++length; // the "-"
        }
        for (++length; magnitude >= 10; magnitude /= 10)
            ++length;
        return *this;
    }
    // As a LineBuffer of the same text would report.
    bool fits() const { return length <= BUILT_LINE_ROOM; }
};

// Bytes an operand adds to its instruction when written in an @ form (`symbolic`) or not: a
// general operand in the @ forms adds a word, an immediate keeps what it adds.
int operandBytes(const Operand& operand, bool symbolic) {
    if (operand.mode == OperandMode::TEXT)
        return operandWords(operand);
    return symbolic ? WORD : 0;
}

// Adds to `bytes` and `length` what writing `operand` as `written` changes.
void account(const Operand& operand, const WrittenLength& written, int& bytes,
             std::ptrdiff_t& length) {
    bytes += operandBytes(operand, written.symbolic) -
             operandBytes(operand, operand.text.starts_with('@'));
    length += static_cast<std::ptrdiff_t>(written.length) -
              static_cast<std::ptrdiff_t>(operand.text.size());
}

// Adds to `bytes` and `length` what the planned operand changes in `form`; false when the form
// cannot write it.
bool accountPlanned(const StorePlan& plan, const Operand& operand, const OperandPlan& planned,
                    Form form, int& bytes, std::ptrdiff_t& length) {
    if (planned.fate == Fate::KEEP)
        return true;
    WrittenLength written;
    if (!appendOperand(plan, written, operand, planned, form) || !written.fits())
        return false;
    account(operand, written, bytes, length);
    return true;
}

// The bytes of code of value line `i` in `form`, its destination replaced by `storeTarget` when
// that is given; -1 when the form cannot write it or the line would be longer than a line the
// reader takes whole. Measured without building the line.
int measureValueLine(const StorePlan& plan, int i, Form form, const WrittenLength* storeTarget) {
    if (plan.isComment(i))
        return 0;
    const ValueLine& line = plan.lines[i];
    const Instruction& ins = line.line->ins;
    int bytes = ins.size;
    auto length = static_cast<std::ptrdiff_t>(line.line->text.size());
    if (!accountPlanned(plan, ins.source, line.source, form, bytes, length))
        return -1;
    if (storeTarget != nullptr)
        account(ins.destination, *storeTarget, bytes, length);
    else if (!accountPlanned(plan, ins.destination, line.destination, form, bytes, length))
        return -1;
    return length <= MAX_LINE_CHARS ? bytes : -1;
}

// Adds value line `i` in `form` to `out`, its destination replaced by `storeTarget` when that
// is not empty. The form must be able to write it (measureValueLine). The text around the
// operands written anew is appended in one piece each.
void addValueLine(const StorePlan& plan, int i, Form form, std::string_view storeTarget,
                  Replacement& out) {
    const ValueLine& line = plan.lines[i];
    bool sourceKept = line.source.fate == Fate::KEEP;
    bool destinationKept = line.destination.fate == Fate::KEEP && storeTarget.empty();
    if (plan.isComment(i) || (sourceKept && destinationKept)) {
        out.add(line.text);
        return;
    }
    const Instruction& ins = line.line->ins;
    std::string_view text = line.line->text;
    const char* written = text.data(); // the text before it is in `out`
    if (!sourceKept) {
        out.append({written, ins.source.text.data()});
        appendOperand(plan, out, ins.source, line.source, form);
        written = ins.source.text.data() + ins.source.text.size();
    }
    if (!destinationKept && ins.destination.mode != OperandMode::NONE) {
        out.append({written, ins.destination.text.data()});
        if (!storeTarget.empty())
            out.append(storeTarget);
        else
            appendOperand(plan, out, ins.destination, line.destination, form);
        written = ins.destination.text.data() + ins.destination.text.size();
    }
    out.append({written, text.data() + text.size()});
    out.endLine();
}

// The store's destination in `form`: *9, or the slot as an operand of register 14.
template <typename Out>
void appendStoreTarget(const StorePlan& plan, Out& out, Form form) {
    if (form == Form::ADDRESS_IN_9)
        out.append(SLOT_POINTER);
    else if (plan.offset && *plan.offset == 0)
        out.append(STACK_TOP);
    else
        out.append("@").append(prefixOffsetText(plan.prefix)).append(STACK_BASE);
}

// The bytes of code of the store's output lines in `form`, or -1 when the form cannot write
// every line. Only the lines the output changes are measured one by one.
int measureStore(const StorePlan& plan, Form form) {
    WrittenLength target;
    appendStoreTarget(plan, target, form);
    LineSet merged = plan.merge ? LineSet{1} << plan.lastInstruction : 0;
    if (!target.fits() || (plan.overlong & ~merged) != 0)
        return -1;
    int bytes = (form == Form::ADDRESS_IN_9 ? plan.prefixFor9 : 0) + plan.valueBytes;
    for (LineSet measured = plan.rebased | merged; measured != 0; measured &= measured - 1) {
        int i = std::countr_zero(measured);
        int lineBytes = measureValueLine(plan, i, form, (merged >> i & 1) != 0 ? &target : nullptr);
        if (lineBytes < 0)
            return -1;
        bytes += lineBytes - plan.ins(i).size;
    }
    if (plan.merge)
        return bytes;
    std::size_t storeLength = form == Form::ADDRESS_IN_9 ? plan.store.size()
                              : equals(plan.store, STORE_WORD)
                                  ? STORE_WORD_START.size() + target.length
                                  : STORE_BYTE_START.size() + target.length;
    if (storeLength > MAX_LINE_CHARS)
        return -1;
    return bytes + WORD + (target.symbolic ? WORD : 0);
}

// Adds the store's output lines in `form`, which measureStore found it can write.
void addStore(const StorePlan& plan, Form form, Replacement& out) {
    if (form == Form::ADDRESS_IN_9 && plan.pointerLines > 0) {
        for (int i = 0; i < plan.pointerLines; ++i)
            addIn9(decodedLine(*plan.turn, i), out);
    } else if (form == Form::ADDRESS_IN_9)
        writePrefixFor9(plan.prefix, out);
    for (int i = 0; i < plan.count; ++i) {
        if (plan.merge && i == plan.lastInstruction) {
            LineBuffer target;
            appendStoreTarget(plan, target, form);
            addValueLine(plan, i, form, target.view(), out);
        } else {
            addValueLine(plan, i, form, "", out);
        }
    }
    if (plan.merge)
        return;
    if (form == Form::ADDRESS_IN_9) {
        out.add(plan.store);
        return;
    }
    out.append(equals(plan.store, STORE_WORD) ? STORE_WORD_START : STORE_BYTE_START);
    appendStoreTarget(plan, out, form);
    out.endLine();
}

// The bytes of the store with its address built in register 9, or -1 when it cannot be written
// so. Decides first whether the last value line takes the store along: where register 8 is dead
// after the store and the merged line is short enough.
int measureIn9(const Turn& turn, StorePlan& plan) {
    plan.merge =
        endsWithMemoryLoad(plan) && isDeadFrom(turn, plan.consumed(), VALUE_REGISTER, Proof::VALUE);
    int bytes = measureStore(plan, Form::ADDRESS_IN_9);
    if (bytes < 0 && plan.merge) {
        plan.merge = false;
        bytes = measureStore(plan, Form::ADDRESS_IN_9);
    }
    return bytes;
}

// Writes a planned store with its address built in register 9, which keeps every value line and
// so needs no proof of register 9; a value that calls a routine is only written directly.
Rewrite storeIn9(const Turn& turn, StorePlan& plan, Replacement& out) {
    int in9 = plan.callsRoutine ? -1 : measureIn9(turn, plan);
    if (in9 < 0)
        return DECLINED;
    addStore(plan, Form::ADDRESS_IN_9, out);
    return {plan.consumed(), plan.inputBytes - in9};
}

} // namespace

bool shapePointerLoad(const DecodedLine& line) {
    // Register 8 written without being read, and not from the stack pointer's value.
    constexpr RegisterSet R8 = registerBit(VALUE_REGISTER);
    return isPointerLine(line) && (line.ins.writes & R8) != 0 && (line.ins.reads & R8) == 0 &&
           !isRegister(line.ins.source, STACK_POINTER);
}

bool shapePushOrPointerLine(const DecodedLine& line) {
    // The push (BL 15 or DECT 14, which move the stack pointer down), or another pointer line.
    return (line.kind == LineKind::INSTRUCTION && line.ins.stackMove < 0) || isPointerLine(line);
}

namespace {

// Plans the store and writes it directly where that is no larger than building the address, or
// a value calls a routine. Apart from ruleStoreDirect's tests, whose turns mostly decline before
// a plan is begun.
[[gnu::noinline]] Rewrite storeDirect(const Turn& turn, [[maybe_unused]] int pop,
                                      Replacement& out) {
    StorePlan plan;
    if (!planStore(turn, plan))
        return DECLINED;
    assert(plan.consumed() == pop + 2);
    int in9 = measureIn9(turn, plan);
    int direct = measureStore(plan, Form::DIRECT);
    if (direct < 0 || (!plan.callsRoutine && in9 >= 0 && in9 < direct))
        return DECLINED;
    addStore(plan, Form::DIRECT, out);
    return {plan.consumed(), plan.inputBytes - direct};
}

} // namespace

// prefix (MOV 14,8 [/ INCT 8 | / AI 8,n] / BL 15 or DECT 14 / MOV 8,*14) / value lines /
// MOV *14+,9 / MOV 8,*9 or MOVB *10,*9  ->  value lines re-based / MOV 8,@n(14) (or MOVB *10,...),
// where register 9 is dead after the store and that is no larger than building the address.
// Examines the pattern and up to PROOF_LOOKAHEAD lines after it; consumes the pattern.
Rewrite ruleStoreDirect(const Turn& turn, Replacement& out) {
    // Register 9 is proved dead before the store is planned, where the plan would end: most
    // stores are followed by a line that reads it, and the proof fails at once. A value line that
    // pops into register 9 declines the plan (planValueLine), so a plan ends at the first such pop.
    // The slot's offset must be plain, as the offsets of the prefixes without an AI line are.
    const AddressPrefix* prefix = readAddressPrefix(turn, PrefixPush::CALL_OR_INLINE);
    if (prefix == nullptr || (prefix->kind == 3 && !isPlainExpression(prefixOffsetText(*prefix))) ||
        beginsWithCall(turn, prefix->lines))
        return DECLINED;
    int pop = turn.firstLineFrom(prefix->lines, [](const InputLine& line) {
        return equals({line.text, line.length}, POP_9);
    });
    if (pop == turn.count || !isDeadFrom(turn, pop + 2, ADDRESS_REGISTER, Proof::VALUE))
        return DECLINED;
    return storeDirect(turn, pop, out);
}

// prefix / value lines / MOV *14+,9 / MOV 8,*9 or MOVB *10,*9  ->  prefix for 9 / value lines
// re-based / store. Examines the pattern and up to PROOF_LOOKAHEAD lines after it; consumes the
// pattern.
Rewrite ruleStoreComputedValue(const Turn& turn, Replacement& out) {
    const AddressPrefix* prefix = readAddressPrefix(turn, PrefixPush::CALL_OR_INLINE);
    if (prefix == nullptr || beginsWithCall(turn, prefix->lines))
        return DECLINED;
    StorePlan plan;
    return planStore(turn, plan) ? storeIn9(turn, plan, out) : DECLINED;
}

namespace {

// Plans and writes the store through the pointer computed in lines [0, push), whose first line
// must load it (shapePointerLoad). Apart from ruleStoreThroughPointer's search of the push, which
// most turns fail.
[[gnu::noinline]] Rewrite storeThroughPointer(const Turn& turn, int push, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    if (!shapePointerLoad(load))
        return DECLINED;
    StorePlan plan;
    return planPointerStore(turn, load, push, plan) ? storeIn9(turn, plan, out) : DECLINED;
}

} // namespace

// MOV p,8 / BL 15 (or DECT 14 / MOV 8,*14) / value lines / MOV *14+,9 / MOV 8,*9 or MOVB *10,*9
//   ->  MOV p,9 / value lines re-based / store. Examines the pattern and up to PROOF_LOOKAHEAD
// lines after it; consumes the pattern.
Rewrite ruleStoreThroughPointer(const Turn& turn, Replacement& out) {
    std::string_view first = turn.line(0);
    if (!beginsWith(first, " MOV ") && !beginsWith(first, LI_8_COMMA))
        return DECLINED;
    int push = pointerPush(turn);
    if (push == 0 || beginsWithCall(turn, equals(turn.line(push), BL_15) ? push + 1 : push + 2))
        return DECLINED;
    return storeThroughPointer(turn, push, out);
}

bool shapePushedOperand(const DecodedLine& line) {
    if (line.kind != LineKind::INSTRUCTION)
        return false;
    const Instruction& ins = line.ins;
    bool constant = isMnemonic(ins, "LI") && isRegister(ins.source, VALUE_REGISTER);
    if (!constant && (!isMnemonic(ins, "MOV") || !isRegister(ins.destination, VALUE_REGISTER)))
        return false;
    const Operand& operand = constant ? ins.destination : ins.source;
    // Register 8 gets the value, 10 points into it, 11 is what BL 15 sets; the value lines leave
    // register 9 alone (planValueLine), so an operand may read through it.
    constexpr RegisterSet CHANGED =
        registerBit(VALUE_REGISTER) | registerBit(BYTE_POINTER) | registerBit(RETURN_REGISTER);
    return (ins.reads & CHANGED) == 0 && !isRegister(operand, STACK_POINTER) &&
           operand.mode != OperandMode::AUTO_INCREMENT &&
           (!constant || isPlainExpression(operand.text));
}

namespace {

// The operation OP *14+,8 done on `operand` instead of the popped word: OP operand,8 for a
// load MOV operand,8, and for a constant LI 8,k the immediate form where one gives the same
// result and status (A as AI, SOC as ORI; S and C have none: AI 8,-k sets another carry, and
// CI compares the other way round). False when there is none or the line does not fit.
bool appendOperation(std::string_view operation, const Operand& operand, bool constant,
                     LineBuffer& out) {
    std::string_view mnemonic = operation.substr(1, operation.find(' ', 1) - 1);
    if (!constant) {
        out.append(" ").append(mnemonic).append(" ").append(operand.text).append(",8");
    } else if (mnemonic == "A") {
        out.append(AI_8_COMMA).append(operand.text);
    } else if (mnemonic == "SOC") {
        out.append(" ORI 8,").append(operand.text);
    } else {
        return false;
    }
    return out.fits() && out.view().size() <= MAX_LINE_CHARS;
}

// True when no value line changes what `operand` reads, which the output reads after them: they
// write none of the registers it reads, and where it is in memory, no memory but their own
// temporaries below the stack pointer. Register 14 ends where it began, as the lines are
// balanced.
bool keepsOperand(const StorePlan& plan, const Instruction& load) {
    RegisterSet used = load.reads & ~registerBit(STACK_POINTER);
    bool inMemory = isMemoryOperand(load.source);
    for (int i = 0; i < plan.count; ++i) {
        if (plan.isComment(i))
            continue;
        const Instruction& ins = plan.ins(i);
        if ((ins.writes & used) != 0)
            return false;
        bool temporary = ins.stackMove < 0 || (isBasedOn(ins.destination, STACK_POINTER) &&
                                               plan.lines[i].destination.fate == Fate::KEEP);
        if (inMemory && ins.writesMemory && !temporary)
            return false;
    }
    return true;
}

} // namespace

// MOV x,8 (or LI 8,k) / BL 15 (or DECT 14 / MOV 8,*14) / value lines / OP *14+,8  ->  value lines
// re-based / OP x,8 (or AI 8,k, ORI 8,k), OP one of A, S, SOC, SZC, C: the word pushed is read
// where it is popped, and still holds the same value there. The same result and the same status.
// Examines the pattern, consumes it.
Rewrite rulePushedOperand(const Turn& turn, Replacement& out) {
    const DecodedLine& load = decodedLine(turn, 0);
    if (!shapePushedOperand(load))
        return DECLINED;
    AddressPrefix pushed;
    if (equals(turn.line(1), BL_15)) {
        pushed.lines = 2;
    } else if (equals(turn.line(1), DECT_14) && equals(turn.line(2), PUSH_8)) {
        pushed.lines = 3;
        pushed.pushByCall = false;
    } else {
        return DECLINED;
    }
    if (beginsWithCall(turn, pushed.lines))
        return DECLINED;
    const Instruction& ins = load.ins;
    bool constant = isMnemonic(ins, "LI"); // LI 8,k, or else MOV x,8
    const Operand& operand = constant ? ins.destination : ins.source;
    StorePlan plan;
    plan.prefix = pushed;
    plan.turn = &turn;
    plan.endsInOperation = true;
    plan.inputBytes = ins.size + (plan.prefix.pushByCall ? WORD : 2 * WORD) + WORD;
    LineBuffer operation;
    if (!planValueLines(turn, plan) || !keepsOperand(plan, ins) ||
        !appendOperation(plan.store, operand, constant, operation) || plan.overlong != 0)
        return DECLINED;
    int bytes = ins.size + plan.valueBytes;
    for (LineSet measured = plan.rebased; measured != 0; measured &= measured - 1) {
        int i = std::countr_zero(measured);
        int lineBytes = measureValueLine(plan, i, Form::DIRECT, nullptr);
        if (lineBytes < 0)
            return DECLINED;
        bytes += lineBytes - plan.ins(i).size;
    }
    for (int i = 0; i < plan.count; ++i)
        addValueLine(plan, i, Form::DIRECT, "", out);
    out.append(operation.view());
    out.endLine();
    return {plan.consumed(), plan.inputBytes - bytes};
}
