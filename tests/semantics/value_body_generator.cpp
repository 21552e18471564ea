#include "value_body_generator.h"

#include "program_generator.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <string_view>

namespace semantics {

namespace {

// What a register or a pushed word holds, as far as addressing goes.
enum class Holds : unsigned char { Value, Pointer, Index };

// What an instruction does with an operand.
enum class Access : unsigned char { Read, Write, Modify };

enum class Shape : unsigned char {
    TwoGeneral,     // S,D
    SourceRegister, // S,W
    CruField,       // S,c
    CruBit,         // disp
    Shift,          // W,c
    OneGeneral,     // S
    Immediate,      // W,i
    StoreRegister,  // W
};

struct Mnemonic {
    const char* name;
    Shape shape;
    bool byte;
    Access access; // what it does to its destination, its one general operand, or W
};

// Every instruction the instruction model understands that may stand in a value line.
const std::vector<Mnemonic> kMnemonics = {
    {"MOV", Shape::TwoGeneral, false, Access::Write},
    {"MOVB", Shape::TwoGeneral, true, Access::Write},
    {"A", Shape::TwoGeneral, false, Access::Modify},
    {"AB", Shape::TwoGeneral, true, Access::Modify},
    {"S", Shape::TwoGeneral, false, Access::Modify},
    {"SB", Shape::TwoGeneral, true, Access::Modify},
    {"SOC", Shape::TwoGeneral, false, Access::Modify},
    {"SOCB", Shape::TwoGeneral, true, Access::Modify},
    {"SZC", Shape::TwoGeneral, false, Access::Modify},
    {"SZCB", Shape::TwoGeneral, true, Access::Modify},
    {"C", Shape::TwoGeneral, false, Access::Read},
    {"CB", Shape::TwoGeneral, true, Access::Read},
    {"COC", Shape::SourceRegister, false, Access::Read},
    {"CZC", Shape::SourceRegister, false, Access::Read},
    {"XOR", Shape::SourceRegister, false, Access::Modify},
    {"MPY", Shape::SourceRegister, false, Access::Write},
    {"DIV", Shape::SourceRegister, false, Access::Modify},
    {"LDCR", Shape::CruField, false, Access::Read},
    {"STCR", Shape::CruField, false, Access::Write},
    {"SBO", Shape::CruBit, false, Access::Read},
    {"SBZ", Shape::CruBit, false, Access::Read},
    {"TB", Shape::CruBit, false, Access::Read},
    {"SLA", Shape::Shift, false, Access::Modify},
    {"SRA", Shape::Shift, false, Access::Modify},
    {"SRC", Shape::Shift, false, Access::Modify},
    {"SRL", Shape::Shift, false, Access::Modify},
    {"CLR", Shape::OneGeneral, false, Access::Write},
    {"SETO", Shape::OneGeneral, false, Access::Write},
    {"INV", Shape::OneGeneral, false, Access::Modify},
    {"NEG", Shape::OneGeneral, false, Access::Modify},
    {"ABS", Shape::OneGeneral, false, Access::Modify},
    {"SWPB", Shape::OneGeneral, false, Access::Modify},
    {"INC", Shape::OneGeneral, false, Access::Modify},
    {"INCT", Shape::OneGeneral, false, Access::Modify},
    {"DEC", Shape::OneGeneral, false, Access::Modify},
    {"DECT", Shape::OneGeneral, false, Access::Modify},
    {"LI", Shape::Immediate, false, Access::Write},
    {"AI", Shape::Immediate, false, Access::Modify},
    {"ANDI", Shape::Immediate, false, Access::Modify},
    {"ORI", Shape::Immediate, false, Access::Modify},
    {"CI", Shape::Immediate, false, Access::Read},
    {"STWP", Shape::StoreRegister, false, Access::Write},
};

// The row of mnemonic `name`.
const Mnemonic& mnemonic(const char* name) {
    for (const Mnemonic& m : kMnemonics) {
        if (std::string_view(m.name) == name) {
            return m;
        }
    }
    return kMnemonics.front();
}

// Bytes from the initial stack pointer: data locals below 14, pointer locals below 18, index
// locals below kLocalBytes (see program_generator.h).
constexpr int kDataLocalEnd = 14;
constexpr int kPointerLocalEnd = 18;
constexpr int kStackTop = 0; // a word at or above it is a local, below it a program temporary

// Registers a value line may read as values besides the scratch ones and register 8: register
// 10 (the address of register 8's low byte) and register 15 (the push routine's).
constexpr int kRegister10 = 10;
constexpr int kRegister15 = 15;

// The scratch registers that can index (register 0 cannot).
const std::vector<int> kBases = {1, 2, 3, 4, 5, 6, 7, 12, 13};

class BodyBuilder {
  public:
    BodyBuilder(Rng& rng, const StoreFrame& frame, int decline)
        : rng_(rng), frame_(frame), decline_(decline) {}

