/*
 * Turns a seed into a random assembly program built from the sequences that the rewrite rules
 * take, with fillers and near misses between them, and fills a machine with random contents such a
 * program can run on. One loop picks the elements; each appends its lines to a shared program and
 * counts the forms it used and the rewrites it expects. Two values tie neighbouring elements
 * together: the bytes of temporaries on the stack, which shift stack operands, and a flag saying
 * that register 8 must be loaded next. Randomizing a state relies on the constraints recorded with
 * the program, so that slots used as pointers or indexes hold usable values.
 */
#include "program_generator.h"

#include "rng.h"

#include <algorithm>

namespace semantics {

namespace {

// The three groups of statics lie 0x100 bytes apart and hold words, so a group has room for 128
// names before it would run into the next.
constexpr std::uint16_t kDataBase = 0x2000;
constexpr std::uint16_t kPointerBase = 0x2100;
constexpr std::uint16_t kIndexBase = 0x2200;
// Tables start 0x400 bytes apart, the second at 0x6400, which leaves room for the indexes and
// constant offsets added to a table's address.
constexpr std::uint16_t kTableBase = 0x6000;
constexpr std::uint16_t kStackTopLow = 0xD000; // initial stack pointers lie in
constexpr int kStackTopRange = 0x1000;         // [kStackTopLow, +range)
// L> A> EQ C OV OP and the interrupt mask; the status register's other bits
// are set only by XOP or not at all.
constexpr std::uint16_t kStatusFlagsAndMask = 0xFC0F;

// How a variable's value may be used. Data may hold any word and be overwritten at will; a Pointer
// is dereferenced and an Index is added to a table's address, so randomizeState gives those two
// bounded values and fillers do not store into them.
enum class Role { Data, Pointer, Index };

// A memory variable: a static, or a local at an offset from the initial SP.
struct Var {
    std::string name; // empty for a local
    int local = 0;
    // Comparing both fields works because variable() leaves the name empty for a local and the
    // offset 0 for a static.
    bool operator==(const Var&) const = default;
};

// Good for one program: generate() moves the result out. Choices come from one random sequence, so
// adding or removing a draw anywhere changes what later elements look like for the same seed.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {
        // Offset 0 is a pointer in a quarter of the programs, an index in
        // another quarter, and data in the rest; consecutive seeds take turns.
        const auto role = seed % 4;
        // Seeds 0, 4, 8 give a pointer, 1, 5, 9 an index, the others data. The role holds for the
        // whole program, because a slot that changed from data to pointer would be dereferenced
        // with an arbitrary word in it.
        local0_ = role == 0 ? Role::Pointer : role == 1 ? Role::Index : Role::Data;
        auto& c = program_.constraints;
        c.pointerLocals = kPointerLocals;
        c.indexLocals = kIndexLocals;
        // Offset 0 must also enter the constraints, or randomizeState would leave a random word in
        // a slot that the program dereferences or indexes with.
        if (local0_ == Role::Pointer) {
            c.pointerLocals.push_back(0);
        } else if (local0_ == Role::Index) {
            c.indexLocals.push_back(0);
        }
    }

