#include "near_form_generator.h"

#include "rng.h"

#include <cstdio>
#include <map>
#include <optional>

namespace semantics {

namespace {

enum class Role { Data, Pointer, Index };

// A memory variable: a static, or a local at an offset from the initial SP.
struct Var {
    std::string name; // empty for a local
    int local = 0;
    bool operator==(const Var&) const = default;
};

// Local 0 is data in these programs.
const std::vector<int> kNearDataLocals = {0, 2, 4, 6, 8, 10, 12};

// Where a memory operand stands in a pattern; the rules check each place apart.
enum class Site {
    StoreFirst,    // MOV @x,8 right after the prefix: immediate, memory and post-increment stores
    StoreSecond,   // A|S|SOC @y,8 of the memory-operand store
    PostIncrement, // INC @p of the post-increment store
    WordIndex,     // MOV @i,8 of the word-indexed store, under the pushed constant
    ByteIndex,     // A @x,8 of the byte-indexed store
    CopyFirst,     // MOV @x,8 that the register copy turns into MOV @x,9
    CopyLoad,      // the load of 8 between the copy and the store through 9
    Reload,        // MOV @y,8 dropped after INC or DEC
    NextLoad,      // the load of 8 after the pass-through line
    ClearTarget,   // MOV 8,@x turned into CLR @x
    Counter,       // INC|DEC @x before the dropped reload
};

// The value lines of the stores, whose push and pop the rewrite drops.
bool isStoreSite(Site site) {
    return site <= Site::ByteIndex;
}

// Sites whose line ends in a destination register.
bool hasDestination(Site site) {
    return site != Site::PostIncrement && site != Site::ClearTarget && site != Site::Counter;
}

// Whether the rules let a base through at `site`; `base` is -1 when it is not
// a plain register number.
bool baseAccepted(Site site, int base) {
    switch (site) {
    case Site::StoreFirst:
        return base >= 0 && base != 8 && base != 9 && base != 10 && base != 11;
    case Site::StoreSecond:
    case Site::PostIncrement:
    case Site::WordIndex:
    case Site::ByteIndex:
        return base >= 0 && base != 9 && base != 10 && base != 11;
    case Site::CopyLoad:
    case Site::NextLoad:
        return base >= 0 && base != 8 && base != 10;
    case Site::ClearTarget:
        return base >= 0 && base != 8;
    default:
        return true;
    }
}

// Whether the rules let a stack operand through at `site`: on a store's value
// line it must be plain (digits, or digits-digits) and name a word above what
// the rewrite no longer pushes, at most 32767 bytes up.
bool stackAccepted(Site site, bool plain, long long value) {
    if (!isStoreSite(site)) {
        return true;
    }
    const int lowest = site == Site::WordIndex ? 4 : 2;
    return plain && value >= lowest && value <= 32767;
}

// Whether the rules require the end of the line or a blank after the operand.
bool blankChecked(Site site) {
    return site != Site::ClearTarget && site != Site::Counter;
}

// ">" and the value in hex digits, upper or lower case.
std::string hexText(int value, bool lower) {
    char text[16];
    std::snprintf(text, sizeof text, lower ? ">%x" : ">%X", static_cast<unsigned>(value));
    return text;
}

class NearFormGenerator {
  public:
    NearFormGenerator(std::uint64_t seed, int category) : rng_(seed), category_(category) {
        program_.constraints.pointerLocals = kPointerLocals;
        program_.constraints.indexLocals = kIndexLocals;
    }

    // Patterns with fillers and pops between them; the stack is back at its
    // start at the end and at every cut.
    GeneratedProgram generate() {
        const int instances = 90 + rng_.below(50);
        for (int i = 0; i < instances; ++i) {
            if (depth_ > 0 && rng_.chance(40)) {
                pop();
            }
            if (depth_ == 0) {
                program_.cuts.push_back(program_.lines.size());
            }
            for (int f = rng_.below(3); f > 0; --f) {
                filler();
            }
            placeInstance();
        }
        while (depth_ > 0) {
            pop();
        }
        program_.cuts.push_back(program_.lines.size());
        return std::move(program_);
    }

  private:
    // One pattern being built: the lines that set up its base registers, its
    // own lines, the variants placed and whether the rules' checks pass them.
    struct Instance {
        std::vector<std::string> setup;
        std::vector<std::string> lines;
        std::vector<std::string> variants;
        bool accepted = true;
        bool acceptedAtO2 = true; // -O2 rewrites it (where the category says)
        std::size_t start = 0;    // the rule's first line among `lines`
        int pushed = 0;           // bytes left on the stack
    };

    // Places one pattern that carries at least one variant of the category; a
    // draw without one is thrown away.
    void placeInstance() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            // The negated-constant fold has six variants of its own in the
            // immediate category: it is drawn more often there.
            const int rule = in(nearImmediate) && rng_.chance(15) ? ruleFoldNegatedConstant
                                                                  : rng_.below(kRuleCount);
            if (rule == ruleFoldNegatedConstant && depth_ >= kMaxDepth) {
                continue;
            }
            instance_ = Instance{};
            pattern(rule);
            if (instance_.variants.empty()) {
                continue;
            }
            for (const std::string& text : instance_.setup) {
                emit(text);
            }
            if (predictsO2()) {
                program_.rewrittenAtO2[program_.lines.size() + instance_.start] =
                    instance_.acceptedAtO2;
            }
            for (const std::string& text : instance_.lines) {
                emit(text);
            }
            depth_ += instance_.pushed;
            for (const std::string& name : instance_.variants) {
                ++program_.forms[name];
            }
            if (instance_.accepted) {
                ++program_.rewrites[static_cast<std::size_t>(rule)];
            }
            return;
        }
    }

    // A line of the program; a line of the pattern being built.
    void emit(std::string text) { program_.lines.push_back(std::move(text)); }
    void line(std::string text) { instance_.lines.push_back(std::move(text)); }
    // Whether the program's category is `category`.
    bool in(int category) const { return category_ == category; }
    // Whether a place that the category can vary gets a variant.
    bool vary() { return rng_.chance(45); }
    std::string pick(const std::vector<std::string>& texts) { return rng_.pick(texts); }

    // Whether the category says which patterns -O2 rewrites: -O2's own rules do not understand
    // its variants or read them as the default rules do, so -O2 rewrites what the default rules
    // rewrite (it falls back on them); for slot reads, what the -O2 store rule's conditions allow.
    bool predictsO2() const {
        return in(nearQuote) || in(nearLocation) || in(nearRegisterExpression) || in(nearSlotRead);
    }