    // The body: `steps` value lines, then pops and a write of register 8 as needed, with the
    // decline placed at a random step and `comments` comment lines among them.
    ValueBody build(int steps, int comments) {
        const int declineAt =
            decline_ == declineReads8 || decline_ == declineSlotRead ? 0 : rng_.below(steps + 1);
        int commentsLeft = comments;
        for (int step = 0;; ++step) {
            if (step == declineAt && decline_ != declineNone && decline_ != declineNoValue) {
                placeDecline();
            }
            if (commentsLeft > 0 && rng_.below(steps + 1) < commentsLeft) {
                comment();
                --commentsLeft;
            }
            if (step < steps) {
                action();
            } else if (depth_ > 0) {
                pop();
            } else if (!written_ && decline_ != declineNoValue) {
                writeRegister8();
            } else {
                break;
            }
        }
        while (commentsLeft-- > 0) {
            comment();
        }
        if (frame_.endWithLoad && decline_ != declineNoValue) {
            const Operand source = memoryOperand(Access::Read, false);
            emit(" MOV " + source.text + ",8", "MOV");
            holds_[8] = source.holds;
        }
        body_.endsWithMemoryLoad = endsWithMemoryLoad();
        return std::move(body_);
    }

  private:
    // The last value line is " MOV <memory>,8", which the store may take in.
    bool endsWithMemoryLoad() const {
        for (auto line = body_.lines.rbegin(); line != body_.lines.rend(); ++line) {
            const std::string& text = line->text;
            if (text.starts_with('*')) {
                continue;
            }
            return text.starts_with(" MOV ") && text.ends_with(",8") && text.size() > 7 &&
                   (text[5] == '*' || text[5] == '@') &&
                   text.find_first_of(" \t", 5) == std::string::npos;
        }
        return false;
    }

    struct Operand {
        std::string text;
        int reg = -1;               // the register of a register operand
        Holds holds = Holds::Value; // what a word read through it holds
    };

    // -- lines and forms --------------------------------------------------------------------

    // Ends the line being built: its text, its bearing on register 9 and its forms, with
    // `mnemonic` as the first.
    void emit(std::string text, const std::string& mnemonic, Bearing r9 = Bearing::Pass) {
        body_.lines.push_back({text, Bearing::Unknown, r9, carryOf(text), ""});
        if (!mnemonic.empty()) {
            body_.forms.push_back(mnemonic);
        }
        body_.forms.insert(body_.forms.end(), forms_.begin(), forms_.end());
        forms_.clear();
    }

    // Records a form of the line being built.
    void form(const std::string& name) { forms_.push_back(name); }

    // A comment line among the value lines, which the rule keeps.
    void comment() {
        emit(rng_.pick(std::vector<std::string>{"*", "* value", "* MOV *14+,9", "*---"}), "");
        body_.forms.push_back("comment line");
    }

    // -- registers ----------------------------------------------------------------------------

    // A register that filler code may change.
    int scratch() { return rng_.pick(kScratch); }

    // A scratch register that can index: any but register 0.
    int base() { return rng_.pick(kBases); }

    // Whether a line may write register 8: not in a body that must write no value.
    bool may8() const { return decline_ != declineNoValue; }

    // A register whose value a line may read: a scratch register, register 8 once written,
    // registers 10 and 15, and register 11 where every output holds the same in it.
    int readable() {
        const int kind = rng_.below(10);
        if (kind < 3 && written_) {
            return 8;
        }
        if (kind == 3) {
            form("R10 as a value");
            return kRegister10;
        }
        if (kind == 4) {
            form("R15 as a value");
            return kRegister15;
        }
        if (kind >= 5 && kind < 7 && frame_.r11Readable) {
            form("R11 (inline push)");
            return 11;
        }
        return scratch();
    }

    // A register a line may write: register 8 (where a byte written into it, or a change of
    // it, does not read the slot's address) or a scratch register.
    int writable(bool wholeWord) {
        if (may8() && (wholeWord || written_) && rng_.chance(55)) {
            return 8;
        }
        return scratch();
    }

    // Records that `reg` now holds `holds`; register 8 is then written.
    void set(int reg, Holds holds = Holds::Value) {
        holds_[static_cast<std::size_t>(reg)] = holds;
        if (reg == 8) {
            written_ = true;
        }
    }

    // A register that holds a pointer or an index, or -1. Register 0 cannot index.
    int holding(Holds holds) {
        std::vector<int> found;
        for (int r : kScratch) {
            if (r != 0 && holds_[static_cast<std::size_t>(r)] == holds) {
                found.push_back(r);
            }
        }
        if (written_ && holds_[8] == holds) {
            found.push_back(8);
        }
        return found.empty() ? -1 : rng_.pick(found);
    }