    GeneratedProgram generate() {
        const int elements = 80 + rng_.below(80);
        for (int i = 0; i < elements; ++i) {
            // A pending load goes ahead of pops, fillers and cut points: the fold just written is
            // valid only if register 8 is loaded before anything reads it.
            if (needLoad_) {
                placeRegister8Load();
                continue;
            }
            // Temporaries live for a few elements, so that the program can
            // often be cut into shorter ones when a failure is narrowed down.
            if (depth_ > 0 && rng_.chance(40)) {
                pop();
            }
            if (depth_ == 0) {
                // A cut is the index of the line that follows it. It is taken with no temporary on
                // the stack and no load pending, so the lines between two cuts keep the stack
                // balanced.
                program_.cuts.push_back(program_.lines.size());
            }
            // Up to three fillers. One of them may pop a temporary, so depth_ can be smaller here
            // than when the cut point was considered.
            for (int f = rng_.below(4); f > 0; --f) {
                filler();
            }
            if (rng_.chance(6)) {
                nearMiss();
                continue;
            }
            const int rule = rng_.below(kRuleCount);
            // This rule leaves its constant on the stack, so room is made first to keep depth_
            // within kMaxDepth.
            if (rule == ruleFoldNegatedConstant && depth_ >= kMaxDepth) {
                pop();
            }
            pattern(rule);
        }
        // A loop and not a single call, since the pattern chosen to load register 8 may be a
        // folded clear, which asks for another load after itself.
        while (needLoad_) {
            placeRegister8Load();
        }
        // Leftover temporaries are popped so that the stack pointer ends where it began; the final
        // cut then equals the number of lines.
        while (depth_ > 0) {
            pop();
        }
        program_.cuts.push_back(program_.lines.size());
        return std::move(program_);
    }

  private:
    void emit(std::string line) { program_.lines.push_back(std::move(line)); }
    // Does nothing while a near miss is written, so the helpers it shares with the patterns do not
    // claim forms for lines that no rule takes.
    void form(const std::string& name) {
        if (counting_) {
            ++program_.forms[name];
        }
    }

    // Notes what the tool is expected to do with the lines just written: one use of the rule and
    // the number of lines by which the program should shrink.
    void applied(Rule rule, int linesRemoved) {
        ++program_.rewrites[rule];
        program_.linesRemoved += linesRemoved;
    }

    // A number as decimal text, or now and then as a difference "a-b".
    std::string number(int value) {
        // With k = 4, the value 12 becomes "16-4". Negative values stay plain.
        if (value >= 0 && rng_.chance(15)) {
            const int k = rng_.pick(std::vector<int>{2, 4, 10});
            form("expression a-b");
            return std::to_string(value + k) + "-" + std::to_string(k);
        }
        return std::to_string(value);
    }

    std::string immediate() {
        switch (rng_.below(5)) {
        case 0:
            return "-" + std::to_string(rng_.below(300));
        case 1:
            return rng_.pick(kTables);
        default:
            // The range exceeds 16 bits and wraps, so 0 to 4463 come up twice as often as larger
            // values.
            return number(rng_.below(70000) % 65536);
        }
    }

    std::vector<int> locals(Role role) const {
        std::vector<int> result = role == Role::Data      ? kDataLocals
                                  : role == Role::Pointer ? kPointerLocals
                                                          : kIndexLocals;
        // Offset 0 is missing from the fixed lists and joins the one role it has in this program,
        // in step with the constraints set by the constructor.
        if (local0_ == role) {
            result.push_back(0);
        }
        return result;
    }

    Var variable(Role role) {
        const auto& statics = role == Role::Data      ? kDataStatics
                              : role == Role::Pointer ? kPointerStatics
                                                      : kIndexStatics;
        if (rng_.chance(40)) {
            return {rng_.pick(statics), 0};
        }
        // Favour offset 0, the one that re-bases to "*14".
        if (local0_ == role && rng_.chance(50)) {
            return {"", 0};
        }
        return {"", rng_.pick(locals(role))};
    }

    // The displacement from R14 of a local, with the current temporaries and
    // `pushed` more bytes (a pattern's own pushes) on the stack.
    int displacement(int local, int pushed) const { return local + depth_ + pushed; }

    // The text is right only for the moment it is emitted, since depth_ must match the stack at
    // that line. Local 4 with one temporary (2 bytes) and one push of the pattern's own (2 bytes)
    // is written @8(14).
    std::string operand(const Var& v, int pushed) {
        if (!v.name.empty()) {
            return "@" + v.name;
        }
        return "@" + number(displacement(v.local, pushed)) + "(14)";
    }

    // -- fillers between the patterns ----------------------------------------

