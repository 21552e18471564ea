#include "o2_program_generator.h"

#include "rng.h"

#include <cstdio>

namespace semantics {

namespace {

// Deciders of both registers' proofs.
const char* const kEnd = "the end of the program";
// proveDead returns this string, the next one or kEnd when its walk runs out before a line
// decides. placedDeciders lists the same constants, so both sides compare equal.
const char* const kBeyondLookahead = "beyond the lookahead";
const char* const kBeyondWindow = "beyond the window's reach";
const char* const kCall = "BL @F";
const char* const kJump = "JMP";
const char* const kConditionalJump = "a conditional jump";
const char* const kReturn = "B *11";
const char* const kDirective = "DATA 3";
const char* const kLabelledLine = "a label with an instruction";
const char* const kLeadingZero = "a register with a leading zero";
const char* const kThrough10 = "MOV *10,7";
// This label and the next go on lines that belong to a store's own pattern. The pop has the same
// text as a placed "MOV *14+,9", so without its own label the two deciders could not be told
// apart.
const char* const kLaterPrefix = "a later store's MOV 14,8";
const char* const kLaterPop = "a later store's pop into R9";

// Registers that may be loaded freely as a pointer or an index. Left out are 8 and 9, which the
// proofs are about, 10, through which byte stores read, 11, which BL overwrites, the stack pointer
// 14, and 15, the target of the push call.
const std::vector<int> kBases = {1, 2, 3, 4, 5, 6, 7, 12, 13};

// Operations that read the register they combine with itself (S, SZC and XOR do not).
const std::vector<std::string> kSelfReads = {"A", "SOC", "MOV", "C", "AB", "SB", "SZCB"};
// One label stands for all the mnemonics in kSelfReads, so the drawn mnemonic does not split the
// decider into seven.
const char* const kNineWithItself = "R9 with itself (A, SOC, MOV, ...)";
const char* const kEightWithItself = "R8 with itself (A, SOC, MOV, ...)";

class O2Generator {
  public:
    explicit O2Generator(std::uint64_t seed) : rng_(seed) {
        out_.program.constraints.pointerLocals = kPointerLocals;
        out_.program.constraints.indexLocals = kIndexLocals;
    }

    // Statements, each with the lines that decide its proofs, the last perhaps without; then the
    // program's temporaries popped.
    O2Program generate() {
        const int statements = 26 + rng_.below(12);
        for (int i = 0; i < statements; ++i) {
            // A cut is recorded only where the stack is level and no proof is waiting for a store.
            // Its value is the index of the next line to be appended, and it also fits
            // program.lines, which gets one entry for each note.
            if (depth_ == 0 && !storeNext_) {
                out_.program.cuts.push_back(out_.notes.size());
            }
            statement(true);
        }
        // The last statement's proofs run into the end of the program, past pops.
        if (storeNext_ || rng_.chance(60)) {
            // When a store is still owed, this statement is that store. Passing false keeps it
            // from placing deciding lines, so it cannot ask for yet another store, and its own
            // proofs run on into the pops below or the end.
            statement(false);
        }
        // Each pop lowers depth_ by 2, so the program ends with the stack pointer back where it
        // started.
        while (depth_ > 0) {
            popTemporary();
        }
        out_.program.cuts.push_back(out_.notes.size());
        for (const NotedLine& line : out_.notes) {
            out_.program.lines.push_back(line.text);
        }
        return std::move(out_);
    }

  private:
    // -- lines --------------------------------------------------------------------------------

    // A line of the program with its bearings and label; its effect on C and OV is read from
    // the text unless `carry` says otherwise.
    void line(const std::string& text, Bearing r8, Bearing r9, const std::string& label = "",
              Carry carry = Carry::Keeps) {
        // Carry::Keeps doubles as the default meaning "read it from the text", so a caller can
        // force Sets or Breaks here but cannot force Keeps on a line whose text says otherwise.
        add({text, r8, r9, carry == Carry::Keeps ? carryOf(text) : carry, label});
    }

    // Appends a noted line and follows what it does to C and OV.
    void add(const NotedLine& noted) {
        out_.notes.push_back(noted);
        // A line that keeps the flags leaves the earlier knowledge standing. Otherwise Sets makes
        // C and OV known again, and another value makes them unknown until the next setting line.
        if (noted.carry != Carry::Keeps) {
            carryKnown_ = noted.carry == Carry::Sets;
        }
    }

    // A label for a jump or a line of its own.
    // Labels the program defines, C$500 to C$999, and jump targets that no line defines alone:
    // the value bodies jump to C$0 to C$499, these lines to C$1000 and above. The proofs stop at
    // such a jump, as the sites expect: one they could follow to a label ahead would prove more.
    std::string label() { return "C$" + std::to_string(500 + rng_.below(500)); }
    std::string missingLabel() { return "C$" + std::to_string(1000 + rng_.below(1000)); }