    // Sometimes loads a pointer or an index into a scratch register, before the line that may
    // address through it.
    void prepare() {
        if (holding(Holds::Pointer) < 0 ? rng_.chance(45) : rng_.chance(8)) {
            const int r = base();
            switch (rng_.below(3)) {
            case 0:
                emit(" MOV @" + rng_.pick(kPointerStatics) + "," + std::to_string(r), "MOV");
                form("@x");
                break;
            case 1:
                emit(" LI " + std::to_string(r) + "," + rng_.pick(kTables), "LI");
                break;
            default:
                emit(" MOV @" + plain(displacement(14 + 2 * rng_.below(2))) + "(14)," +
                         std::to_string(r),
                     "MOV");
            }
            set(r, Holds::Pointer);
        }
        if (holding(Holds::Index) < 0 && rng_.chance(20)) {
            const int r = base();
            if (rng_.chance(50)) {
                emit(" MOV @" + rng_.pick(kIndexStatics) + "," + std::to_string(r), "MOV");
            } else {
                emit(" MOV @" + plain(displacement(kPointerLocalEnd + 2 * rng_.below(2))) +
                         "(14)," + std::to_string(r),
                     "MOV");
            }
            set(r, Holds::Index);
        }
    }

    // -- stack places -------------------------------------------------------------------------

    // The displacement from register 14 of the word at `target` bytes from the initial stack
    // pointer, with the program's temporaries, the prefix's push and the inner pushes below it.
    int displacement(int target) const { return target + frame_.programDepth + 2 + depth_; }

    // The slot's offset from the initial stack pointer.
    int slot() const { return frame_.slotOffset - frame_.programDepth; }

    // A word a value line may write: a program temporary or a data local.
    int writableWord() {
        if (frame_.programDepth > 0 && rng_.chance(25)) {
            return -2 * (1 + rng_.below(frame_.programDepth / 2));
        }
        return 2 * rng_.below(kDataLocalEnd / 2);
    }

    // A word a value line may read: a program temporary or any local.
    int readableWord() {
        if (frame_.programDepth > 0 && rng_.chance(20)) {
            return -2 * (1 + rng_.below(frame_.programDepth / 2));
        }
        return 2 * rng_.below(kLocalBytes / 2);
    }

    // What the word at `target` holds: the pointer and index locals lie above the data.
    static Holds holdsAt(int target) {
        if (target >= kDataLocalEnd && target < kPointerLocalEnd) {
            return Holds::Pointer;
        }
        return target >= kPointerLocalEnd ? Holds::Index : Holds::Value;
    }

    // A plain displacement: decimal, or now and then a difference of two numbers.
    std::string plain(int value) {
        if (rng_.chance(15)) {
            const int k = rng_.pick(std::vector<int>{2, 4, 10});
            form("displacement a-b");
            return std::to_string(value + k) + "-" + std::to_string(k);
        }
        return std::to_string(value);
    }

    // -- operands -------------------------------------------------------------------------------

    // A general operand of a word or byte access. `mayPop` lets *14+ stand (a word access whose
    // pop the rule follows); `stack` lets operands based on register 14 stand.
    Operand general(Access access, bool byte, bool mayPop, bool stack = true) {
        const int kind = rng_.below(100);
        if (kind < 30) {
            return registerOperand(access, byte);
        }
        return memoryOperand(access, byte, mayPop, stack);
    }

    // A register operand: one to read, or one to write or change.
    Operand registerOperand(Access access, bool byte) {
        form("R");
        const int r =
            access == Access::Read ? readable() : writable(access == Access::Write && !byte);
        return {std::to_string(r), r, holds_[static_cast<std::size_t>(r)]};
    }

    // An operand in memory: through a pointer or an index register, symbolic, on the stack, or
    // through the slot's address while register 8 still holds it.
    Operand memoryOperand(Access access, bool byte, bool mayPop = false, bool stack = true) {
        // Weights of the forms that can stand here. With inner temporaries on the stack, the
        // stack and the slot come more often: their displacements change with the depth.
        const int pointer = holding(Holds::Pointer);
        const int index = holding(Holds::Index);
        const int weights[] = {
            pointer >= 0 ? 25 : 0,
            index >= 0 ? 8 : 0,
            17,
            stack ? (depth_ > 0 ? 45 : 30) : 0,
            written_ || !frame_.offsetKnown ? 0 : (depth_ > 0 ? 30 : 12),
        };
        int pick = rng_.below(std::accumulate(std::begin(weights), std::end(weights), 0));
        if ((pick -= weights[0]) < 0) {
            return throughPointer(pointer, byte);
        }
        if ((pick -= weights[1]) < 0) {
            form("@x(R)");
            return {"@" + rng_.pick(kTables) + "(" + std::to_string(index) + ")"};
        }
        if ((pick -= weights[2]) < 0) {
            return symbolic(access);
        }
        if ((pick -= weights[3]) < 0) {
            return stackOperand(access, byte, mayPop);
        }
        return slotOperand(access, byte);
    }

    // *p, *p+ or @k(p), with register `p` holding a pointer.
    Operand throughPointer(int p, bool byte) {
        const std::string r = std::to_string(p);
        switch (rng_.below(3)) {
        case 0:
            form("*R");
            return {"*" + r};
        case 1:
            form("*R+");
            form(byte ? "*R+ byte" : "*R+ word");
            return {"*" + r + "+"};
        default:
            form("@x(R)");
            return {"@" + rng_.pick(std::vector<std::string>{"0", "2", "4", "6", "2+2"}) + "(" + r +
                    ")"};
        }
    }