    // Records a variant; `accepted` says whether the default rules' checks let it through, and
    // `atO2` whether -O2 rewrites it (by default: where the default rules do).
    void variant(const std::string& name, bool accepted, std::optional<bool> atO2 = std::nullopt) {
        instance_.variants.emplace_back(name);
        instance_.accepted = instance_.accepted && accepted;
        instance_.acceptedAtO2 = instance_.acceptedAtO2 && atO2.value_or(accepted);
    }

    // A line run before the pattern, once.
    void setup(const std::string& text) {
        for (const std::string& done : instance_.setup) {
            if (done == text) {
                return;
            }
        }
        instance_.setup.push_back(text);
    }

    // Points `reg` at the index statics, so that reads and writes through it
    // stay there.
    void setUpBase(int reg) { setup(" LI " + std::to_string(reg) + ",IDX"); }

    // -- variables and plain operands ------------------------------------------

    // A static or a local of `role`; statics are favoured where the category
    // varies them, locals where it varies stack displacements.
    Var variable(Role role) {
        const auto& statics = role == Role::Data      ? kDataStatics
                              : role == Role::Pointer ? kPointerStatics
                                                      : kIndexStatics;
        const int staticPercent = in(nearAddress) ? 85 : in(nearDisplacement) ? 10 : 40;
        if (rng_.chance(staticPercent)) {
            return {rng_.pick(statics), 0};
        }
        const auto& locals = role == Role::Data      ? kNearDataLocals
                             : role == Role::Pointer ? kPointerLocals
                                                     : kIndexLocals;
        return {"", rng_.pick(locals)};
    }

    // The displacement from R14 of a local, with the current temporaries and
    // `pushed` more bytes (a pattern's own pushes) on the stack.
    int displacement(int local, int pushed) const { return local + depth_ + pushed; }

    // The compiler's operand for `v`: "@NAME" or "@n(14)".
    std::string plainOperand(const Var& v, int pushed) const {
        if (!v.name.empty()) {
            return "@" + v.name;
        }
        return "@" + std::to_string(displacement(v.local, pushed)) + "(14)";
    }

    // The operand of `v` at `site`, with a variant of the category or plain.
    // With `keepValue` a variant still reads the same word (its value is used
    // as an address).
    std::string operand(Site site, const Var& v, int pushed, bool keepValue) {
        if (in(nearSlotRead) && site == Site::StoreFirst) {
            return slotReadOperand(keepValue);
        }
        if (in(nearBase) && vary()) {
            return baseOperand(site, v, pushed);
        }
        if (in(nearRegisterExpression) && vary()) {
            return baseOperand(site, v, pushed, true);
        }
        // A reader that ends an operand at its first blank takes "INC @' '-30(14)" for a whole
        // line (nothing must follow INC's operand): the post-increment gets quotes more often.
        if (in(nearQuote) && (site == Site::PostIncrement ? rng_.chance(75) : vary())) {
            return quotedOperand(site, v, pushed, keepValue);
        }
        if (in(nearLocation) && vary()) {
            return locationOperand(site, v, pushed);
        }
        if (in(nearDisplacement) && v.name.empty() && vary()) {
            return stackOperand(site, displacement(v.local, pushed), keepValue);
        }
        if (in(nearAddress) && !v.name.empty() && vary()) {
            return addressOperand(v);
        }
        return plainOperand(v, pushed);
    }

    // -- the variants of operands ----------------------------------------------