    // Lines that neither proof stops at: comments, labels alone, work on scratch registers and
    // static data.
    void passLines(int most) {
        // Places between 0 and `most` lines, so a caller cannot count on a gap being there.
        for (int n = rng_.below(most + 1); n > 0; --n) {
            const std::string r = std::to_string(rng_.pick(kScratch));
            switch (rng_.below(6)) {
            case 0:
                line("*", Bearing::Pass, Bearing::Pass);
                break;
            case 1:
                line(label(), Bearing::Pass, Bearing::Pass);
                break;
            case 2:
                line(" MOV @" + rng_.pick(kDataStatics) + "," + r, Bearing::Pass, Bearing::Pass);
                break;
            case 3:
                line(" INC @" + rng_.pick(kDataStatics), Bearing::Pass, Bearing::Pass);
                break;
            case 4:
                line(" SRL " + r + "," + std::to_string(1 + rng_.below(15)), Bearing::Pass,
                     Bearing::Pass);
                break;
            default:
                line(" A " + r + "," + std::to_string(rng_.pick(kScratch)), Bearing::Pass,
                     Bearing::Pass);
            }
        }
    }

    // A scratch register (not register 0, which cannot index) loaded with a pointer into the
    // heap or a table, or with an index.
    std::string pointer() {
        // The load is appended here, as a side effect of building an operand. A caller must
        // therefore finish its operands before it records site.first, or the load would land
        // inside the pattern.
        const std::string r = std::to_string(rng_.pick(kBases));
        if (rng_.chance(70)) {
            line(" MOV @" + rng_.pick(kPointerStatics) + "," + r, Bearing::Pass, Bearing::Pass);
        } else {
            line(" LI " + r + "," + rng_.pick(kTables), Bearing::Pass, Bearing::Pass);
        }
        return r;
    }

    // A scratch register that can index, loaded with an index below kIndexLimit.
    std::string index() {
        const std::string r = std::to_string(rng_.pick(kBases));
        line(" MOV @" + rng_.pick(kIndexStatics) + "," + r, Bearing::Pass, Bearing::Pass);
        return r;
    }

    // The stack operand, outside a store, of a local at `local` bytes from the initial stack
    // pointer.
    std::string local(int local) const { return "@" + std::to_string(local + depth_) + "(14)"; }

    // A word the folds may write: a data static or local, or a heap or table word through a
    // register loaded first. Starts with "@" where `symbolic`.
    std::string writableMemory(bool symbolic) {
        // The range of the draw does the filtering: with `symbolic` only cases 0 to 3 can come up,
        // and those start with "@". The other two give "*r", "*r+" and "@2(r)".
        switch (rng_.below(symbolic ? 4 : 6)) {
        case 0:
        case 1:
            return "@" + rng_.pick(kDataStatics);
        case 2:
            // Gives the locals at 0, 2, ... 12. The local at 14 is left out because combine loads
            // it as a pointer, and a fold writing there would spoil it.
            return local(2 * rng_.below(7));
        case 3:
            return "@" + rng_.pick(kTables) + "(" + index() + ")";
        case 4:
            return "*" + pointer() + (rng_.chance(50) ? "+" : "");
        default:
            return "@2(" + pointer() + ")";
        }
    }

    // A word the folds may read.
    std::string readableMemory(bool symbolic) {
        // Reads may use a wider range of locals than writes, including the words that
        // writableMemory keeps its hands off.
        if (rng_.chance(30)) {
            return local(2 * rng_.below(kLocalBytes / 2));
        }
        return writableMemory(symbolic);
    }

    // -- statements ---------------------------------------------------------------------------

    // One statement; with `followed`, then the lines that decide its proofs.
    void statement(bool followed) {
        // Pass lines may stand even before a store that a proof is waiting for, since both proofs
        // walk over them.
        passLines(1);
        if (storeNext_) {
            // Cleared before the store is built, because the lines placed after that store may set
            // it again for the statement after.
            storeNext_ = false;
            store(followed);
            return;
        }
        // Out of 100 draws, 52 give a store, 12 a combine, 10 a reload and 8 a clear. Draws 82 to
        // 90 push while there is room. At kMaxDepth they pop instead, as draws from 91 up do when
        // something is on the stack.
        const int kind = rng_.below(100);
        if (kind < 52) {
            store(followed);
        } else if (kind < 64) {
            combine(followed);
        } else if (kind < 74) {
            reload(followed);
        } else if (kind < 82) {
            clear(followed);
        } else if (kind < 91 && depth_ < kMaxDepth) {
            pushTemporary();
        } else if (depth_ > 0) {
            popTemporary();
        } else {
            passLines(3);
        }
    }

