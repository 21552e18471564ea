// -O2: a store into a stack variable of any straight-line value. The compiler pushes the slot's
// address (the prefix), computes the value in register 8 with any lines, pops the address into
// register 9 and stores through it. Where the instruction model shows that every value line does
// the same without the push and the pop, they are dropped: the address is built in register 9 at
// once, or, when register 9 is dead after the store and that is no larger, not at all, and the
// store names the slot itself. A last value line MOV src,8 whose register 8 is dead after the
// store becomes the store itself.
#include "io/channels.h"
#include "rules/address_prefix.h"
#include "rules/decoded_lines.h"
#include "rules/families.h"
#include "rules/instruction_model.h"
#include "rules/liveness.h"
#include "rules/operands.h"

namespace {

constexpr int MAX_VALUE_LINES = O2_WINDOW_LINES; // the window's reach bounds them anyway
constexpr int WORD = 2;
constexpr int32_t LARGEST_DISPLACEMENT = 32767; // above it a displacement wraps below the pointer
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
    std::string_view text;
    bool isComment = false;
    Instruction ins;
    OperandPlan source;
    OperandPlan destination;
};

// How the value lines have left the machine so far.
struct Progress {
    int depth = 0;             // bytes pushed by the value lines and not yet popped
    bool valueWritten = false; // register 8 holds a value, no longer the slot's address
    bool awaitingPush = false; // a DECT 14 wants its MOV src,*14
};

// Where the stored value goes in the output.
enum class Form : unsigned char {
    ADDRESS_IN_9, // MOV 14,9 [/ INCT 9 | / AI 9,n] ... MOV 8,*9
    DIRECT,       // ... MOV 8,@n(14)
};

// The store under test: its value lines and what the tests found.
struct StorePlan {
    ValueLine lines[MAX_VALUE_LINES];
    int count = 0;
    int lastInstruction = -1;      // the value line that sets register 8 last
    std::string_view store;        // MOV 8,*9 or MOVB *10,*9
    std::optional<int32_t> offset; // the slot's offset from the stack pointer, when plain
    bool merge = false;            // the last value line and the store become one move
    int inputBytes = 0;
};

StorePlan plan;

bool isBasedOn(const Operand& operand, int reg) {
    return operand.reg == reg &&
           (operand.mode == OperandMode::INDIRECT || operand.mode == OperandMode::AUTO_INCREMENT ||
            operand.mode == OperandMode::INDEXED);
}

bool isRegister(const Operand& operand, int reg) {
    return operand.mode == OperandMode::REGISTER && operand.reg == reg;
}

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
        int32_t d = 0;
        if (!readPlainDisplacement(operand.displacement, d) || d < 0 || d > LARGEST_DISPLACEMENT)
            return false;
        if (d < progress.depth)
            return true;
        if (d < progress.depth + WORD)
            return false;
        planned.fate = Fate::LOCAL;
        planned.displacement = d;
        return true;
    }
    default:
        return true;
    }
}

// A plain displacement (readPlainDisplacement), or one with a "-" before its digits.
bool readSignedDisplacement(std::string_view text, int32_t& value) {
    if (!text.starts_with('-'))
        return readPlainDisplacement(text, value);
    if (text.find('-', 1) != std::string_view::npos ||
        !readPlainDisplacement(text.substr(1), value))
        return false;
    value = -value;
    return true;
}