    // An operand with another base: a scratch register, the registers that the
    // rules treat apart (8, 9, 10), R11, R14 written "014", or any of them with
    // a leading zero. Where it is read as an address or written through, the
    // base is first pointed at the index statics (R10 reaches only the
    // registers).
    //
    // R11 is the push routine's link register: every " BL 15" sets it, so a
    // store's value line that reads through it reads what the dropped push
    // left there; the rules decline that. R10 is never used to reach it.
    //
    // `asExpression` writes the base as an expression ("7+1" for R8), which
    // the rules take for no plain register number.
    std::string baseOperand(Site site, const Var& v, int pushed, bool asExpression = false) {
        std::vector<int> bases = {1, 9, 10, 11};
        if (site != Site::StoreSecond && site != Site::PostIncrement) {
            bases.push_back(8); // there R8 holds the first line's value
        }
        if (v.name.empty()) {
            bases.push_back(-14); // the local's own displacement, from "(014)"
        }
        int base = rng_.pick(bases);
        if (base == -14) {
            variant(asExpression ? "base 14 as an expression" : "base 14 with a leading zero",
                    baseAccepted(site, -1));
            return "@" + std::to_string(displacement(v.local, pushed)) + "(" +
                   (asExpression ? registerExpression(14) : "014") + ")";
        }
        const bool leadingZero = !asExpression && rng_.chance(20);
        std::string offset = pick({"0", "2", "4"});
        const char* name = "base other";
        if (base == 1) {
            base = rng_.pick(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 12, 13, 15});
            setUpBase(base);
        } else if (base == 9 || base == 11) {
            name = base == 9 ? "base 9" : "base 11";
            setUpBase(base);
        } else if (base == 10) {
            name = "base 10";
            // R8 or R9, or R6 or R7 except where the value read is an address.
            offset = site == Site::CopyFirst ? pick({"-1", "1"}) : pick({"-1", "1", "-5", "-3"});
            setUpBase(8);
            setUpBase(9);
        } else {
            name = "base 8";
            if (site == Site::ClearTarget) {
                offset = rng_.pick(kDataStatics); // R8 is 0 there: the static itself
            } else if (site != Site::StoreFirst && site != Site::CopyFirst &&
                       site != Site::Counter) {
                offset = pick({"0", "2"}); // a table, a pointer or a read that is dropped
            }
            if (site == Site::StoreFirst || site == Site::CopyFirst || site == Site::ClearTarget ||
                site == Site::Counter) {
                setUpBase(8);
            }
        }
        if (asExpression) {
            variant(std::string(name) + " as an expression", baseAccepted(site, -1));
            return "@" + offset + "(" + registerExpression(base) + ")";
        }
        variant(leadingZero ? "base with a leading zero" : name,
                baseAccepted(site, leadingZero ? -1 : base));
        return "@" + offset + "(" + (leadingZero ? "0" : "") + std::to_string(base) + ")";
    }

    // Register `r` written as an expression of its number: "8+0", "3+5", "9-1".
    std::string registerExpression(int r) {
        switch (rng_.below(3)) {
        case 0:
            return std::to_string(r) + "+0";
        case 1: {
            const int a = rng_.below(r + 1);
            return std::to_string(a) + "+" + std::to_string(r - a);
        }
        default:
            return std::to_string(r + 1) + "-1";
        }
    }

    // `n` as an expression with a character constant: a blank (most often: a
    // reader that ends the operand at the blank sees "@'" and the rest as a
    // comment), a comma, a parenthesis, a quote written twice, a letter, and
    // the distance to n ("' '-30" for 2).
    std::string quotedValue(int n) {
        static const std::vector<std::string> constants = {"' '", "' '",  "' '", "','", "'('",
                                                           "')'", "''''", "'A'", "'*'"};
        static const std::vector<int> codes = {' ', ' ', ' ', ',', '(', ')', '\'', 'A', '*'};
        const auto which = static_cast<std::size_t>(rng_.below(static_cast<int>(codes.size())));
        const int distance = codes[which] - n;
        const std::string rest =
            distance >= 0 ? "-" + std::to_string(distance) : "+" + std::to_string(-distance);
        return rng_.chance(70) ? constants[which] + rest
                               : std::to_string(-distance) + "+" + constants[which];
    }

    // An operand with a character constant in it, which no rule reads (an
    // assembler reads its blanks and commas as part of the operand): a stack
    // displacement, a base-10 displacement or an address that names the same
    // word, or "@' '(14)", the word 32 bytes up, where only its value is read.
    // Only the dropped reload's counter, which no rule reads, is rewritten.
    std::string quotedOperand(Site site, const Var& v, int pushed, bool keepValue) {
        const bool accepted = site == Site::Counter;
        const bool readOnly = site != Site::PostIncrement && site != Site::ClearTarget &&
                              site != Site::Counter && site != Site::CopyFirst;
        const int kind = rng_.below(4);
        if (kind == 0 && readOnly && !keepValue) {
            variant("displacement ' '", accepted);
            return "@' '(14)";
        }
        if (kind == 1) {
            // R8 or R9 (pointed at the index statics), or R6 or R7 where the value is no address.
            variant("base 10 in quotes", accepted);
            setUpBase(8);
            setUpBase(9);
            const int offset = site == Site::CopyFirst || keepValue
                                   ? rng_.pick(std::vector<int>{-1, 1})
                                   : rng_.pick(std::vector<int>{-1, 1, -5, -3});
            return "@" + quotedValue(offset) + "(10)";
        }
        if (v.name.empty()) {
            variant("stack displacement in quotes", accepted);
            return "@" + quotedValue(displacement(v.local, pushed)) + "(14)";
        }
        variant("address in quotes", accepted);
        return "@" + quotedValue(0) + "+" + v.name;
    }

    // An operand with "$" in it that names the same word on any line ("$-$" is
    // 0): the rules read it as any displacement or address, so a stack operand
    // is declined where it is re-based and a static taken everywhere.
    std::string locationOperand(Site site, const Var& v, int pushed) {
        if (v.name.empty()) {
            variant("stack displacement with $-$", !isStoreSite(site));
            const std::string n = std::to_string(displacement(v.local, pushed));
            return "@" + (rng_.chance(50) ? "$-$+" + n : n + "+$-$") + "(14)";
        }
        variant("address with $-$", true);
        return "@" + (rng_.chance(50) ? v.name + "+$-$" : "$-$+" + v.name);
    }

    // A stack operand whose plain displacement would be `n`, written another
    // way. With `keepValue` only ways that name the same word.
    std::string stackOperand(Site site, int n, bool keepValue) {
        const int kind = rng_.below(keepValue ? 6 : 11);
        std::string text;
        switch (kind) {
        case 0:
            variant("odd displacement", stackAccepted(site, true, n + 1));
            text = std::to_string(n + 1); // the same word
            break;
        case 1:
            variant("displacement with a leading zero", stackAccepted(site, true, n));
            text = "0" + std::to_string(n);
            break;
        case 2: {
            const int k = rng_.pick(std::vector<int>{2, 4, 10});
            variant("displacement as a difference", stackAccepted(site, true, n));
            text = std::to_string(n + k) + "-" + std::to_string(k);
            break;
        }
        case 3: {
            const int a = rng_.below(n + 1);
            variant("displacement as a sum", stackAccepted(site, false, n));
            text = std::to_string(a) + "+" + std::to_string(n - a);
            break;
        }
        case 4:
            variant("displacement in hex", stackAccepted(site, false, n));
            text = hexText(n, rng_.chance(30));
            break;
        case 5:
            variant("wrapping displacement", stackAccepted(site, true, 65536LL + n));
            text = rng_.chance(50) ? std::to_string(65536 + n) : std::to_string(4294967296LL + n);
            break;
        case 6:
            variant("symbolic displacement", stackAccepted(site, false, 0));
            text = pick({"OFS", "FRAME", "OFS+2", "FRAME-6"});
            break;
        case 7:
            // Below the stack pointer lie words that earlier rewrites may have
            // left different (pushes dropped): give them one value first.
            for (const char* below :
                 {" CLR @-2(14)", " CLR @-4(14)", " CLR @-6(14)", " CLR @-8(14)"}) {
                setup(below);
            }
            variant("negative displacement", stackAccepted(site, false, -2));
            text = pick({"-2", "-4", "2-4"});
            break;
        case 8: {
            const int small = rng_.below(4);
            variant("small displacement", stackAccepted(site, true, small));
            text = std::to_string(small);
            break;
        }
        case 9: {
            const int wrap = 65536 + rng_.below(2);
            variant("displacement wrapping onto the push", stackAccepted(site, true, wrap));
            text = std::to_string(wrap);
            break;
        }
        default: {
            const int large = 32766 + rng_.below(2);
            variant("large displacement", stackAccepted(site, true, large));
            text = std::to_string(large);
        }
        }
        return "@" + text + "(14)";
    }

    // The address of a static written another way: each names the same word.
    std::string addressOperand(const Var& v) {
        const SymbolTable& symbols = programSymbols();
        const int address = symbols.at(v.name);
        switch (rng_.below(4)) {
        case 0:
            variant("address as a sum", true);
            return "@" + v.name + pick({"+0", "+2-2", "-4+4"});
        case 1:
            variant("address in hex", true);
            return "@" + hexText(address, rng_.chance(30));
        case 2:
            variant("address in decimal", true);
            return "@" + std::to_string(address);
        default: {
            // Another static of the program and the distance to this one.
            const std::string other = rng_.pick(kDataStatics);
            const int distance = address - symbols.at(other);
            variant("address from another static", true);
            return "@" + other + (distance < 0 ? "" : "+") + std::to_string(distance);
        }
        }
    }

    // The destination of a value line or a load: ",8", or in the destination
    // category another register.
    std::string destination(Site site) {
        if (in(nearRegisterExpression) && vary()) {
            return destinationExpression(site);
        }
        if (!in(nearDestination) || !vary()) {
            return ",8";
        }
        if (site == Site::CopyFirst) {
            setUpBase(8); // R9 then gets the old R8, which the store goes through
        }
        if (rng_.chance(25)) {
            variant("destination 08", false);
            return ",08";
        }
        // Not 9 where the store then goes through the value loaded.
        const int reg = site == Site::CopyLoad ? rng_.pick(std::vector<int>{0, 3, 7, 12})
                                               : rng_.pick(std::vector<int>{9, 9, 0, 3, 7, 12});
        variant(reg == 9 ? "destination R9" : "destination other", false);
        return "," + std::to_string(reg);
    }

    // A destination register written as an expression: register 8 ("8+0",
    // "0+8", whose line ends in ",8"), or register 9 where the store does not
    // then go through the value loaded. The rules take neither for ",8".
    std::string destinationExpression(Site site) {
        if (site == Site::CopyLoad || rng_.chance(60)) {
            variant("destination 8 as an expression", false);
            return "," + pick({"8+0", "0+8", "4+4", "9-1"});
        }
        if (site == Site::CopyFirst) {
            setUpBase(8); // R9 then gets the old R8, which the store goes through
        }
        variant("destination 9 as an expression", false);
        return "," + pick({"8+1", "4+5", "9+0"});
    }

    // A comment after the operands, in the comment category.
    std::string comment(Site site, const std::string& operandText = "") {
        if (!in(nearComment) || !vary()) {
            return "";
        }
        switch (rng_.below(4)) {
        case 0:
            variant("comment", site != Site::CopyFirst);
            return pick({" * note", " store it", " *"});
        case 1:
            variant("comment ending in ,8", site != Site::CopyFirst);
            return pick({" *,8", " * R8,8", " ,8"});
        case 2:
            variant("comment naming a stack operand", site != Site::CopyFirst);
            return pick({" * @4(14)", " @2(14),8"});
        default:
            // An assembler ends the operand at the tab; the rules read on to the next blank, and
            // take the tab and the "*" for part of a static's name, which they copy as it stands:
            // so the post-increment (nothing after its operand) of a static is taken.
            variant("comment after a tab",
                    !blankChecked(site) || (site == Site::PostIncrement &&
                                            operandText.find('(') == std::string::npos));
            return "\t* tab";
        }
    }

    // " <mnemonic> <operand><destination><comment>" for a line at `site`.
    std::string memoryLine(const std::string& mnemonic, Site site, const std::string& operandText) {
        std::string destinationText = hasDestination(site) ? destination(site) : "";
        std::string tail;
        if (in(nearComment) && hasDestination(site) && rng_.chance(15)) {
            // Another destination behind a comment that ends as the rules' lines do.
            destinationText = site == Site::CopyLoad ? ",7" : pick({",9", ",7"});
            if (site == Site::CopyFirst) {
                setUpBase(8);
            }
            variant("other destination, comment ending in ,8", false);
            tail = " * to,8";
        } else if (in(nearQuote) && rng_.chance(15)) {
            // After the operand field: the rules and an assembler alike read it as a comment.
            variant("quote in a comment", site != Site::CopyFirst);
            tail = pick({" * it's", " 'c'", " * ' ',8"});
        } else {
            tail = comment(site, operandText);
        }
        return " " + mnemonic + " " + operandText + destinationText + tail;
    }

    // A line the rules compare whole, with a comment or a label in those
    // categories (the rules then decline; the line still does the same).
    std::string exact(const std::string& text) {
        if (in(nearComment) && rng_.chance(10)) {
            variant("comment on a fixed line", false);
            return text + " * same";
        }
        if (in(nearLabel) && rng_.chance(10)) {
            variant("label on a fixed line", false);
            return "C$" + std::to_string(rng_.below(1000)) + text;
        }
        if (in(nearRegisterExpression) && rng_.chance(5)) {
            const auto found = kFixedWithExpression.find(text);
            if (found != kFixedWithExpression.end()) {
                variant("register expression on a fixed line", false);
                return pick(found->second);
            }
        }
        return text;
    }

    // The fixed lines of the patterns with a register field written as an
    // expression: the same instruction to an assembler, no match for the rules.
    inline static const std::map<std::string, std::vector<std::string>> kFixedWithExpression = {
        {" MOV 14,8", {" MOV 14,8+0", " MOV 7+7,8"}},
        {" INCT 8", {" INCT 8+0", " INCT 4+4"}},
        {" BL 15", {" BL 15+0", " BL 7+8"}},
        {" MOV *14+,9", {" MOV *14+,9+0", " MOV *14+,4+5"}},
        {" MOV 8,*9", {" MOV 8+0,*9", " MOV 4+4,*9"}},
        {" MOV 8,9", {" MOV 8,9+0", " MOV 4+4,9"}},
        {" S 8,8", {" S 8,8+0", " S 4+4,8"}},
        {" NEG 8", {" NEG 8+0", " NEG 9-1"}},
        {" MOVB *8,8", {" MOVB *8,8+0"}},
        {" SRL 8,8", {" SRL 8+0,8"}},
        {" A 8,8", {" A 8,8+0", " A 4+4,8"}},
        {" A *14+,8", {" A *14+,8+0"}},
        {" MOV *8,8", {" MOV *8,8+0"}},
        {" MOV *14,8", {" MOV *14,8+0"}},
    };

    // The comment or label line between a dropped reload or a folded clear and
    // the next load of register 8.
    std::string passThrough() {
        const std::string label = "C$" + std::to_string(rng_.below(1000));
        if (!in(nearLabel) || !vary()) {
            return rng_.chance(50) ? "*" : label;
        }
        switch (rng_.below(6)) {
        case 0:
            variant("label with trailing blanks", true);
            return label + "  ";
        case 1:
            variant("label with a trailing tab", true); // the tool drops trailing tabs
            return label + "\t";
        case 2:
            variant("label with EQU", false);
            return "C$L" + std::to_string(rng_.below(100)) + " EQU $";
        case 3:
            variant("label with an instruction that reads R8", false);
            return label + pick({" SOC 8,@X", "\tMOV 8,@Y", " A 8,3", " MOV 8,@COUNT * c"});
        case 4:
            variant("label with another instruction", false);
            return label + pick({" INC 3", " CLR @TOTAL", "\tLI 5,7"});
        default:
            variant("comment as the pass-through line", true);
            return pick({"* MOV 14,8", "*C$1 SOC 8,@X", "* x,8"});
        }
    }

    // -- immediates ------------------------------------------------------------

    // The immediate of a kind-3 prefix, whose value is the slot offset.
    std::string slotImmediate(int value) {
        const std::string plain = std::to_string(value);
        if (!in(nearImmediate) || !vary()) {
            return plain;
        }
        switch (rng_.below(8)) {
        case 0:
            variant("AI symbol", true);
            return value == kOfs     ? "OFS"
                   : value == kFrame ? "FRAME"
                   : value > kOfs    ? "OFS+" + std::to_string(value - kOfs)
                                     : "FRAME-" + std::to_string(kFrame - value);
        case 1: {
            const int a = rng_.below(value + 1);
            variant("AI sum", true);
            return std::to_string(a) + "+" + std::to_string(value - a);
        }
        case 2:
            variant("AI hex", true);
            return hexText(value, rng_.chance(30));
        case 3:
            variant("AI comment", true);
            return plain + pick({" * slot", " *,4", " * 2-1"});
        case 4:
            variant("AI comment after a tab", true);
            return plain + "\t* slot";
        case 5:
            variant("AI leading zero", true);
            return "0" + plain;
        case 6:
            variant("AI plus sign", true);
            return "+" + plain;
        default: {
            const int k = rng_.pick(std::vector<int>{2, 4, 10});
            variant("AI difference", true);
            return std::to_string(value + k) + "-" + std::to_string(k);
        }
        }
    }

    // The register field of a line that loads register 8 (LI), written as an
    // expression in that category: the rules then take it for no load of 8.
    std::string register8Field() {
        if (!in(nearRegisterExpression) || !vary()) {
            return "8";
        }
        variant("LI register 8 as an expression", false);
        return pick({"8+0", "4+4", "9-1"});
    }

    // The first value line of a computed store, LI 8,table; in the register
    // expression category LI 8+1 (register 8 keeps the slot address, which
    // the lines after it use as the table's; they only read through it) or
    // register 8 as an expression.
    std::string tableLoad() {
        slotAddressKept_ = false;
        if (in(nearRegisterExpression) && vary()) {
            const bool nine = rng_.chance(50);
            slotAddressKept_ = nine;
            const std::string reg = nine ? pick({"8+1", "4+5"}) : pick({"8+0", "4+4"});
            variant(nine ? "LI 8+1 as the first value line" : "LI register 8 as an expression",
                    false);
            return " LI " + reg + "," + tableConstant();
        }
        return " LI 8," + tableConstant();
    }

    // An immediate of value `value` for a line whose immediate the rules do
    // not read: with a character constant or "$-$" in those categories.
    std::string immediateText(int value) {
        if (in(nearQuote) && vary()) {
            variant("immediate in quotes", true);
            return quotedValue(value);
        }
        if (in(nearLocation) && vary()) {
            variant("immediate with $-$", true);
            const std::string n = std::to_string(value);
            return rng_.chance(50) ? "$-$+" + n : n + "+$-$";
        }
        return std::to_string(value);
    }

    // The constant that the negated-constant fold negates.
    std::string negatedConstant() {
        const int value = rng_.below(65536);
        const std::string plain = std::to_string(value);
        if (in(nearComment) && vary()) {
            variant("comment", true);
            return plain + pick({" * n", " *,8"});
        }
        if (in(nearQuote) && vary()) {
            // No plain number: the fold, which writes "-" before it, declines.
            variant("negated constant in quotes", false);
            return quotedValue(value % 1000);
        }
        if (in(nearLocation) && vary()) {
            variant("negated constant with $-$", false);
            return rng_.chance(50) ? "$-$+" + plain : plain + "+$-$";
        }
        if (!in(nearImmediate)) {
            return plain;
        }
        switch (rng_.below(6)) {
        case 0:
            variant("LI leading zero", true);
            return "0" + plain;
        case 1:
            variant("LI beyond 16 bits", true);
            return std::to_string(value + 65536LL * (1 + rng_.below(3)));
        case 2:
            variant("LI sum", false);
            return plain + "+" + std::to_string(rng_.below(100));
        case 3:
            variant("LI difference", false);
            return plain + "-" + std::to_string(rng_.below(100));
        case 4:
            variant("LI hex", false);
            return hexText(value, false);
        default:
            variant("LI comment after a tab", false);
            return plain + "\t* n";
        }
    }

    // The immediate of the immediate-operation store's second line.
    std::string operationImmediate() {
        if (in(nearComment) && vary()) {
            variant("comment", true);
            return std::to_string(rng_.below(256)) + " * mask";
        }
        if (in(nearQuote) || in(nearLocation)) {
            return immediateText(rng_.below(65536));
        }
        if (!in(nearImmediate) || !vary()) {
            return std::to_string(rng_.below(65536));
        }
        variant("operation immediate", true);
        return pick({">FF", "TAB+2", ">1f * mask", "255-1", "-1", "OFS"});
    }

    // The table address a computed store starts from.
    std::string tableConstant() {
        const std::string table = rng_.pick(kTables);
        if (in(nearComment) && vary()) {
            variant("comment", true);
            return table + " * table";
        }
        if (in(nearQuote) && vary()) {
            variant("immediate in quotes", true);
            return quotedValue(0) + "+" + table;
        }
        if (in(nearLocation) && vary()) {
            variant("immediate with $-$", true);
            return rng_.chance(50) ? table + "+$-$" : "$-$+" + table;
        }
        if (!in(nearImmediate) || !vary()) {
            return table;
        }
        variant("LI table as an expression", true);
        const int address = programSymbols().at(table);
        return pick({table + "+2", hexText(address, false), std::to_string(address)});
    }

    // The offset that the constant-offset store adds to its table address.
    std::string offsetImmediate() {
        const int value = rng_.below(64);
        if (in(nearQuote) || in(nearLocation)) {
            return immediateText(value);
        }
        if (!in(nearImmediate) || !vary()) {
            return std::to_string(value);
        }
        variant("AI offset as an expression", true);
        return pick({hexText(value, false), std::to_string(value) + "+2",
                     std::to_string(value) + " * offset"});
    }

    // -- the patterns ----------------------------------------------------------

    struct Prefix {
        int offset;              // of the slot from the stack pointer before the push
        int target;              // the local stored into
        bool offsetKnown = true; // the AI line writes it as a plain number
    };

    // The address prefix of a store into a data local: bare, INCT or AI form
    // (always AI in the immediate category, whose variants are in its AI line).
    Prefix prefix() {
        std::vector<int> kinds = {3, 3};
        if (!in(nearImmediate) && depth_ == 0) {
            kinds.push_back(1);
        }
        if (!in(nearImmediate) && depth_ <= 2) {
            kinds.push_back(2);
        }
        const int kind = rng_.pick(kinds);
        const std::size_t first = instance_.lines.size();
        line(exact(" MOV 14,8"));
        Prefix p{0, -depth_};
        if (kind == 2) {
            line(exact(" INCT 8"));
            p = {2, 2 - depth_};
        } else if (kind == 3) {
            const int target = rng_.pick(kNearDataLocals);
            p = {target + depth_, target};
            std::string label;
            line(aiPrefixLine(p, label));
            if (!label.empty()) {
                // The label right before the prefix: "$" of the AI line lies 2 bytes after it.
                instance_.lines.insert(instance_.lines.begin() + static_cast<std::ptrdiff_t>(first),
                                       label);
                instance_.start = first + 1;
            }
        }
        line(exact(" BL 15"));
        prefix_ = p;
        return p;
    }

    // The AI line of a kind-3 prefix for the slot at `p`, with the category's
    // variants: "$" less a label put in `label` or "$-$" (the offset unknown to
    // the rules, the store still rewritten), a character constant, register 8
    // written as an expression, or register 9 ("AI 8+1": the slot is then the
    // stack top, and `p` says so), or for slot reads an offset the rules cannot
    // read. The immediate category's variants are slotImmediate's.
    std::string aiPrefixLine(Prefix& p, std::string& label) {
        const std::string n = std::to_string(p.offset);
        if (in(nearLocation) && vary()) {
            if (rng_.chance(50)) {
                label = "C$P" + std::to_string(++labels_);
                variant("AI $ less the label before the prefix", true);
                const int beyond = p.offset - 2;
                return " AI 8,$-" + label +
                       (beyond > 0   ? "+" + std::to_string(beyond)
                        : beyond < 0 ? "-" + std::to_string(-beyond)
                                     : "");
            }
            variant("AI $-$", true);
            return " AI 8," + (rng_.chance(50) ? "$-$+" + n : n + "+$-$");
        }
        if (in(nearQuote) && vary()) {
            variant("AI immediate in quotes", true);
            return " AI 8," + quotedValue(p.offset);
        }
        if (in(nearRegisterExpression) && vary()) {
            if (rng_.chance(50)) {
                variant("AI 8+1 in the prefix", false);
                const std::string text = " AI " + pick({"8+1", "4+5", "9+0"}) + "," + n;
                p = {0, -depth_}; // register 8 keeps the stack pointer
                return text;
            }
            variant("AI register 8 as an expression", false);
            return " AI " + pick({"8+0", "7+1", "9-1"}) + "," + n;
        }
        if (in(nearSlotRead) && rng_.chance(30)) {
            p.offsetKnown = false;
            std::vector<std::string> unknown = {hexText(p.offset, false), "$-$+" + n};
            if (p.offset == kOfs || p.offset == kFrame) {
                unknown.push_back(p.offset == kOfs ? "OFS" : "FRAME");
            }
            return " AI 8," + pick(unknown);
        }
        return " AI 8," + slotImmediate(p.offset);
    }

    // A read through the slot address in register 8, on the first value line
    // after the push. The default rules decline them all; -O2's store rule
    // reads one as a word of the stack where the slot's offset and the
    // displacement are plain numbers and the word lies at or above the stack
    // pointer before the push (a live local or temporary), and declines the
    // pushed word itself, a displacement that is a name or wraps, and any read
    // where the offset is unknown. Below the pushed word lies dead stack, which
    // earlier rewrites leave otherwise: no read reaches it. With `keepValue`
    // the value read is an address the lines after it read through: a pointer
    // local, or the pushed word (the slot's address).
    std::string slotReadOperand(bool keepValue) {
        const int offset = prefix_.offset;
        const std::string pushed = std::to_string(offset + 2); // down to the pushed word
        if (keepValue) {
            // The pointer locals lie above the slot.
            const int d = rng_.pick(kPointerLocals) + depth_ - offset;
            if (!prefix_.offsetKnown) {
                variant("slot read with the offset unknown", false, false);
                return "@" + std::to_string(d) + "(8)";
            }
            if (rng_.chance(30)) {
                variant("slot read of the pushed word", false, false);
                return "@-" + pushed + "(8)";
            }
            const bool odd = rng_.chance(30);
            variant(odd ? "slot read at an odd displacement" : "slot read *8 or @n(8)", false,
                    true);
            return "@" + std::to_string(d + (odd ? 1 : 0)) + "(8)";
        }
        if (!prefix_.offsetKnown) {
            variant("slot read with the offset unknown", false, false);
            return pick({"*8", "@2(8)", "@0-2(8)", "@-1(8)"});
        }
        switch (rng_.below(7)) {
        case 0:
            variant("slot read *8 or @n(8)", false, true);
            return pick({"*8", "@0(8)", "@2(8)", "@4(8)", "@2-2(8)"});
        case 1:
        case 2:
            if (offset >= 2) {
                const std::string d = std::to_string(2 + 2 * rng_.below(offset / 2));
                const bool difference = rng_.chance(50);
                variant(difference ? "slot read @0-n(8)" : "slot read @-n(8)", false, true);
                return "@" + std::string(difference ? "0-" : "-") + d + "(8)";
            }
            break;
        case 3:
            variant("slot read at an odd displacement", false, true);
            return offset >= 2 ? pick({"@-1(8)", "@0-1(8)", "@1(8)", "@3(8)"})
                               : pick({"@1(8)", "@3(8)"});
        case 4:
            variant("slot read @name(8)", false, false);
            return pick({"@OFS(8)", "@FRAME-6(8)"});
        case 5:
            variant("slot read wrapping", false, false);
            return "@65534(8)";
        default:
            break;
        }
        variant("slot read of the pushed word", false, false);
        return pick({"@-" + pushed, "@0-" + pushed, "@-" + std::to_string(offset + 1)}) + "(8)";
    }

    // The pop of the slot address and the word (or byte) store through it.
    void popAndStore(bool byteStoreAllowed) {
        line(exact(" MOV *14+,9"));
        line(exact(byteStoreAllowed && rng_.chance(40) ? " MOVB *10,*9" : " MOV 8,*9"));
    }

    // The variable of a value line: a static, the stored slot, the word at the
    // stack pointer (maybe a temporary) or another local.
    Var valueVariable(const Prefix& p) {
        if (in(nearAddress) && rng_.chance(60)) {
            return {rng_.pick(kDataStatics), 0};
        }
        switch (rng_.below(5)) {
        case 0:
            return {rng_.pick(kDataStatics), 0};
        case 1:
            return {"", p.target};
        case 2:
            return {"", -depth_};
        default:
            return {"", rng_.below(kLocalBytes / 2) * 2};
        }
    }

    // A line that loads register 8 without reading it, as the register rules
    // require; the memory form carries the category's variants.
    std::string register8Load(Site site, bool withStack) {
        switch (rng_.below(8)) {
        case 0:
            return exact(" S 8,8");
        case 1: {
            const std::string reg = register8Field();
            return " LI " + reg + "," + immediateText(rng_.below(1000));
        }
        case 2:
            if (withStack) {
                return exact(rng_.chance(50) ? " MOV 14,8" : " MOV *14,8");
            }
            [[fallthrough]];
        default:
            return memoryLine("MOV", site, operand(site, variable(Role::Data), 0, false));
        }
    }

    // The lines of one pattern of `rule`, with the category's variants.
    void pattern(int rule) {
        switch (rule) {
        case ruleFoldRegisterCopy: {
            line(memoryLine("MOV", Site::CopyFirst,
                            operand(Site::CopyFirst, variable(Role::Pointer), 0, true)));
            if (in(nearDestination) && vary()) {
                setUpBase(9); // the store goes through R9 as it was
                variant("copy to another register", false);
                line(" MOV 8,7");
            } else {
                line(exact(" MOV 8,9"));
            }
            line(register8Load(Site::CopyLoad, false));
            line(exact(rng_.chance(40) ? " MOVB *10,*9" : " MOV 8,*9"));
            break;
        }
        case ruleDropReloadAfterIncDec: {
            const Var counter = variable(Role::Data);
            line(memoryLine(rng_.chance(50) ? "INC" : "DEC", Site::Counter,
                            operand(Site::Counter, counter, 0, false)));
            const Var reloaded = rng_.chance(60) ? counter : variable(Role::Data);
            line(memoryLine("MOV", Site::Reload, operand(Site::Reload, reloaded, 0, false)));
            line(passThrough());
            line(register8Load(Site::NextLoad, true));
            break;
        }
        case ruleFoldClearStore: {
            line(exact(" S 8,8"));
            std::string source = "8";
            if (in(nearDestination) && vary()) {
                source = pick({"3", "08"});
                variant(source == "08" ? "source 08" : "source other", false);
            } else if (in(nearRegisterExpression) && vary()) {
                source = pick({"8+0", "4+4"});
                variant("source 8 as an expression", false);
            }
            line(" MOV " + source + "," +
                 operand(Site::ClearTarget, variable(Role::Data), 0, false) +
                 comment(Site::ClearTarget));
            line(passThrough());
            line(register8Load(Site::NextLoad, true));
            break;
        }
        case ruleFoldNegatedConstant: {
            const std::string reg = register8Field();
            line(" LI " + reg + "," + negatedConstant());
            if (in(nearDestination) && vary()) {
                variant("NEG of another register", false);
                line(" NEG 7");
            } else {
                line(exact(" NEG 8"));
            }
            line(exact(" BL 15"));
            instance_.pushed = 2;
            break;
        }
        case ruleStoreImmediateOp: {
            const Prefix p = prefix();
            line(memoryLine("MOV", Site::StoreFirst,
                            operand(Site::StoreFirst, valueVariable(p), 2, false)));
            if (in(nearRegisterExpression) && vary()) {
                const std::string operation = pick({"AI", "ANDI", "ORI"});
                const std::string reg = pick({"8+0", "4+4"});
                variant("operation on register 8 as an expression", false);
                line(" " + operation + " " + reg + "," + operationImmediate());
            } else {
                line(" " + pick({"AI", "ANDI", "ORI"}) + " 8," + operationImmediate());
            }
            popAndStore(true);
            break;
        }
        case ruleStoreMemoryOp: {
            const Prefix p = prefix();
            const std::string operation = pick({"A", "S", "SOC"});
            if (in(nearBase) && rng_.chance(30)) {
                // R8 holds a pointer when the second line reads through it.
                line(" MOV " + plainOperand(variable(Role::Pointer), 2) + ",8");
                line(" " + operation + " @" + pick({"0", "2"}) + "(8),8");
                variant("base 8 on the second value line", baseAccepted(Site::StoreSecond, 8));
            } else {
                line(memoryLine("MOV", Site::StoreFirst,
                                operand(Site::StoreFirst, valueVariable(p), 2, false)));
                line(memoryLine(operation, Site::StoreSecond,
                                operand(Site::StoreSecond, valueVariable(p), 2, false)));
            }
            popAndStore(true);
            break;
        }
        case ruleStoreBytePostIncrement: {
            prefix();
            const Var pointer = variable(Role::Pointer);
            Var incremented = pointer;
            if (rng_.chance(35)) {
                while (incremented == pointer) {
                    incremented = variable(Role::Pointer);
                }
            }
            if (in(nearBase) && rng_.chance(30)) {
                line(" MOV " + plainOperand(pointer, 2) + ",8");
                line(" INC @" + pick({"0", "2"}) + "(8)");
                variant("base 8 on the second value line", baseAccepted(Site::PostIncrement, 8));
            } else {
                // The value is an address that the byte load reads.
                line(memoryLine("MOV", Site::StoreFirst,
                                operand(Site::StoreFirst, pointer, 2, true)));
                line(memoryLine("INC", Site::PostIncrement,
                                operand(Site::PostIncrement, incremented, 2, false)));
            }
            line(exact(" MOVB *8,8"));
            line(exact(" SRL 8,8"));
            popAndStore(true);
            break;
        }
        case ruleStoreWordIndexed: {
            prefix();
            line(tableLoad());
            line(exact(" BL 15"));
            const std::size_t before = instance_.variants.size();
            // After LI 8+1 register 8 holds the slot's address: the value is loaded through it
            // from a plain index, so that no stack address is stored.
            line(slotAddressKept_
                     ? " MOV " + plainOperand(variable(Role::Index), 4) + ",8"
                     : memoryLine("MOV", Site::WordIndex,
                                  operand(Site::WordIndex, variable(Role::Index), 4, false)));
            // A varied index line may read any word: then nothing is loaded
            // from the address it computes.
            const bool indexPlain = instance_.variants.size() == before;
            line(exact(" A 8,8"));
            line(exact(" A *14+,8"));
            if (indexPlain && (slotAddressKept_ || rng_.chance(50))) {
                line(exact(" MOV *8,8"));
            }
            popAndStore(false);
            break;
        }
        case ruleStoreByteIndexed: {
            prefix();
            line(tableLoad());
            const std::size_t before = instance_.variants.size();
            line(slotAddressKept_
                     ? " A " + plainOperand(variable(Role::Index), 2) + ",8"
                     : memoryLine("A", Site::ByteIndex,
                                  operand(Site::ByteIndex, variable(Role::Index), 2, false)));
            if (instance_.variants.size() == before && (slotAddressKept_ || rng_.chance(50))) {
                line(exact(" MOVB *8,8"));
                line(exact(" SRL 8,8"));
            }
            popAndStore(false);
            break;
        }
        case ruleStoreConstantOffset:
        case ruleStoreConstant: {
            prefix();
            int load = rng_.below(3); // none, a word, a byte
            line(tableLoad());
            if (slotAddressKept_ && load == 0) {
                load = 1; // no stack address is stored
            }
            if (rule == ruleStoreConstantOffset && in(nearRegisterExpression) && vary()) {
                const std::string reg = pick({"8+0", "4+4"});
                variant("operation on register 8 as an expression", false);
                line(" AI " + reg + "," + offsetImmediate());
            } else if (rule == ruleStoreConstantOffset) {
                line(" AI 8," + offsetImmediate());
            }
            if (load == 1) {
                line(exact(" MOV *8,8"));
            } else if (load == 2) {
                line(exact(" MOVB *8,8"));
                line(exact(" SRL 8,8"));
            }
            popAndStore(false);
            break;
        }
        default:
            break;
        }
    }

    // -- between the patterns --------------------------------------------------

    // A line between patterns that no rule takes: a comment, a label, a
    // scratch-register instruction or a pop of a temporary.
    void filler() {
        if (in(nearSlotRead) && depth_ < kMaxDepth && rng_.chance(30)) {
            // A temporary of the program's, pushed inline: a slot read may reach it.
            emit(" DECT 14");
            emit(" MOV " + std::to_string(rng_.pick(kScratch)) + ",*14");
            depth_ += 2;
            return;
        }
        const std::string r = std::to_string(rng_.pick(kScratch));
        switch (rng_.below(5)) {
        case 0:
            emit(rng_.chance(50) ? "*" : "* " + pick({"x := y", "MOV 14,8", "C$1 A 8,3"}));
            break;
        case 1:
            emit(" LI " + r + "," + std::to_string(rng_.below(65536)));
            break;
        case 2:
            emit(" MOV @" + rng_.pick(kDataStatics) + "," + r);
            break;
        case 3:
            emit(" A " + r + "," + std::to_string(rng_.pick(kScratch)));
            break;
        default:
            if (depth_ > 0) {
                pop();
            } else {
                emit("C$" + std::to_string(rng_.below(1000)));
            }
        }
    }

    // Pops a temporary into a scratch register.
    void pop() {
        emit(" MOV *14+," + std::to_string(rng_.pick(kScratch)));
        depth_ -= 2;
    }

    Rng rng_;
    int category_;
    int depth_ = 0;
    Instance instance_;
    Prefix prefix_{0, 0};          // the last prefix placed, for the slot reads after it
    bool slotAddressKept_ = false; // the last table load was LI 8+1: R8 kept the slot address
    int labels_ = 0;               // the labels placed before prefixes, for "$" less a label
    GeneratedProgram program_;
};

} // namespace