    // A temporary of the program pushed, by BL 15 or inline.
    void pushTemporary() {
        if (rng_.chance(50)) {
            // The call pushes register 8, so it counts as a read of it. The inline form below
            // pushes a scratch register, and register 8's proof may walk past it.
            line(" BL 15", Bearing::Read, Bearing::Pass, "BL 15");
        } else {
            line(" DECT 14", Bearing::Pass, Bearing::Pass);
            line(" MOV " + std::to_string(rng_.pick(kScratch)) + ",*14", Bearing::Pass,
                 Bearing::Pass);
        }
        depth_ += 2;
    }

    // The program's top temporary popped into a scratch register.
    void popTemporary() {
        // "A *14+,r" pops just as MOV does, because the autoincrement on register 14 releases the
        // word whatever the operation does with it.
        line(" " + rng_.pick(std::vector<std::string>{"MOV", "A"}) + " *14+," +
                 std::to_string(rng_.pick(kScratch)),
             Bearing::Pass, Bearing::Pass);
        depth_ -= 2;
    }

    // A store into a data local or a program temporary: the prefix, a value body, the pop and
    // the store; with `followed`, then lines that decide the proofs for registers 9 and 8.
    void store(bool followed) {
        O2Site site;
        StoreFrame frame;
        frame.programDepth = depth_;
        // The slot: a data local or a program temporary.
        std::string prefixLine;
        int prefixKind = rng_.below(3);
        if (prefixKind == 0) {
            site.forms.push_back("prefix MOV 14,8");
        } else if (prefixKind == 1) {
            // INCT adds 2 to the copied stack pointer, so the slot is the second word from the top
            // of the stack.
            frame.slotOffset = 2;
            site.forms.push_back("prefix INCT 8");
        } else {
            // `target` counts from the initial stack pointer and slotOffset from the current one.
            // With depth_ 4 and target 6 the prefix adds 10.
            int target = 2 * rng_.below(7);
            if (rng_.chance(25)) {
                // Subtracting depth_ here cancels the addition below, so slotOffset comes out as
                // exactly kOfs or kFrame, the only values offsetText can write as a name.
                target = (rng_.chance(50) ? kOfs : kFrame) - depth_; // a name may stand for it
            } else if (depth_ > 0 && rng_.chance(25)) {
                // Picks one of the program's own temporaries. With depth_ 4 the target is -2 or
                // -4, which makes slotOffset 2 or 0, so it stays between the top of the stack and
                // the initial stack pointer.
                target = -2 * (1 + rng_.below(depth_ / 2));
            }
            frame.slotOffset = target + depth_;
            prefixLine = " AI 8," + offsetText(frame.slotOffset, site.forms);
            // The reference points into site.forms and would dangle after the next push_back, so
            // it is used up on the following line.
            const std::string& offsetForm = site.forms.back();
            // Only the plain decimal and the difference count as known offsets. Names and hex
            // leave the flag false, and the body generator receives it in the frame.
            frame.offsetKnown = offsetForm == "prefix AI 8,n" || offsetForm == "prefix AI 8,a-b";
        }
        frame.pushByCall = rng_.chance(60);
        site.forms.push_back(frame.pushByCall ? "push BL 15" : "push DECT 14/MOV 8,*14");
        const bool byte = rng_.chance(35);
        site.forms.push_back(byte ? "store MOVB *10,*9" : "store MOV 8,*9");
        if (depth_ > 0) {
            site.forms.push_back("store under a temporary");
        }
        int decline = declineNone;
        if (rng_.chance(30)) {
            decline = 1 + rng_.below(kBodyDeclineCount - 1);
            // Register 11 is overwritten by the pattern only when BL 15 does the push. With an
            // inline push the reason does not arise, so a body that reads register 8 takes its
            // place.
            if (decline == declineReads11 && !frame.pushByCall) {
                decline = declineReads8;
            }
        }
        if (!frame.pushByCall) {
            // Half the time register 11 gets a constant first, which makes its value the same in
            // the input and in rewritten programs, and so readable by the body. This line comes
            // before site.first and is not part of the pattern.
            if (!r11Consistent_ && rng_.chance(50)) {
                line(" LI 11,>4E2", Bearing::Pass, Bearing::Pass);
                r11Consistent_ = true;
            }
            frame.r11Readable = r11Consistent_;
        }
        const bool longBody = followed && rng_.chance(5);
        // A byte store never asks for a body that ends in a load, matching mayMerge below, which
        // is limited to word stores.
        frame.endWithLoad = !byte && rng_.chance(40);
        const int steps = longBody ? 6 + rng_.below(3) : 1 + rng_.below(7);
        ValueBody body = generateValueBody(rng_, frame, decline, steps, rng_.chance(10) ? 1 : 0);
        if (longBody) {
            // Comments among the value lines bring the pattern to 50 to 56 lines: the store's
            // turn sees it whole, and the window ends a few lines after it.
            const std::size_t around = (prefixKind == 0 ? 2 : 3) + (frame.pushByCall ? 0 : 1) + 2;
            const std::size_t lines = 50 + static_cast<std::size_t>(rng_.below(7)) - around;
            while (body.lines.size() < lines) {
                // The upper bound includes the end, so a comment may land before the first value
                // line, between two of them or after the last.
                const auto at = rng_.below(static_cast<int>(body.lines.size()) + 1);
                body.lines.insert(
                    body.lines.begin() + at,
                    NotedLine{"*", Bearing::Unknown, Bearing::Pass, Carry::Keeps, ""});
            }
        }

        site.first = out_.notes.size();
        // Sets register 8 from the stack pointer without reading it. An earlier statement's proof
        // for register 8 therefore ends here and does not reach the reads that follow in this
        // pattern.
        line(" MOV 14,8", Bearing::Set, Bearing::Pass, kLaterPrefix);
        if (prefixKind == 1) {
            // Marked as breaking C and OV although the instruction sets them: a rewrite may drop
            // the line, and then the flags it leaves would differ between input and output.
            line(" INCT 8", Bearing::Read, Bearing::Pass, "", Carry::Breaks);
        } else if (prefixKind == 2) {
            line(prefixLine, Bearing::Read, Bearing::Pass, "", Carry::Breaks);
        }
        if (frame.pushByCall) {
            line(" BL 15", Bearing::Read, Bearing::Pass);
        } else {
            line(" DECT 14", Bearing::Pass, Bearing::Pass, "", Carry::Breaks);
            line(" MOV 8,*14", Bearing::Read, Bearing::Pass);
        }
        for (const NotedLine& value : body.lines) {
            add(value);
        }
        // Overwrites register 9 with the pushed slot address, so an earlier proof for register 9
        // can end here as dead.
        line(" MOV *14+,9", Bearing::Pass, Bearing::Set, kLaterPop);
        // The word store takes its value from register 8. The byte store takes it through register
        // 10, which points at register 8's low byte, so both forms read register 8 as well as
        // register 9.
        line(byte ? " MOVB *10,*9" : " MOV 8,*9", Bearing::Read, Bearing::Read);
        site.last = out_.notes.size() - 1;
        site.decline = decline;
        site.forms.insert(site.forms.end(), body.forms.begin(), body.forms.end());
        site.mayMerge = body.endsWithMemoryLoad && !byte;
        for (const std::string& form : body.forms) {
            // Relies on the wording of the form names: a single body form containing "slot" is
            // enough to set the flag, so renaming a form can change it.
            site.namesSlot = site.namesSlot || form.find("slot") != std::string::npos;
        }
        out_.sites.push_back(site);
        // BL 15 leaves its return address in register 11, and a rewrite may remove this store's
        // push. The register stays comparable if the body itself pushes by call, or if this push
        // was inline and it was comparable before.
        r11Consistent_ = body.pushesByCall || (!frame.pushByCall && r11Consistent_);
        if (!followed) {
            return;
        }
        if (longBody) {
            windowEdge(site);
        } else {
            passLines(2);
            // A false result means register 8 is decided too, or left to the store that comes
            // next, so nothing more may be placed.
            if (!followRegister9()) {
                return;
            }
        }
        // In the remaining quarter no line is placed for register 8, and its proof runs on into
        // the next statement.
        if (rng_.chance(75)) {
            passLines(1);
            followRegister8();
        }
    }