// Plans one operand of a value line; false when the line must decline.
bool planOperand(const Operand& operand, const Instruction& ins, Progress& progress,
                 OperandPlan& planned) {
    planned.depth = progress.depth; // a pop in the source lowers it for the destination
    if (isBasedOn(operand, STACK_POINTER))
        return planStackOperand(operand, ins, progress, planned);
    if (!isBasedOn(operand, REGISTER_8) || progress.valueWritten)
        return true;
    // Register 8 still holds the slot's address: read through register 9 or the slot itself.
    // Only a read at or above the stack pointer before the push reads the same word in the
    // output: below it lie the dropped push and the temporaries, which the output puts elsewhere.
    if (operand.mode == OperandMode::AUTO_INCREMENT || !plan.offset)
        return false;
    planned.fate = Fate::SLOT_READ;
    if (operand.mode == OperandMode::INDEXED &&
        !readSignedDisplacement(operand.displacement, planned.displacement))
        return false;
    int64_t reached = int64_t{*plan.offset} + planned.displacement;
    return reached >= 0 && reached <= LARGEST_DISPLACEMENT;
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

// Tests one value line and plans its operands; false when the store must decline.
bool planValueLine(ValueLine& line, Progress& progress) {
    const Instruction& ins = line.ins;
    if (ins.transfers || ins.readsStatus || ((ins.reads | ins.writes) & registerBit(9)) != 0)
        return false;
    if (prefixCallsPush() && (ins.reads & registerBit(RETURN_ADDRESS)) != 0)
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
    if (!progress.valueWritten && (ins.valueReads & registerBit(REGISTER_8)) != 0)
        return false; // register 8 read while it holds the slot's address, not in the output
    if (!planOperand(ins.source, ins, progress, line.source) ||
        !planOperand(ins.destination, ins, progress, line.destination))
        return false;
    if (push)
        progress.depth += WORD;
    if ((ins.writes & registerBit(REGISTER_8)) != 0)
        progress.valueWritten = true;
    return true;
}

// Reads and tests the value lines up to the pop of the address and the store after it.
bool planValueLines() {
    Progress progress;
    for (;;) {
        std::string_view text = peekNext();
        if (progress.depth == 0 && !progress.awaitingPush && equals(text, POP_9)) {
            plan.store = peekNext();
            return isStoreThrough9(plan.store) && progress.valueWritten;
        }
        if (plan.count == MAX_VALUE_LINES || text.empty()) // the end of the lines a turn sees
            return false;
        const DecodedLine& decoded = decodeKnown(text);
        ValueLine& line = plan.lines[plan.count++];
        line = ValueLine{};
        line.text = text;
        copyDecoded(decoded, text, line.ins);
        if (decoded.kind == LineKind::COMMENT) {
            line.isComment = true;
            continue;
        }
        if (decoded.kind != LineKind::INSTRUCTION || !planValueLine(line, progress))
            return false;
        plan.inputBytes += line.ins.size;
        if ((line.ins.writes & registerBit(REGISTER_8)) != 0)
            plan.lastInstruction = plan.count - 1;
    }
}

// The last value line is MOV src,8 with src in memory: it can store the value itself.
bool endsWithMemoryLoad() {
    if (plan.lastInstruction < 0 || !equals(plan.store, STORE_WORD))
        return false;
    const Instruction& last = plan.lines[plan.lastInstruction].ins;
    for (int i = plan.lastInstruction + 1; i < plan.count; ++i) {
        if (!plan.lines[i].isComment)
            return false;
    }
    return isMnemonic(last, "MOV") && isMemoryOperand(last.source) &&
           isRegister(last.destination, REGISTER_8);
}

// Appends "*14" for displacement 0, else "@n(14)".
void appendStackOperand(LineBuffer& out, int32_t n) {
    if (n == 0)
        out.append(STACK_TOP);
    else
        out.append("@").appendDecimal(n).append(STACK_BASE);
}

// Appends the operand as the output writes it; false when the form cannot write it.
bool appendOperand(LineBuffer& out, const Operand& operand, const OperandPlan& planned, Form form) {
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

// Bytes an operand written as `written` adds to its instruction: a general operand in the @
// forms adds a word, an immediate keeps what it adds.
int operandBytes(const Operand& operand, std::string_view written) {
    if (operand.mode == OperandMode::TEXT)
        return operandWords(operand);
    return written.starts_with('@') ? WORD : 0;
}

// Adds to `bytes` and `length` what writing `operand` as `written` changes.
void account(const Operand& operand, std::string_view written, int& bytes, std::ptrdiff_t& length) {
    bytes += operandBytes(operand, written) - operandBytes(operand, operand.text);
    length += static_cast<std::ptrdiff_t>(written.size()) -
              static_cast<std::ptrdiff_t>(operand.text.size());
}

// The bytes of code of value line `line` in `form`, its destination replaced by `storeTarget`
// when that is not empty; -1 when the form cannot write it or the line would be longer than a
// line the reader takes whole. Measured without building the line.
int measureValueLine(const ValueLine& line, Form form, std::string_view storeTarget) {
    if (line.isComment)
        return 0;
    const Instruction& ins = line.ins;
    int bytes = ins.size;
    auto length = static_cast<std::ptrdiff_t>(line.text.size());
    if (line.source.fate != Fate::KEEP) {
        LineBuffer written;
        if (!appendOperand(written, ins.source, line.source, form))
            return -1;
        account(ins.source, written.view(), bytes, length);
    }
    if (!storeTarget.empty()) {
        account(ins.destination, storeTarget, bytes, length);
    } else if (line.destination.fate != Fate::KEEP) {
        LineBuffer written;
        if (!appendOperand(written, ins.destination, line.destination, form))
            return -1;
        account(ins.destination, written.view(), bytes, length);
    }
    return length <= MAX_LINE_CHARS ? bytes : -1;
}

// Builds value line `line` for `form` into `out`, its destination replaced by `storeTarget`
// when that is not empty. The form must be able to write it (measureValueLine).
void buildValueLine(const ValueLine& line, Form form, std::string_view storeTarget,
                    LineBuffer& out) {
    const Instruction& ins = line.ins;
    std::string_view text = line.text;
    if (line.isComment || (line.source.fate == Fate::KEEP && line.destination.fate == Fate::KEEP &&
                           storeTarget.empty())) {
        out.append(text);
        return;
    }
    std::size_t sourceAt = static_cast<std::size_t>(ins.source.text.data() - text.data());
    std::size_t rest = sourceAt + ins.source.text.size();
    out.append(text.substr(0, sourceAt));
    appendOperand(out, ins.source, line.source, form);
    if (ins.destination.mode != OperandMode::NONE) {
        std::size_t destinationAt =
            static_cast<std::size_t>(ins.destination.text.data() - text.data());
        out.append(text.substr(rest, destinationAt - rest));
        if (!storeTarget.empty())
            out.append(storeTarget);
        else
            appendOperand(out, ins.destination, line.destination, form);
        rest = destinationAt + ins.destination.text.size();
    }
    out.append(text.substr(rest));
}

// Text that reads the same as an immediate and as a displacement in "@text(14)" on another
// line: names, decimal and >hex numbers, + and -, and no "$" for the line's own address.
bool isPlainExpression(std::string_view text) {
    if (text.empty() || hasLocationCounter(text))
        return false;
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !isDigit(c) && c != '$' && c != '_' && c != '>' && c != '+' && c != '-')
            return false;
    }
    return true;
}