    // @x: a static or heap word; only data statics and the heap are written.
    Operand symbolic(Access access) {
        form("@x");
        if (rng_.chance(15)) {
            char text[16];
            std::snprintf(text, sizeof text, "@>%04X", kHeap + 2 * rng_.below(kHeapSize / 2));
            return {text};
        }
        if (access != Access::Read) {
            return {"@" + rng_.pick(kDataStatics)};
        }
        switch (rng_.below(4)) {
        case 0:
            return {"@" + rng_.pick(kPointerStatics), -1, Holds::Pointer};
        case 1:
            return {"@" + rng_.pick(kIndexStatics), -1, Holds::Index};
        case 2:
            return {"@" + rng_.pick(kTables)};
        default:
            return {"@" + rng_.pick(kDataStatics)};
        }
    }

    // @d(14) naming an inner temporary, the slot or any other live word, *14 (the top inner
    // temporary) or *14+ (its pop).
    Operand stackOperand(Access access, bool byte, bool mayPop) {
        const int kind = rng_.below(12);
        if (depth_ > 0 && (kind == 0 || kind > 9)) {
            form("*14");
            if (access != Access::Read) {
                temps_.back() = Holds::Value;
            }
            return {"*14", -1, temps_.back()};
        }
        if (depth_ > 0 && kind == 1 && mayPop && !byte) {
            form("*14+");
            const Holds holds = temps_.back();
            temps_.pop_back();
            depth_ -= 2;
            return {"*14+", -1, holds};
        }
        const int odd = byte && rng_.chance(40) ? 1 : 0;
        if (depth_ > 0 && kind < 4) {
            form("@d(14) inner temporary");
            const int word = rng_.below(depth_ / 2);
            Holds& held = temps_[temps_.size() - 1 - static_cast<std::size_t>(word)];
            if (access != Access::Read) {
                held = Holds::Value;
            }
            return {"@" + plain(2 * word + odd) + "(14)", -1, held};
        }
        int target = slot();
        if (kind == 4 || kind == 5) {
            // Near the slot, also the word as far below it as the inner pushes reach: once
            // re-based, its displacement is the slot's offset.
            const int near =
                depth_ > 0 && rng_.chance(50) ? slot() - depth_ : slot() + 2 * (rng_.below(5) - 2);
            const int end = access == Access::Read ? kLocalBytes : kDataLocalEnd;
            target = near >= -frame_.programDepth && near < end ? near : slot();
        } else if (kind != 9) {
            target = access == Access::Read ? readableWord() : writableWord();
        }
        form(target == slot() ? "@d(14) the slot" : "@d(14) local");
        const int d = displacement(target);
        if (d - 2 == 0) {
            form("@d(14) becoming *14");
        }
        return {"@" + plain(d + odd) + "(14)", -1, holdsAt(target)};
    }

    // *8 or @d(8) while register 8 holds the slot's address.
    Operand slotOperand(Access access, bool byte) {
        const int odd = byte && rng_.chance(40) ? 1 : 0;
        if (rng_.chance(40)) {
            form("*8 (slot address)");
            return {"*8"};
        }
        // Below the slot, down to the stack pointer before the push: a program temporary or a
        // data local, at a negative displacement written "-n" or "0-n" (odd for a byte).
        const int lowest = -frame_.programDepth;
        if (slot() > lowest && rng_.chance(35)) {
            const int target = lowest + 2 * rng_.below((slot() - lowest) / 2);
            form("@-n(8) (slot address)");
            return {"@" + std::string(rng_.chance(50) ? "0" : "") +
                        std::to_string(target - slot() + odd) + "(8)",
                    -1, holdsAt(target)};
        }
        // A word at or above the slot: a program temporary or a local.
        const int top = access == Access::Read ? kLocalBytes : kDataLocalEnd;
        const int target = slot() + 2 * rng_.below((top - slot()) / 2);
        form("@d(8) (slot address)");
        return {"@" + plain(target - slot() + odd) + "(8)", -1, holdsAt(target)};
    }

    // -- immediates -------------------------------------------------------------------------------

    // An immediate in any of the forms an assembler reads; `holds` says whether it is a table's
    // address.
    std::string immediate(Holds& holds) {
        holds = Holds::Value;
        switch (rng_.below(6)) {
        case 0:
            return "-" + std::to_string(rng_.below(300));
        case 1: {
            char text[8];
            std::snprintf(text, sizeof text, ">%X", static_cast<unsigned>(rng_.below(65536)));
            return text;
        }
        case 2:
            holds = Holds::Pointer;
            return rng_.pick(kTables);
        case 3:
            return std::to_string(rng_.below(100) + 10) + "-" + std::to_string(rng_.below(10));
        default:
            return std::to_string(rng_.below(65536));
        }
    }