    // The AI prefix's immediate for `offset`: decimal, a difference, a name or hex.
    std::string offsetText(int offset, std::vector<std::string>& forms) {
        // Names need both a draw of 0 to 2 and a matching offset; otherwise those draws fall into
        // the difference form. An offset of 10 can come out as "14-4", ">A" or "10".
        const int kind = rng_.below(10);
        if (kind < 3 && (offset == kOfs || offset == kFrame)) {
            forms.push_back("prefix AI 8,name");
            return offset == kOfs ? "OFS" : "FRAME";
        }
        if (kind < 5) {
            forms.push_back("prefix AI 8,a-b");
            return std::to_string(offset + 4) + "-4";
        }
        if (kind < 7) {
            forms.push_back("prefix AI 8,>hex");
            char text[8];
            std::snprintf(text, sizeof text, ">%X", static_cast<unsigned>(offset));
            return text;
        }
        forms.push_back("prefix AI 8,n");
        return std::to_string(offset);
    }

    // After a long store: comments up to a setter of register 9 that lies just inside or just
    // outside the window of the store's turn.
    void windowEdge(const O2Site& site) {
        // The window ends before first + kWindowReach. The draws 0 and 1 put the setter on the
        // last two lines inside it, and 2 and 3 put it on the first two lines outside, where
        // proveDead answers kBeyondWindow.
        const std::size_t setter = site.first + kWindowReach - 2 + rng_.below(4);
        while (out_.notes.size() < setter) {
            line("*", Bearing::Pass, Bearing::Pass);
        }
        line(" MOV @" + rng_.pick(kPointerStatics) + ",9", Bearing::Pass, Bearing::Set,
             "MOV @P,9 after comments");
    }