    // A comment or label line. Inside a pattern (`inPattern`) a label stands
    // alone, as the rules require of their pass-through line; elsewhere it may
    // carry an EQU. Both draw the same numbers, so the programs stay the same.
    std::string passThrough(bool inPattern) {
        switch (rng_.below(4)) {
        case 0:
            return "*";
        case 1:
            return "C$" + std::to_string(rng_.below(1000));
        case 2:
            return "C$L" + std::to_string(rng_.below(100)) + (inPattern ? "" : " EQU $");
        default:
            // The last two texts look like instructions, and would start a false match if a
            // comment's content were read as code.
            return "* " + rng_.pick(std::vector<std::string>{"x := x + 1", "LOOP", "store",
                                                             "MOV 14,8", " S 8,8"});
        }
    }

    // Any word the program may read outside a pattern: registers except R11,
    // statics, tables, locals, temporaries, absolute addresses.
    std::string source() {
        switch (rng_.below(7)) {
        case 0: {
            // BL leaves its return address in register 11. That address moves when lines before it
            // are removed, so reading it would make a correct rewrite look wrong.
            int r = rng_.below(16);
            return std::to_string(r == 11 ? 12 : r);
        }
        case 1:
            return "@" + rng_.pick(kDataStatics);
        case 2:
            return "@" + rng_.pick(rng_.chance(50) ? kPointerStatics : kTables);
        case 3:
            return "*14";
        case 4:
            return "@" + number(displacement(rng_.below(kLocalBytes / 2) * 2, 0)) + "(14)";
        case 5:
            // With depth_ 4 this names @0(14) or @2(14), the two temporaries. An empty stack has
            // no such word, so a fixed static address is read instead.
            return depth_ > 0 ? "@" + std::to_string(rng_.below(depth_ / 2) * 2) + "(14)"
                              : "@" + std::to_string(kDataBase);
        default:
            // The address may be odd; word instructions ignore its lowest bit, byte instructions
            // do not.
            return "@" + std::to_string(kHeap + rng_.below(kHeapSize));
        }
    }

    // A data variable that filler code may overwrite.
    std::string dataDestination() { return operand(variable(Role::Data), 0); }

    // Fillers write to scratch registers and data variables alone, which keeps pointers, indexes
    // and registers 8 to 10 as the patterns left them. They may also pop a temporary and so change
    // depth_.
    void filler() {
        const std::string r = std::to_string(rng_.pick(kScratch));
        switch (rng_.below(10)) {
        case 0:
        case 1:
            emit(passThrough(false));
            break;
        case 2:
            emit(" " + rng_.pick(std::vector<std::string>{"MOV", "A", "S", "SOC", "MOVB"}) + " " +
                 source() + "," + r);
            break;
        case 3:
            emit(" " + rng_.pick(std::vector<std::string>{"LI", "AI", "ANDI", "ORI"}) + " " + r +
                 "," + immediate());
            break;
        case 4:
            emit(" " +
                 rng_.pick(std::vector<std::string>{"INC", "INCT", "DEC", "DECT", "NEG", "CLR"}) +
                 " " + r);
            break;
        case 5:
            // A count of 0 is drawn too, for which the processor takes the count from register 0.
            emit(" SRL " + r + "," + std::to_string(rng_.below(16)));
            break;
        case 6:
            switch (rng_.below(4)) {
            case 0:
                emit(" " + rng_.pick(std::vector<std::string>{"MOV", "MOVB", "A", "SOC"}) + " " +
                     r + "," + dataDestination());
                break;
            case 1:
                emit(" " + rng_.pick(std::vector<std::string>{"CLR", "INCT", "DECT", "NEG"}) + " " +
                     dataDestination());
                break;
            default:
                emit(" MOV @" + rng_.pick(kDataStatics) + "," + r);
            }
            break;
        case 7: {
            // Walk a table through an auto-incremented register.
            const std::string pointer = std::to_string(rng_.pick(kScratch));
            // A scratch register can hold anything by now, so it is given a table's address right
            // before it is read through.
            emit(" LI " + pointer + "," + rng_.pick(kTables));
            emit(" " + rng_.pick(std::vector<std::string>{"MOV", "MOVB"}) + " *" + pointer + "+," +
                 r);
            form("filler auto-increment");
            break;
        }
        case 8:
            if (depth_ > 0) {
                pop();
            } else {
                emit(passThrough(false));
            }
            break;
        default:
            // Copying a working register into a scratch register lets a wrong value left in it by
            // a rewrite reach later results.
            emit(" MOV " + std::to_string(rng_.pick(std::vector<int>{8, 9, 10, 14, 15})) + "," + r);
        }
    }