    // -- value lines ------------------------------------------------------------------------------

    // One step of the body: a write of register 8, a push, a pop or any instruction.
    void action() {
        const int kind = rng_.below(100);
        if (kind < 20 && !written_ && may8()) {
            writeRegister8();
        } else if (kind < 27 && depth_ < 8) {
            push();
        } else if (kind < 34 && depth_ > 0) {
            pop();
        } else {
            prepare();
            // DIV reads its W + 1: into R7 and R8 only once register 8 holds a value.
            instruction(written_ && rng_.chance(5) ? mnemonic("DIV") : rng_.pick(kMnemonics));
        }
    }

    // A value line of mnemonic `m`, with operands the rule may take.
    void instruction(const Mnemonic& m) {
        const std::string name = m.name;
        switch (m.shape) {
        case Shape::TwoGeneral:
            twoGeneral(m);
            break;
        case Shape::SourceRegister:
            sourceRegister(name);
            break;
        case Shape::CruField: {
            const int count = rng_.below(16);
            const bool byte = count >= 1 && count <= 8;
            form(byte ? "CRU field byte" : "CRU field word");
            const Operand s = general(m.access, byte, false);
            emit(" " + name + " " + s.text + "," + std::to_string(count), name);
            if (s.reg >= 0 && m.access == Access::Write) {
                set(s.reg);
            }
            break;
        }
        case Shape::CruBit:
            emit(" " + name + " " + std::to_string(rng_.below(256) - 128), name);
            break;
        case Shape::Shift: {
            const int w = writable(false);
            const int count = rng_.chance(20) ? 0 : rng_.below(16);
            if (count == 0) {
                form("shift count 0 (R0)");
            }
            emit(" " + name + " " + std::to_string(w) + "," + std::to_string(count), name);
            set(w);
            break;
        }
        case Shape::OneGeneral: {
            const Operand s = general(m.access, false, true);
            emit(" " + name + " " + s.text, name);
            if (s.reg >= 0) {
                set(s.reg);
            }
            break;
        }
        case Shape::Immediate: {
            Holds holds = Holds::Value;
            const std::string value = immediate(holds);
            const int w =
                m.access == Access::Read ? readable() : writable(m.access == Access::Write);
            emit(" " + name + " " + std::to_string(w) + "," + value, name);
            if (m.access != Access::Read) {
                set(w, name == "LI" ? holds : Holds::Value);
            }
            break;
        }
        case Shape::StoreRegister: {
            const int w = writable(true);
            emit(" STWP " + std::to_string(w), name);
            set(w);
            break;
        }
        }
    }

    // S,D: any source and destination; S, SZC now and then with one register for both.
    void twoGeneral(const Mnemonic& m) {
        const std::string name = m.name;
        if ((name == "S" || name == "SZC") && rng_.chance(10)) {
            // Cancels itself: sets the register to 0 without reading it.
            const int r = !written_ && may8() && rng_.chance(60) ? 8 : scratch();
            form("S, SZC, XOR r,r");
            emit(" " + name + " " + std::to_string(r) + "," + std::to_string(r), name);
            set(r);
            return;
        }
        const Operand s = general(Access::Read, m.byte, !m.byte);
        const Operand d = general(m.access, m.byte, false);
        emit(" " + name + " " + s.text + "," + d.text, name);
        if (d.reg >= 0 && m.access != Access::Read) {
            set(d.reg, name == "MOV" ? s.holds : Holds::Value);
        }
    }

    // COC, CZC, XOR, MPY and DIV: a general source and W.
    void sourceRegister(const std::string& name) {
        if (name == "XOR" && rng_.chance(10)) {
            const int r = !written_ && may8() && rng_.chance(60) ? 8 : scratch();
            form("S, SZC, XOR r,r");
            emit(" XOR " + std::to_string(r) + "," + std::to_string(r), name);
            set(r);
            return;
        }
        const Operand s = general(Access::Read, false, true);
        if (name == "COC" || name == "CZC" || name == "XOR") {
            const int w = name == "XOR" ? writable(false) : readable();
            emit(" " + name + " " + s.text + "," + std::to_string(w), name);
            if (name == "XOR") {
                set(w);
            }
            return;
        }
        // MPY and DIV write W and W + 1; W = 7 writes register 8 (DIV reads it too).
        const std::vector<int> pairs = {0, 1, 2, 3, 4, 5, 6, 12};
        const bool into8 =
            may8() && (name == "MPY" ? rng_.chance(35) : written_ && rng_.chance(60));
        const int w = into8 ? 7 : rng_.pick(pairs);
        if (w == 7) {
            form(name + " W=7 (R7, R8)");
        }
        emit(" " + name + " " + s.text + "," + std::to_string(w), name);
        set(w);
        set(w + 1);
    }