    // A line that decides register 9's proof after a store, or none (the next store's pop
    // decides). Returns false when it decides register 8's as well.
    bool followRegister9() {
        const std::string pointerStatic = rng_.pick(kPointerStatics);
        switch (rng_.below(28)) {
        case 0:
            // A pop needs something to pop, so on a level stack a temporary is pushed first. It
            // comes from a scratch register, which keeps register 8's proof undecided.
            if (depth_ == 0) {
                line(" DECT 14", Bearing::Pass, Bearing::Pass);
                line(" MOV " + std::to_string(rng_.pick(kScratch)) + ",*14", Bearing::Pass,
                     Bearing::Pass);
                depth_ += 2;
            }
            line(" MOV *14+,9", Bearing::Pass, Bearing::Set, "MOV *14+,9");
            depth_ -= 2;
            return true;
        case 1:
            line(" MOV @" + pointerStatic + ",9", Bearing::Pass, Bearing::Set, "MOV @P,9");
            return true;
        case 2:
            line(" LI 9," + rng_.pick(kTables), Bearing::Pass, Bearing::Set, "LI 9,n");
            return true;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: {
            // The last three make the register 0 whatever it held, so they count as setting it
            // although they name it as a source.
            const char* const setters[] = {"CLR 9", "SETO 9",  "STWP 9",
                                           "S 9,9", "XOR 9,9", "SZC 9,9"};
            const std::string text = setters[rng_.below(6)];
            line(" " + text, Bearing::Pass, Bearing::Set, text);
            return true;
        }
        case 9:
            // For STCR a count of 0 means 16 bits, so the whole register is written.
            line(" STCR 9,0", Bearing::Pass, Bearing::Set, "STCR 9,0");
            return true;
        case 10:
            line(" MOV 8,9", Bearing::Read, Bearing::Set, "MOV 8,9");
            return false;
        case 11:
            // MPY multiplies by register 8 and leaves the 32-bit product in 8 and 9. It reads the
            // first and overwrites the second, which decides both proofs at once.
            line(" MPY @" + rng_.pick(kDataStatics) + ",8", Bearing::Read, Bearing::Set,
                 "MPY @X,8");
            return false;
        case 12:
        case 13:
            // The next store decides both registers: its prefix sets 8 and its pop sets 9. That is
            // why this returns false without placing a line.
            storeNext_ = true;
            return false;
        case 14:
            line(" A 9,8", Bearing::Read, Bearing::Read, "A 9,8");
            return false;
        case 15:
            line(" MOV @2(9),7", Bearing::Pass, Bearing::Read, "MOV @2(9),7");
            return true;
        case 16:
            // A byte move replaces only the high byte of register 9. The low byte survives, so the
            // old value still matters and the line is a read.
            line(" MOVB @" + rng_.pick(kDataStatics) + ",9", Bearing::Pass, Bearing::Read,
                 "MOVB @X,9");
            return true;
        case 17:
            // Register 10 points into the registers themselves, so this load counts as a read of
            // both 8 and 9 although its text names neither.
            line(" " + std::string(kThrough10), Bearing::Read, Bearing::Read, kThrough10);
            return false;
        case 18:
        case 19:
            commentRun(9);
            return true;
        case 20:
            line(" " + rng_.pick(kSelfReads) + " 9,9", Bearing::Pass, Bearing::Read,
                 kNineWithItself);
            return true;
        // Draws 21 to 27 end here, so a quarter of the calls place a line that stops both proofs.
        default:
            stop();
            return false;
        }
    }

    // A transfer, a directive or a line the instruction model does not understand: both proofs
    // stop there.
    void stop() {
        switch (rng_.below(7)) {
        case 0:
            line(" BL @F", Bearing::Stop, Bearing::Stop, kCall);
            r11Consistent_ = true;
            break;
        case 1:
            line(" JMP " + missingLabel(), Bearing::Stop, Bearing::Stop, kJump);
            break;
        case 2:
            line(" " + rng_.pick(std::vector<std::string>{"JEQ", "JNE", "JOC", "JLT"}) + " " +
                     missingLabel(),
                 Bearing::Stop, Bearing::Stop, kConditionalJump);
            break;
        case 3:
            line(" B *11", Bearing::Stop, Bearing::Stop, kReturn);
            break;
        case 4:
            line(" DATA 3", Bearing::Stop, Bearing::Stop, kDirective);
            break;
        case 5:
            line(label() + " MOV @" + rng_.pick(kPointerStatics) + ",9", Bearing::Stop,
                 Bearing::Stop, kLabelledLine);
            break;
        default:
            line(" MOV @" + rng_.pick(kDataStatics) + ",0" + std::to_string(rng_.below(8)),
                 Bearing::Stop, Bearing::Stop, kLeadingZero);
        }
    }