    // Needs at least one temporary on the stack, which the callers check. Adding or moving the
    // word into a scratch register makes its value count in the result.
    void pop() {
        emit(" " + rng_.pick(std::vector<std::string>{"A", "MOV"}) + " *14+," +
             std::to_string(rng_.pick(kScratch)));
        depth_ -= 2;
    }

    // -- the address prefix and the stores of the stack-slot rules ------------

    struct Prefix {
        int offset; // from the stack pointer before the push
        int target; // the local stored into
    };

    // Writes the code that computes a data local's address and pushes it. The offset is the local
    // plus depth_: local 6 under one temporary gives AI 8,8. The push is not added to depth_,
    // because popAndStore takes it off again; operands written in between must pass it as `pushed`
    // instead.
    Prefix prefix() {
        std::vector<int> kinds = {3, 3};
        const bool slot0 = local0_ == Role::Data;
        // The bare stack pointer is the address of local 0 only when no temporary lies on top, and
        // that slot must be data to be stored into.
        if (depth_ == 0 && slot0) {
            kinds.push_back(1);
            kinds.push_back(1);
        }
        // Offset 2 is local 2 on an empty stack and local 0 under one temporary. Under two
        // temporaries it would overwrite one of them.
        if (depth_ == 0 || (depth_ == 2 && slot0)) {
            kinds.push_back(2);
            kinds.push_back(2);
        }
        const int kind = rng_.pick(kinds);
        form("prefix kind " + std::to_string(kind));
        if (depth_ > 0) {
            form("store under a temporary");
        }
        emit(" MOV 14,8");
        Prefix p{0, 0};
        if (kind == 1) {
            p = {0, -depth_};
        } else if (kind == 2) {
            emit(" INCT 8");
            p = {2, 2 - depth_};
        } else {
            // Works at any depth, and may also produce the offsets of the shorter kinds, such as
            // AI 8,0.
            const int target = rng_.pick(locals(Role::Data));
            p = {target + depth_, target};
            emit(" AI 8," + number(p.offset));
        }
        emit(" BL 15");
        return p;
    }

    // Ends a store begun by prefix(): the address comes off the stack into register 9 and the
    // value in register 8 goes through it. The byte form reads *10, which points at the low byte
    // of register 8. Callers pass false where the rule takes word stores only.
    void popAndStore(bool byteStoreAllowed) {
        emit(" MOV *14+,9");
        if (byteStoreAllowed && rng_.chance(40)) {
            emit(" MOVB *10,*9");
            form("store byte");
        } else {
            emit(" MOV 8,*9");
            form("store word");
        }
    }

    // A value operand of a store whose stack operands are re-based against the
    // prefix offset: a static, the stored slot ("*9"), the word at the stack
    // pointer ("*14") or another local ("@m(14)").
    std::string valueOperand(const Prefix& p) {
        // `local` is counted from the initial stack pointer, so on an empty stack the stored slot,
        // local 0 and a random local can coincide.
        int local = 0;
        switch (rng_.below(5)) {
        case 0:
            form("operand static");
            return "@" + rng_.pick(kDataStatics);
        case 1:
            local = p.target;
            break;
        case 2:
            local = depth_ == 0 ? 0 : p.target;
            break;
        default:
            local = rng_.below(kLocalBytes / 2) * 2;
        }
        // Takes off the prefix's push to see the offset as it was before. With one temporary,
        // local 4 is written @8(14) and re-based to 6: it counts as *9 if the prefix offset is 6,
        // else as @6(14). The slot is tested first, so offset 0 counts as *9 when it is also the
        // stored slot.
        const int rebased = displacement(local, 2) - 2;
        form(rebased == p.offset ? "operand *9" : rebased == 0 ? "operand *14" : "operand @m(14)");
        return "@" + number(displacement(local, 2)) + "(14)";
    }