    // A line that writes register 8 without reading it.
    void writeRegister8() {
        switch (rng_.below(depth_ > 0 ? 11 : 10)) {
        case 0:
        case 1:
        case 2: {
            const Operand s = general(Access::Read, false, true);
            emit(" MOV " + s.text + ",8", "MOV");
            set(8, s.holds);
            return;
        }
        case 3: {
            Holds holds = Holds::Value;
            emit(" LI 8," + immediate(holds), "LI");
            set(8, holds);
            return;
        }
        case 4:
            emit(" CLR 8", "CLR");
            break;
        case 5:
            emit(" SETO 8", "SETO");
            break;
        case 6:
            emit(" STWP 8", "STWP");
            break;
        case 7: {
            form("MPY W=7 (R7, R8)");
            const Operand s = general(Access::Read, false, true);
            emit(" MPY " + s.text + ",7", "MPY");
            set(7);
            break;
        }
        case 8:
            form("CRU field word");
            form("R");
            emit(" STCR 8," + std::to_string(rng_.pick(std::vector<int>{0, 9, 12, 15})), "STCR");
            break;
        case 9: {
            const std::string name = rng_.pick(std::vector<std::string>{"S", "SZC", "XOR"});
            form("S, SZC, XOR r,r");
            emit(" " + name + " 8,8", name);
            break;
        }
        default: {
            form("*14+");
            form("pop into R8");
            const Holds holds = temps_.back();
            temps_.pop_back();
            depth_ -= 2;
            emit(" MOV *14+,8", "MOV");
            set(8, holds);
            return;
        }
        }
        set(8);
    }

    // A temporary pushed: BL 15 (register 8, once written) or DECT 14 / MOV src,*14.
    void push() {
        if (written_ && rng_.chance(50)) {
            emit(" BL 15", "");
            body_.forms.push_back("inner push BL 15");
            temps_.push_back(holds_[8]);
            depth_ += 2;
            body_.pushesByCall = true;
            return;
        }
        depth_ += 2;
        emit(" DECT 14", "");
        const Operand s = general(Access::Read, false, false, false);
        emit(" MOV " + s.text + ",*14", "MOV");
        body_.forms.push_back("inner push DECT/MOV");
        temps_.push_back(s.holds);
    }

    // A temporary popped: into a register, as the source of an operation, or dropped by INCT 14
    // or AI 14,n.
    void pop() {
        switch (rng_.below(5)) {
        case 0: {
            emit(" INCT 14", "");
            body_.forms.push_back("inner pop INCT 14");
            temps_.pop_back();
            depth_ -= 2;
            return;
        }
        case 1: {
            const int words = 1 + rng_.below(depth_ / 2);
            emit(" AI 14," + std::to_string(2 * words), "");
            body_.forms.push_back("inner pop AI 14,n");
            temps_.resize(temps_.size() - static_cast<std::size_t>(words));
            depth_ -= 2 * words;
            return;
        }
        default: {
            const std::string name =
                rng_.pick(std::vector<std::string>{"MOV", "MOV", "A", "S", "SOC", "SZC", "C"});
            const Holds holds = temps_.back();
            temps_.pop_back();
            depth_ -= 2;
            form("*14+");
            const int r = name == "C" ? readable() : writable(name == "MOV");
            if (r == 8 && name == "MOV") {
                form("pop into R8");
            }
            emit(" " + name + " *14+," + std::to_string(r), name);
            if (name != "C") {
                set(r, name == "MOV" ? holds : Holds::Value);
            }
        }
        }
    }

    // -- the features the rule must decline ---------------------------------------------------

    // A line of a feature the rule must decline.
    void declined(const std::string& text, const std::string& variant, Bearing r9 = Bearing::Pass) {
        body_.lines.push_back(
            {text, Bearing::Unknown, r9, carryOf(text), "value line: " + variant});
        body_.forms.push_back("decline: " + variant);
    }