    // Comments, then a setter of register `reg`, 30 to 33 lines after the line before them: the
    // setter is the 31st to the 34th line the proof reads.
    void commentRun(int reg) {
        for (int n = 30 + rng_.below(4); n > 0; --n) {
            // Labels alone are mixed in because they use up the lookahead just as comments do:
            // proveDead counts the lines it passes over.
            line(rng_.chance(80) ? "*" : label(), Bearing::Pass, Bearing::Pass);
        }
        if (reg == 9) {
            line(" MOV @" + rng_.pick(kPointerStatics) + ",9", Bearing::Pass, Bearing::Set,
                 "MOV @P,9 after comments");
        } else {
            line(" LI 8,1", Bearing::Set, Bearing::Pass, "LI 8,n after comments");
        }
    }

    // A line that decides register 8's proof, or none (the next statement decides).
    void followRegister8() {
        const std::string data = rng_.pick(kDataStatics);
        const std::string r = std::to_string(rng_.pick(kScratch));
        switch (rng_.below(27)) {
        case 0:
            line(" MOV @" + data + ",8", Bearing::Set, Bearing::Pass, "MOV @X,8");
            break;
        case 1:
            line(" LI 8," + std::to_string(rng_.below(1000)), Bearing::Set, Bearing::Pass,
                 "LI 8,n");
            break;
        case 2:
            line(" S 8,8", Bearing::Set, Bearing::Pass, "S 8,8");
            break;
        case 3:
            // Without a temporary there is nothing to pop, so the case falls through to XOR 8,8.
            if (depth_ > 0) {
                line(" MOV *14+,8", Bearing::Set, Bearing::Pass, "MOV *14+,8");
                depth_ -= 2;
                break;
            }
            [[fallthrough]];
        case 4:
            line(" XOR 8,8", Bearing::Set, Bearing::Pass, "XOR 8,8");
            break;
        case 5:
            line(" STCR 8,0", Bearing::Set, Bearing::Pass, "STCR 8,0");
            break;
        case 6:
        case 7:
            storeNext_ = true;
            break;
        case 8:
        case 9: {
            const char* const quiet[] = {"CLR 8", "SETO 8", "STWP 8"};
            const std::string text = quiet[rng_.below(3)];
            // These set register 8 but leave the status alone. The register is dead, yet a status
            // left by the pattern can still be seen later, so a proof that includes the status
            // fails here.
            line(" " + text, Bearing::SetQuietly, Bearing::Pass, text);
            break;
        }
        case 10:
            // The product of register 7 goes to 7 and 8, so register 8 is overwritten without
            // being read, and MPY leaves the status as it was.
            line(" MPY @" + data + ",7", Bearing::SetQuietly, Bearing::Pass, "MPY @X,7");
            break;
        case 11:
        case 12:
            // The status read before register 8 is set again. The rewrites may leave C and OV
            // otherwise than the input (the CLR fold, dropped prefix lines): an arithmetic line
            // sets them first.
            if (!carryKnown_) {
                line(" INC @" + data, Bearing::Pass, Bearing::Pass);
            }
            line(" STST " + r, Bearing::ReadStatus, Bearing::Pass, "STST");
            // Decides for proofs that do not include the status: they pass the STST above and find
            // register 8 set here, while proofs with the status have already failed.
            line(" LI 8,1", Bearing::Set, Bearing::Pass, "LI 8,n after STST");
            break;
        case 13:
            line(" MOV 8,@" + data, Bearing::Read, Bearing::Pass, "MOV 8,@Y");
            break;
        case 14:
            line(" A 8," + r, Bearing::Read, Bearing::Pass, "A 8,r");
            break;
        case 15:
            // The push adds a temporary that a later statement or the end of generate must pop. At
            // kMaxDepth the case falls through to the byte move instead.
            if (depth_ < kMaxDepth) {
                line(" BL 15", Bearing::Read, Bearing::Pass, "BL 15");
                depth_ += 2;
                break;
            }
            [[fallthrough]];
        case 16:
            line(" MOVB @" + data + ",8", Bearing::Read, Bearing::Pass, "MOVB @X,8");
            break;
        case 17:
            line(" " + std::string(kThrough10), Bearing::Read, Bearing::Read, kThrough10);
            break;
        case 18:
        case 19:
        case 21:
            commentRun(8);
            break;
        case 20:
            line(" " + rng_.pick(kSelfReads) + " 8,8", Bearing::Read, Bearing::Pass,
                 kEightWithItself);
            break;
        default:
            stop();
        }
    }