    // Index or pointer operands are re-based on their own ("*14" or "@m(14)").
    std::string ownOperand(const Var& v, int pushed, const std::string& rule) {
        if (v.name.empty()) {
            // A displacement of 2 is the word at the stack pointer as it was before the prefix's
            // push, hence *14.
            form(rule + (displacement(v.local, pushed) == 2 ? " *14" : " @m(14)"));
        } else {
            form(rule + " static");
        }
        return operand(v, pushed);
    }

    // An optional load from the address in R8: none, a word, or a byte moved to
    // the low half. Returns its lines.
    std::vector<std::string> optionalLoad(bool word, bool byte, const std::string& rule) {
        // Returns the lines without emitting them, because constant() must know whether a load
        // follows before the LI ahead of it is written.
        std::vector<int> choices = {0};
        if (word) {
            choices.push_back(1);
        }
        if (byte) {
            choices.push_back(2);
        }
        const int choice = rng_.pick(choices);
        form(rule + (choice == 0 ? " no load" : choice == 1 ? " word load" : " byte load"));
        if (choice == 1) {
            return {" MOV *8,8"};
        }
        if (choice == 2) {
            // MOVB fills the high half of register 8; the shift brings the byte down and clears
            // the high half.
            return {" MOVB *8,8", " SRL 8,8"};
        }
        return {};
    }