// The store's destination in `form`: *9, or the slot as an operand of register 14.
void appendStoreTarget(LineBuffer& out, Form form) {
    if (form == Form::ADDRESS_IN_9)
        out.append(SLOT_POINTER);
    else if (plan.offset && *plan.offset == 0)
        out.append(STACK_TOP);
    else
        out.append("@").append(prefixOffsetText()).append(STACK_BASE);
}

// The bytes of code of the store's output lines in `form`, or -1 when the form cannot write
// every line.
int measureStore(Form form) {
    int bytes = form == Form::ADDRESS_IN_9 ? prefixFor9Bytes() : 0;
    LineBuffer target;
    appendStoreTarget(target, form);
    for (int i = 0; i < plan.count; ++i) {
        bool merged = plan.merge && i == plan.lastInstruction;
        int lineBytes = measureValueLine(plan.lines[i], form, merged ? target.view() : "");
        if (lineBytes < 0)
            return -1;
        bytes += lineBytes;
    }
    if (plan.merge)
        return bytes;
    std::size_t storeLength = form == Form::ADDRESS_IN_9 ? plan.store.size()
                              : equals(plan.store, STORE_WORD)
                                  ? STORE_WORD_START.size() + target.view().size()
                                  : STORE_BYTE_START.size() + target.view().size();
    if (storeLength > MAX_LINE_CHARS)
        return -1;
    return bytes + WORD + (target.view().starts_with('@') ? WORD : 0);
}

// Writes the store's output lines in `form`, which measureStore found it can write.
void writeStore(Form form) {
    if (form == Form::ADDRESS_IN_9)
        emitAddressPrefix();
    LineBuffer target;
    appendStoreTarget(target, form);
    for (int i = 0; i < plan.count; ++i) {
        LineBuffer line;
        bool merged = plan.merge && i == plan.lastInstruction;
        buildValueLine(plan.lines[i], form, merged ? target.view() : "", line);
        writeLine(line.view(), outputChannel);
    }
    if (plan.merge)
        return;
    if (form == Form::ADDRESS_IN_9) {
        writeLine(plan.store, outputChannel);
        return;
    }
    LineBuffer store;
    store.append(equals(plan.store, STORE_WORD) ? STORE_WORD_START : STORE_BYTE_START)
        .append(target.view());
    writeLine(store.view(), outputChannel);
}

} // namespace

// prefix (MOV 14,8 [/ INCT 8 | / AI 8,n] / BL 15 or DECT 14 / MOV 8,*14) / value lines /
// MOV *14+,9 / MOV 8,*9 or MOVB *10,*9  ->  [prefix for 9] / value lines re-based / store.
// Examines the pattern and up to PROOF_LOOKAHEAD lines after it; consumes the pattern.
bool ruleStoreComputedValue() {
    plan.count = 0;
    plan.lastInstruction = -1;
    plan.merge = false;
    if (!recognizeAnyAddressPrefix())
        return false;
    plan.offset = plainOffset(prefixOffsetText());
    plan.inputBytes = prefixBytes() + 2 * WORD; // with the pop and the store
    if (!planValueLines())
        return false;
    int afterStore = peekPosition();
    bool addressDead = isDeadAhead(ADDRESS_REGISTER, Proof::VALUE);
    if (endsWithMemoryLoad()) {
        rewindPeek(afterStore);
        plan.merge = isDeadAhead(REGISTER_8, Proof::VALUE);
    }
    int in9 = measureStore(Form::ADDRESS_IN_9);
    if (in9 < 0 && plan.merge) { // the merged line too long with *9: keep the store apart
        plan.merge = false;
        in9 = measureStore(Form::ADDRESS_IN_9);
    }
    bool directPossible = addressDead && isPlainExpression(prefixOffsetText());
    int direct = directPossible ? measureStore(Form::DIRECT) : -1;
    Form form = direct >= 0 && (in9 < 0 || direct <= in9) ? Form::DIRECT : Form::ADDRESS_IN_9;
    int outputBytes = form == Form::DIRECT ? direct : in9;
    if (outputBytes < 0)
        return false;
    writeStore(form);
    finishRule(form == Form::DIRECT ? Rule::STORE_DIRECT : Rule::STORE_COMPUTED_VALUE,
               prefixLength() + plan.count + 2, plan.inputBytes - outputBytes);
    return true;
}