    // Places the body's decline feature, leaving the machine in the compiler's world.
    void placeDecline() {
        const std::string r = std::to_string(scratch());
        switch (decline_) {
        case declineReads8:
            placeRead8(r);
            return;
        case declineUses9:
            switch (rng_.below(6)) {
            case 0:
                declined(" MOV @" + rng_.pick(kDataStatics) + ",9", "R9 written", Bearing::Set);
                return;
            case 1:
                declined(" CLR 9", "R9 cleared", Bearing::Set);
                return;
            case 2:
                declined(" A 9," + r, "R9 read", Bearing::Read);
                break;
            case 3:
                declined(" MOV *10," + r, "R8 and R9 read through R10", Bearing::Read);
                break;
            case 4:
                declined(" MOVB @1(10)," + r, "R9 read through R10", Bearing::Read);
                break;
            default:
                declined(" C 9," + r, "R9 compared", Bearing::Read);
                return;
            }
            set(std::stoi(r));
            return;
        case declineReads11:
            if (rng_.chance(50)) {
                declined(" MOV 11," + r, "R11 read after BL 15");
                set(std::stoi(r));
            } else {
                declined(" CI 11,>B11A", "R11 compared after BL 15");
            }
            return;
        case declineStackValue:
            switch (rng_.below(4)) {
            case 0:
                declined(" MOV 14," + r, "R14 copied");
                break;
            case 1:
                declined(" A 14," + r, "R14 added");
                break;
            case 2:
                declined(" C 14," + r, "R14 compared");
                return;
            default:
                declined(" CI 14,>D000", "R14 compared with an immediate");
                return;
            }
            set(std::stoi(r));
            return;
        case declineUnbalanced:
            placeUnbalanced(r);
            return;
        case declineDroppedWord:
            placeDroppedWord(r);
            return;
        case declineSlotRead:
            placeSlotRead(r);
            return;
        case declineStackText:
            switch (rng_.below(3)) {
            case 0:
                declined(" MOV @OFS(14)," + r, "a named stack displacement");
                break;
            case 1:
                declined(" MOV @>6(14)," + r, "a hex stack displacement");
                break;
            default:
                declined(" MOV @32768(14)," + r, "a stack displacement above 32767");
            }
            set(std::stoi(r));
            return;
        case declineStatus: {
            // The arithmetic line before STST sets every status bit the rewrites may leave
            // otherwise than the input (C and OV).
            const std::string other = std::to_string(scratch());
            declined(" A " + other + "," + r, "STST");
            declined(" STST " + other, "STST");
            body_.forms.pop_back();
            set(std::stoi(r));
            set(std::stoi(other));
            return;
        }
        case declineLabel:
            declined("C$" + std::to_string(500 + rng_.below(500)), "a label alone");
            return;
        case declineTransfer: {
            const std::string target = "C$" + std::to_string(rng_.below(500));
            switch (rng_.below(6)) {
            case 0:
                declined(" BL @F", "a call", Bearing::Stop);
                break;
            case 1:
                declined(" JMP " + target, "a jump", Bearing::Stop);
                break;
            case 2:
                declined(" JNE " + target, "a conditional jump", Bearing::Stop);
                break;
            case 3:
                declined(" B *11", "a return", Bearing::Stop);
                break;
            case 4:
                declined(" NOP", "NOP", Bearing::Stop);
                break;
            default:
                declined(" X " + r, "X", Bearing::Stop);
            }
            return;
        }
        case declineNotUnderstood:
            switch (rng_.below(4)) {
            case 0:
                declined(" DATA 3", "a directive", Bearing::Stop);
                return;
            case 1:
                declined("C$" + std::to_string(rng_.below(500)) + " MOV @X," + r,
                         "a label with an instruction", Bearing::Stop);
                break;
            case 2:
                declined(" MOV @X,0" + r.substr(r.size() - 1), "a register with a leading zero",
                         Bearing::Stop);
                set(std::stoi(r) % 10);
                return;
            default:
                declined(" MOV @X," + r + "\t* tab", "a tab", Bearing::Stop);
            }
            set(std::stoi(r));
            return;
        default:
            return;
        }
    }

    // Register 8 read as a value while it holds the slot's address.
    // A read through the slot's address in register 8 that the rule cannot show to reach at or
    // above the stack pointer before the push: a named displacement, one that reaches below
    // (written negative, as a difference, odd for a byte), or any with the slot's offset unknown.
    void placeSlotRead(const std::string& r) {
        // The pushed word itself: further below lies dead stack, which earlier rewrites change.
        const int below = frame_.slotOffset + 2; // bytes from the slot down to the pushed word
        switch (frame_.offsetKnown ? rng_.below(4) : 4) {
        case 0:
            declined(" MOV @OFS(8)," + r, "@name(8)");
            break;
        case 1:
            declined(" MOV @-" + std::to_string(below) + "(8)," + r, "@-n(8) below the push");
            break;
        case 2:
            declined(" MOV @0-" + std::to_string(below) + "(8)," + r, "@0-n(8) below the push");
            break;
        case 3:
            declined(" MOVB @-" + std::to_string(below - 1) + "(8)," + r,
                     "odd @-n(8) below the push");
            break;
        default:
            declined(rng_.chance(50) ? " MOV *8," + r : " MOV @2(8)," + r,
                     "slot read with the offset unknown");
        }
        set(std::stoi(r));
    }

    void placeRead8(const std::string& r) {
        switch (rng_.below(8)) {
        case 0:
            declined(" MOV 8," + r, "R8 copied");
            set(std::stoi(r));
            return;
        case 1:
            declined(" A 8," + r, "R8 added");
            set(std::stoi(r));
            return;
        case 2:
            declined(" MOVB @" + rng_.pick(kDataStatics) + ",8", "a byte into R8");
            break;
        case 3:
            declined(" INC 8", "R8 incremented");
            break;
        case 4:
            declined(" SWPB 8", "R8 swapped");
            break;
        case 5:
            declined(" BL 15", "R8 pushed");
            temps_.push_back(Holds::Value);
            depth_ += 2;
            return;
        case 6: {
            // Unlike S, SZC and XOR, these read the register they combine with itself.
            const std::string name =
                rng_.pick(std::vector<std::string>{"A", "SOC", "MOV", "C", "AB", "SB", "SZCB"});
            declined(" " + name + " 8,8", "R8 with itself");
            break;
        }
        default:
            declined(" DIV @" + rng_.pick(kDataStatics) + ",7", "DIV reading R8 as W+1");
            set(7);
        }
        set(8);
    }