    void emit(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            emit(line);
        }
    }

    // The constant of a computed address: a table when something is loaded
    // from it, anything otherwise.
    std::string constant(const std::vector<std::string>& load) {
        return load.empty() ? immediate() : rng_.pick(kTables);
    }

    // Writes one instance of the rule's sequence and records the expected rewrite. The stack ends
    // level except after ruleFoldNegatedConstant, and the two cases that set needLoad_ are
    // complete only once the next element has loaded register 8.
    void pattern(int rule) {
        switch (rule) {
        case ruleFoldRegisterCopy: {
            emit(" MOV " + operand(variable(Role::Pointer), 0) + ",8");
            emit(" MOV 8,9");
            // Register 8 gets a new value while register 9 keeps the pointer, so the first two
            // lines can become one move straight into register 9.
            emitRegister8Load(false);
            const bool byte = rng_.chance(40);
            emit(byte ? " MOVB *10,*9" : " MOV 8,*9");
            form(byte ? "copy byte store" : "copy word store");
            applied(ruleFoldRegisterCopy, 1);
            break;
        }
        case ruleDropReloadAfterIncDec: {
            const Var counter = variable(Role::Data);
            emit(std::string(rng_.chance(50) ? " INC " : " DEC ") + operand(counter, 0));
            // Another variable is as good as the counter here: the loaded value is overwritten
            // before use either way.
            emit(" MOV " + operand(rng_.chance(60) ? counter : variable(Role::Data), 0) + ",8");
            emit(passThrough(true));
            needLoad_ = true;
            applied(ruleDropReloadAfterIncDec, 1);
            break;
        }
        case ruleFoldClearStore:
            emit(" S 8,8");
            emit(" MOV 8," + dataDestination());
            emit(passThrough(true));
            // The zero in register 8 must not be read afterwards, or clearing the memory word
            // directly would change the result.
            needLoad_ = true;
            applied(ruleFoldClearStore, 1);
            break;
        case ruleFoldNegatedConstant:
            emit(" LI 8," + std::string(rng_.chance(10) ? "0" : "") +
                 std::to_string(rng_.below(65536)));
            emit(" NEG 8");
            emit(" BL 15");
            // The pushed constant stays as a temporary for later elements, so from here on stack
            // operands are 2 higher.
            depth_ += 2;
            applied(ruleFoldNegatedConstant, 1);
            break;
        case ruleStoreImmediateOp: {
            const Prefix p = prefix();
            // For a store into local 4 on an empty stack the lines so far are MOV 14,8, AI 8,4 and
            // BL 15, and an operand naming the same slot is @6(14), as the push moved the stack
            // pointer by 2.
            emit(" MOV " + valueOperand(p) + ",8");
            emit(" " + rng_.pick(std::vector<std::string>{"AI", "ANDI", "ORI"}) + " 8," +
                 immediate());
            popAndStore(true);
            applied(ruleStoreImmediateOp, 2);
            break;
        }
        case ruleStoreMemoryOp: {
            const Prefix p = prefix();
            emit(" MOV " + valueOperand(p) + ",8");
            emit(" " + rng_.pick(std::vector<std::string>{"A", "S", "SOC"}) + " " +
                 valueOperand(p) + ",8");
            popAndStore(true);
            applied(ruleStoreMemoryOp, 2);
            break;
        }
        case ruleStoreBytePostIncrement: {
            prefix();
            const Var pointer = variable(Role::Pointer);
            Var incremented = pointer;
            if (rng_.chance(35)) {
                // Draws again until the variable differs, which needs at least two pointer
                // variables to end.
                while (incremented == pointer) {
                    incremented = variable(Role::Pointer);
                }
                form("post-increment other slot");
            } else {
                form("post-increment same slot");
            }
            emit(" MOV " + ownOperand(pointer, 2, "post-increment") + ",8");
            // Register 8 already holds the old pointer, so the byte is read from where it pointed
            // before the increment.
            emit(" INC " + ownOperand(incremented, 2, "post-increment"));
            emit(" MOVB *8,8");
            emit(" SRL 8,8");
            popAndStore(true);
            applied(ruleStoreBytePostIncrement, 2);
            break;
        }
        case ruleStoreWordIndexed:
            prefix();
            emit(" LI 8," + rng_.pick(kTables));
            emit(" BL 15");
            // The slot's address and the table's address are both on the stack now, hence 4 pushed
            // bytes: local 0 without temporaries is @4(14).
            emit(" MOV " + ownOperand(variable(Role::Index), 4, "word indexed") + ",8");
            // Doubles the index into a word offset; the next line adds the table's address and
            // pops it. Index 5 in the table at 0x6000 gives 0x600A.
            emit(" A 8,8");
            emit(" A *14+,8");
            emit(optionalLoad(true, false, "word indexed"));
            popAndStore(false);
            applied(ruleStoreWordIndexed, 2);
            break;
        case ruleStoreByteIndexed: {
            prefix();
            emit(" LI 8," + rng_.pick(kTables));
            // Byte elements need no doubling, so the index is added straight to the table's
            // address and one push, the slot's address, is on the stack.
            emit(" A " + ownOperand(variable(Role::Index), 2, "byte indexed") + ",8");
            emit(optionalLoad(false, true, "byte indexed"));
            popAndStore(false);
            applied(ruleStoreByteIndexed, 2);
            break;
        }
        case ruleStoreConstantOffset: {
            prefix();
            const std::vector<std::string> load = optionalLoad(true, true, "constant offset");
            emit(" LI 8," + constant(load));
            // At most 63, so a load that follows stays within the table chosen.
            emit(" AI 8," + number(rng_.below(64)));
            emit(load);
            popAndStore(false);
            applied(ruleStoreConstantOffset, 2);
            break;
        }
        case ruleStoreConstant: {
            prefix();
            const std::vector<std::string> load = optionalLoad(true, true, "constant");
            emit(" LI 8," + constant(load));
            emit(load);
            popAndStore(false);
            applied(ruleStoreConstant, 2);
            break;
        }
        default:
            break;
        }
    }

    // The line after a dropped reload or a folded clear must load register 8
    // again: a standalone load, or the first line of a pattern that loads it.
    void placeRegister8Load() {
        // Cleared before the pattern is written, since that pattern may set it again for its own
        // successor.
        needLoad_ = false;
        if (rng_.chance(50)) {
            // ruleDropReloadAfterIncDec is left out because it starts with INC or DEC, which does
            // not load register 8.
            std::vector<int> rules = {
                ruleFoldRegisterCopy, ruleFoldClearStore,         ruleStoreImmediateOp,
                ruleStoreMemoryOp,    ruleStoreBytePostIncrement, ruleStoreWordIndexed,
                ruleStoreByteIndexed, ruleStoreConstantOffset,    ruleStoreConstant};
            // At full depth the constant's push has no room, and a pop here would come between the
            // fold and the load it waits for.
            if (depth_ < kMaxDepth) {
                rules.push_back(ruleFoldNegatedConstant);
            }
            form("reload by a pattern");
            pattern(rng_.pick(rules));
            return;
        }
        form("reload by a load line");
        emitRegister8Load(true);
    }

    // One line that loads register 8 without reading it: S 8,8, LI 8,n or MOV @x,8, and with
    // `withStack` also MOV 14,8 and MOV *14,8.
    void emitRegister8Load(bool withStack) {
        switch (rng_.below(withStack ? 5 : 3)) {
        case 0:
            emit(" S 8,8");
            break;
        case 1:
            emit(" LI 8," + immediate());
            break;
        case 2:
            emit(" MOV " + operand(variable(Role::Data), 0) + ",8");
            break;
        case 3:
            emit(" MOV 14,8");
            break;
        default:
            emit(" MOV *14,8");
        }
    }

    // Sequences close to a pattern that no rule may take.
    void nearMiss() {
        form("near miss");
        // Switched off after the near miss itself is counted. The cases below must break rather
        // than return, or counting would stay off for the rest of the program.
        counting_ = false;
        switch (rng_.below(4)) {
        case 0: // a computed-address store ending in a byte store
            prefix();
            emit(" LI 8," + std::to_string(rng_.below(100)));
            // The pop and the store are spelled out because popAndStore could choose a word store,
            // which would turn this into a real ruleStoreConstant.
            emit(" MOV *14+,9");
            emit(" MOVB *10,*9");
            break;
        case 1: { // a post-decrement
            prefix();
            const Var pointer = variable(Role::Pointer);
            emit(" MOV " + operand(pointer, 2) + ",8");
            // DEC where the rule needs INC; the rest matches the post-increment pattern line for
            // line.
            emit(" DEC " + operand(pointer, 2));
            emit(" MOVB *8,8");
            emit(" SRL 8,8");
            popAndStore(true);
            break;
        }
        case 2: // a copy to R9 that is stored elsewhere
            emit(" MOV " + operand(variable(Role::Data), 0) + ",8");
            emit(" MOV 8,9");
            emit(" LI 8," + std::to_string(rng_.below(100)));
            emit(" MOV 8," + dataDestination());
            break;
        default: { // a reload that is used before the next load
            const Var counter = variable(Role::Data);
            emit(" INC " + operand(counter, 0));
            emit(" MOV " + operand(counter, 0) + ",8");
            // Reads register 8 before LI loads it again, so dropping the reload would add a stale
            // value to the scratch register.
            emit(" A 8," + std::to_string(rng_.pick(kScratch)));
            emit(passThrough(false));
            emit(" LI 8,1");
        }
        }
        counting_ = true;
    }

    Rng rng_;
    Role local0_ = Role::Data;
    // Bytes of temporaries on the stack between elements, a multiple of 2 up to kMaxDepth. Pushes
    // that a pattern undoes itself are not included.
    int depth_ = 0;
    // True from a dropped reload or folded clear until placeRegister8Load has run.
    bool needLoad_ = false;
    bool counting_ = true; // off while a near miss is written
    GeneratedProgram program_;
};

} // namespace