const char* nearFormName(int category) {
    static const char* const names[kNearFormCount] = {"destination register",
                                                      "base register",
                                                      "stack displacement",
                                                      "immediate",
                                                      "static address",
                                                      "comment",
                                                      "label",
                                                      "character constant",
                                                      "location counter $",
                                                      "register expression",
                                                      "slot read at -O2"};
    return category >= 0 && category < kNearFormCount ? names[category] : "?";
}

const std::vector<std::string>& nearFormVariants(int category) {
    static const std::vector<std::string> variants[kNearFormCount] = {
        {"destination R9", "destination other", "destination 08", "copy to another register",
         "source other", "source 08", "NEG of another register"},
        {"base other", "base 8", "base 9", "base 10", "base 11", "base 14 with a leading zero",
         "base with a leading zero", "base 8 on the second value line"},
        {"odd displacement", "displacement with a leading zero", "displacement as a difference",
         "displacement as a sum", "displacement in hex", "wrapping displacement",
         "symbolic displacement", "negative displacement", "small displacement",
         "displacement wrapping onto the push", "large displacement"},
        {"AI symbol", "AI sum", "AI hex", "AI comment", "AI comment after a tab", "AI leading zero",
         "AI plus sign", "AI difference", "operation immediate", "LI table as an expression",
         "AI offset as an expression", "LI leading zero", "LI beyond 16 bits", "LI sum",
         "LI difference", "LI hex", "LI comment after a tab"},
        {"address as a sum", "address in hex", "address in decimal", "address from another static"},
        {"comment", "comment ending in ,8", "comment naming a stack operand", "comment after a tab",
         "other destination, comment ending in ,8", "comment on a fixed line"},
        {"label with trailing blanks", "label with a trailing tab", "label with EQU",
         "label with an instruction that reads R8", "label with another instruction",
         "comment as the pass-through line", "label on a fixed line"},
        {"stack displacement in quotes", "displacement ' '", "base 10 in quotes",
         "address in quotes", "quote in a comment", "AI immediate in quotes", "immediate in quotes",
         "negated constant in quotes"},
        {"AI $ less the label before the prefix", "AI $-$", "stack displacement with $-$",
         "address with $-$", "immediate with $-$", "negated constant with $-$"},
        {"AI 8+1 in the prefix", "AI register 8 as an expression", "LI 8+1 as the first value line",
         "LI register 8 as an expression", "operation on register 8 as an expression",
         "destination 8 as an expression", "destination 9 as an expression",
         "source 8 as an expression", "base 8 as an expression", "base 9 as an expression",
         "base 10 as an expression", "base 11 as an expression", "base other as an expression",
         "base 14 as an expression", "register expression on a fixed line"},
        {"slot read *8 or @n(8)", "slot read @-n(8)", "slot read @0-n(8)",
         "slot read at an odd displacement", "slot read @name(8)", "slot read wrapping",
         "slot read of the pushed word", "slot read with the offset unknown"},
    };
    static const std::vector<std::string> none;
    return category >= 0 && category < kNearFormCount ? variants[category] : none;
}

GeneratedProgram generateNearFormProgram(std::uint64_t seed, int category) {
    return NearFormGenerator(seed, category).generate();
}

} // namespace semantics