    // MOV src,8 / MOV 8,dst, or a near form no rule may fold.
    void combine(bool followed) {
        const int decline = rng_.chance(30) ? 1 + rng_.below(kFoldDeclineCount - 1) : foldNone;
        std::string source;
        std::string destination;
        Bearing loads = Bearing::Set;
        switch (decline) {
        case foldThrough8:
            // Register 8 holds a pointer, through which its value is stored.
            source = rng_.chance(50) ? "@" + rng_.pick(kPointerStatics) : local(14);
            destination = rng_.pick(std::vector<std::string>{"*8", "@2(8)", "*8+"});
            break;
        case foldThrough10:
            // The store writes register 8 itself, through register 10.
            source = readableMemory(false);
            destination = "@-1(10)";
            break;
        case foldRegisterSource:
            source = std::to_string(rng_.pick(kScratch));
            destination = writableMemory(false);
            break;
        default:
            if (rng_.chance(15)) {
                line(" MOV @" + rng_.pick(kPointerStatics) + ",8", Bearing::Set, Bearing::Pass,
                     "MOV @P,8");
                source = "*8";
                loads = Bearing::Read;
            } else {
                source = readableMemory(false);
            }
            destination = writableMemory(false);
        }
        const std::string mnemonic = decline == foldByteMove ? " MOVB " : " MOV ";
        if (decline == foldByteMove) {
            loads = Bearing::Read;
        }
        // Right after a store of register 8 to the same word, the load is that store's reload,
        // which the reload rule drops first: a comment keeps the two apart.
        if (!out_.notes.empty() && out_.notes.back().text == mnemonic + "8," + source) {
            line("*", Bearing::Pass, Bearing::Pass);
        }
        O2Site site;
        site.kind = SiteKind::Combine;
        site.decline = decline;
        site.first = out_.notes.size();
        line(mnemonic + source + ",8", loads, Bearing::Pass, "a later load of R8");
        line(mnemonic + "8," + destination, Bearing::Read,
             decline == foldThrough10 ? Bearing::Read : Bearing::Pass);
        site.last = out_.notes.size() - 1;
        out_.sites.push_back(site);
        if (followed) {
            passLines(2);
            followRegister8();
        }
    }

    // INC|DEC @x / MOV @y,8.
    void reload(bool followed) {
        // The symbolic form also rules out "*r+", so the same operand can be used in both lines
        // without the register moving on between them.
        const std::string counter = writableMemory(true);
        const std::string value = rng_.chance(50) ? counter : readableMemory(true);
        O2Site site;
        site.kind = SiteKind::Reload;
        site.first = out_.notes.size();
        line(std::string(rng_.chance(50) ? " INC " : " DEC ") + counter, Bearing::Pass,
             Bearing::Pass);
        line(" MOV " + value + ",8", Bearing::Set, Bearing::Pass, "a later reload");
        site.last = out_.notes.size() - 1;
        out_.sites.push_back(site);
        if (followed) {
            passLines(2);
            followRegister8();
        }
    }

    // S 8,8 / MOV 8,@x.
    void clear(bool followed) {
        // The store works because register 8 is 0 at that point, so "@X(8)" is X itself. A fold
        // that drops the S 8,8 would index with the old register 8, so the site is marked as one
        // to decline.
        const bool through8 = rng_.chance(20);
        // Register 8 is 0 there: @X(8) names the static X.
        const std::string target =
            through8 ? "@" + rng_.pick(kDataStatics) + "(8)" : writableMemory(true);
        O2Site site;
        site.kind = SiteKind::Clear;
        site.decline = through8 ? foldThrough8 : foldNone;
        site.first = out_.notes.size();
        line(" S 8,8", Bearing::Set, Bearing::Pass, "a later S 8,8");
        line(" MOV 8," + target, Bearing::Read, Bearing::Pass);
        site.last = out_.notes.size() - 1;
        out_.sites.push_back(site);
        if (followed) {
            passLines(2);
            followRegister8();
        }
    }