const char* ruleName(int rule) {
    // The order must be that of the rule constants, which index it. A rule added without a name
    // here would leave a null pointer at the end.
    static const char* const names[kRuleCount] = {
        "ruleFoldRegisterCopy",       "ruleDropReloadAfterIncDec", "ruleFoldClearStore",
        "ruleFoldNegatedConstant",    "ruleStoreImmediateOp",      "ruleStoreMemoryOp",
        "ruleStoreBytePostIncrement", "ruleStoreWordIndexed",      "ruleStoreByteIndexed",
        "ruleStoreConstantOffset",    "ruleStoreConstant"};
    return rule >= 0 && rule < kRuleCount ? names[rule] : "?";
}

// Built at the first call and shared afterwards, so a name stands for one address in programs and
// states alike.
const SymbolTable& programSymbols() {
    static const SymbolTable symbols = [] {
        SymbolTable table;
        const auto place = [&](const std::vector<std::string>& names, std::uint16_t base,
                               int step) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The second data static lands at 0x2002, the third table at 0x6800.
                table[names[i]] = static_cast<std::uint16_t>(base + step * static_cast<int>(i));
            }
        };
        place(kDataStatics, kDataBase, 2);
        place(kPointerStatics, kPointerBase, 2);
        place(kIndexStatics, kIndexBase, 2);
        place(kTables, kTableBase, 0x400);
        table["OFS"] = kOfs;
        table["FRAME"] = kFrame;
        return table;
    }();
    return symbols;
}