    // A move of the stack pointer the rule does not follow; the stack is as before after it.
    void placeUnbalanced(const std::string& r) {
        const int kind = rng_.below(depth_ > 0 ? 7 : 4);
        switch (kind) {
        case 0:
            if (depth_ == 0) {
                // The dropped push's word stays in memory while it is above the pointer.
                declined(" INCT 14", "INCT 14 past the inner pushes");
                declined(" DECT 14", "INCT 14 past the inner pushes");
                body_.forms.pop_back();
                return;
            }
            [[fallthrough]];
        case 1:
            declined(" AI 14,-2", "AI 14,-2");
            declined(" MOV " + r + ",*14", "AI 14,-2");
            body_.forms.pop_back();
            temps_.push_back(Holds::Value);
            depth_ += 2;
            return;
        case 2:
            declined(" DECT 14", "DECT 14 not followed by MOV src,*14");
            declined(" CLR *14", "DECT 14 not followed by MOV src,*14");
            body_.forms.pop_back();
            temps_.push_back(Holds::Value);
            depth_ += 2;
            return;
        case 3:
            declined(" DECT 14", "the inline push of a stack word");
            declined(" MOV @" + std::to_string(displacement(readableWord()) + 2) + "(14),*14",
                     "the inline push of a stack word");
            body_.forms.pop_back();
            temps_.push_back(Holds::Value);
            depth_ += 2;
            return;
        case 4:
            declined(" AI 14,1", "an odd AI 14,n");
            declined(" AI 14,1", "an odd AI 14,n");
            body_.forms.pop_back();
            break;
        case 5:
            declined(" MOVB *14+," + r, "a byte pop");
            declined(" MOVB *14+," + r, "a byte pop");
            body_.forms.pop_back();
            set(std::stoi(r));
            break;
        default:
            declined(" AI 14,>2", "AI 14,n in hex");
        }
        temps_.pop_back();
        depth_ -= 2;
    }

    // The dropped push's word read, or popped and allocated again.
    void placeDroppedWord(const std::string& r) {
        const int kind = rng_.below(depth_ == 0 ? 4 : 2);
        switch (kind) {
        case 0:
            declined(" MOV @" + std::to_string(depth_) + "(14)," + r, "@d(14) of the dropped push");
            break;
        case 1:
            declined(" MOVB @" + std::to_string(depth_ + 1) + "(14)," + r,
                     "@d+1(14) of the dropped push");
            break;
        case 2:
            declined(" MOV *14," + r, "*14 of the dropped push");
            break;
        default:
            declined(" MOV *14+," + r, "*14+ of the dropped push");
            declined(" DECT 14", "*14+ of the dropped push");
            body_.forms.pop_back();
        }
        set(std::stoi(r));
    }

    Rng& rng_;
    StoreFrame frame_;
    int decline_;
    ValueBody body_;
    int depth_ = 0;        // bytes of inner temporaries on the stack
    bool written_ = false; // register 8 holds a value, no longer the slot's address
    std::vector<Holds> temps_;
    std::array<Holds, 16> holds_{};
    std::vector<std::string> forms_; // of the line being built
};

} // namespace

Carry carryOf(const std::string& line) {
    std::size_t at = line.find(' ');
    if (at == std::string::npos) {
        return Carry::Keeps;
    }
    at = line.find_first_not_of(' ', at);
    const std::size_t end = line.find_first_of(" \t", at);
    const std::string mnemonic = at == std::string::npos ? "" : line.substr(at, end - at);
    for (const char* name :
         {"A", "AB", "S", "SB", "INC", "INCT", "DEC", "DECT", "NEG", "ABS", "AI", "SLA"}) {
        if (mnemonic == name) {
            return line == " S 8,8" || line == " NEG 8" ? Carry::Breaks : Carry::Sets;
        }
    }
    return Carry::Keeps;
}

const char* bodyDeclineName(int decline) {
    static const char* const names[kBodyDeclineCount] = {"none",
                                                         "R8 read before written",
                                                         "no value written",
                                                         "R9 used",
                                                         "R11 read after BL 15",
                                                         "R14 as a value",
                                                         "unbalanced stack move",
                                                         "the dropped push",
                                                         "stack displacement not plain",
                                                         "STST",
                                                         "a label",
                                                         "a transfer",
                                                         "a line not understood",
                                                         "a slot read not known above the push"};
    return decline >= 0 && decline < kBodyDeclineCount ? names[decline] : "?";
}

ValueBody generateValueBody(Rng& rng, const StoreFrame& frame, int decline, int steps,
                            int comments) {
    return BodyBuilder(rng, frame, decline).build(steps, comments);
}

} // namespace semantics