    Rng rng_;
    O2Program out_;
    int depth_ = 0;             // bytes of temporaries the program has pushed
    bool storeNext_ = false;    // a proof relies on the next statement being a store
    bool carryKnown_ = true;    // C and OV are the same in the input and every output
    bool r11Consistent_ = true; // so is register 11
};

} // namespace

// The reason's name, for the report.
const char* foldDeclineName(int decline) {
    // Indexed by the decline value, so the order must follow the enumeration. A value outside the
    // range gives "?".
    static const char* const names[kFoldDeclineCount] = {"none", "destination through R8",
                                                         "destination through R10", "a byte move",
                                                         "a register source"};
    return decline >= 0 && decline < kFoldDeclineCount ? names[decline] : "?";
}

O2Program generateO2Program(std::uint64_t seed) {
    // A fresh generator for each call starts with a level stack and empty notes, which is needed
    // because generate hands its contents away.
    return O2Generator(seed).generate();
}

// Walks forward from the line after the site until one decides whether `reg` is dead, and returns
// that with the name of the decider. `withStatus` asks for the status to be dead as well. A
// negative `reachFirst` measures the window from the site's own first line; another value measures
// it from that line instead.
ProofVerdict proveDead(const O2Program& program, const O2Site& site, int reg, bool withStatus,
                       long reachFirst) {
    const std::size_t turnFirst =
        reachFirst < 0 ? site.first : static_cast<std::size_t>(reachFirst);
    for (int read = 0;; ++read) {
        const std::size_t at = site.last + 1 + static_cast<std::size_t>(read);
        // The limits are checked before the line is read, in a fixed order: lookahead, end of
        // program, window. Where several apply at once, the first one names the verdict. The
        // lookahead check also guarantees that the loop ends.
        if (read >= kProofLookahead) {
            return {false, kBeyondLookahead};
        }
        if (at >= program.notes.size()) {
            return {false, kEnd};
        }
        if (at >= turnFirst + kWindowReach) {
            return {false, kBeyondWindow};
        }
        const NotedLine& line = program.notes[at];
        const std::string decider = line.label.empty() ? line.text : line.label;
        // A `reg` other than 8 is treated as register 9.
        switch (reg == 8 ? line.r8 : line.r9) {
        case Bearing::Pass:
            break;
        // Without `withStatus` the break leaves only the switch, and the walk goes on with the
        // next line.
        case Bearing::ReadStatus:
            if (withStatus) {
                return {false, decider};
            }
            break;
        case Bearing::Set:
            return {true, decider};
        case Bearing::SetQuietly:
            return {!withStatus, decider};
        case Bearing::Read:
        case Bearing::Stop:
            return {false, decider};
        // Comments placed inside a long body carry this bearing for register 8. A walk that starts
        // after a site meets the store's "MOV 14,8" first and ends there.
        case Bearing::Unknown:
            return {false, "not noted: " + line.text};
        }
    }
}

// The deciders a report can expect to see, chosen by register. Each entry must match a label, or
// one of the strings returned by proveDead, letter for letter. The lists do not hold every
// possible decider: a walk may also end at "a later load of R8", which is in neither, and
// kBeyondWindow is listed for register 9 only.
const std::vector<std::string>& placedDeciders(int reg) {
    static const std::vector<std::string> nine = {"MOV *14+,9",
                                                  "MOV @P,9",
                                                  "LI 9,n",
                                                  "CLR 9",
                                                  "SETO 9",
                                                  "STWP 9",
                                                  "S 9,9",
                                                  "XOR 9,9",
                                                  "SZC 9,9",
                                                  "STCR 9,0",
                                                  "MOV 8,9",
                                                  "MPY @X,8",
                                                  kLaterPop,
                                                  "A 9,8",
                                                  "MOV @2(9),7",
                                                  "MOVB @X,9",
                                                  kNineWithItself,
                                                  kThrough10,
                                                  kCall,
                                                  kJump,
                                                  kConditionalJump,
                                                  kReturn,
                                                  kDirective,
                                                  kLabelledLine,
                                                  kLeadingZero,
                                                  "MOV @P,9 after comments",
                                                  kBeyondLookahead,
                                                  kBeyondWindow,
                                                  kEnd};
    static const std::vector<std::string> eight = {"MOV @X,8",
                                                   "LI 8,n",
                                                   "S 8,8",
                                                   "MOV *14+,8",
                                                   "XOR 8,8",
                                                   "STCR 8,0",
                                                   kLaterPrefix,
                                                   "CLR 8",
                                                   "SETO 8",
                                                   "STWP 8",
                                                   "MPY @X,7",
                                                   "STST",
                                                   "LI 8,n after STST",
                                                   "MOV 8,@Y",
                                                   "A 8,r",
                                                   "BL 15",
                                                   "MOVB @X,8",
                                                   kEightWithItself,
                                                   kThrough10,
                                                   kCall,
                                                   kJump,
                                                   kConditionalJump,
                                                   kReturn,
                                                   kDirective,
                                                   kLabelledLine,
                                                   kLeadingZero,
                                                   "LI 8,n after comments",
                                                   kBeyondLookahead,
                                                   kEnd};
    return reg == 8 ? eight : nine;
}

} // namespace semantics