GeneratedProgram generateProgram(std::uint64_t seed) {
    return Generator(seed).generate();
}

// The order matters: random memory first, then the values that must be bounded written over it.
// The registers live in memory as well, so setting them before the load would lose them.
void randomizeState(Machine& machine, const StateConstraints& constraints, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<std::uint8_t> image(Machine::kMemorySize);
    for (std::size_t address = 0; address < image.size(); address += 8) {
        // One draw fills eight bytes, which needs a memory size divisible by 8.
        std::uint64_t bits = rng.next();
        for (std::size_t i = 0; i < 8; ++i, bits >>= 8) {
            image[address + i] = static_cast<std::uint8_t>(bits);
        }
    }
    machine.load(image);
    const auto setWord = [&](std::uint16_t address, int value) {
        // Words are stored high byte first: 0x1234 puts 0x12 at the address and 0x34 after it.
        machine.poke(address, static_cast<std::uint8_t>(value >> 8));
        machine.poke(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value));
    };
    const auto pointerValue = [&] { return kHeap + rng.below(kHeapSize); };
    const auto indexValue = [&] { return rng.below(kIndexLimit); };

    // Register 8 occupies bytes 16 and 17 of the workspace, so this is the address of its low
    // byte, the one MOVB *10 stores.
    machine.setReg(10, static_cast<std::uint16_t>(machine.workspacePointer() + 17));
    const auto stackPointer =
        static_cast<std::uint16_t>(kStackTopLow + 2 * rng.below(kStackTopRange / 2));
    machine.setReg(14, stackPointer);
    const SymbolTable& symbols = programSymbols();
    for (const std::string& name : kPointerStatics) {
        setWord(symbols.at(name), pointerValue());
    }
    for (const std::string& name : kIndexStatics) {
        setWord(symbols.at(name), indexValue());
    }
    for (int local : constraints.pointerLocals) {
        setWord(static_cast<std::uint16_t>(stackPointer + local), pointerValue());
    }
    for (int local : constraints.indexLocals) {
        setWord(static_cast<std::uint16_t>(stackPointer + local), indexValue());
    }
    // The status flags and interrupt mask, and the CRU bits.
    machine.setStatus(static_cast<std::uint16_t>(rng.next() & kStatusFlagsAndMask));
    // Each draw supplies 64 bits, so kCruBits has to be a multiple of 64.
    for (int bit = 0; bit < kCruBits; bit += 64) {
        const std::uint64_t bits = rng.next();
        for (int i = 0; i < 64; ++i) {
            machine.setCruBit(bit + i, (bits >> i & 1) != 0);
        }
    }
}

} // namespace semantics
