/*
 * Builds a random but repeatable assembly program shaped like a small C compiler's output, with
 * two or three functions that share one set of statics and one stack frame layout. A Generator
 * first draws the variables, then writes each function statement by statement: a choice is made as
 * an Expr or Condition tree and turned into lines that leave the value in register 8. Among the
 * ordinary statements it mixes near forms, sequences just outside what a rewrite may change. The
 * variables must exist before the first function is written, and a finished function becomes
 * callable from later ones.
 */
#include "function_generator.h"

#include "rng.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace semantics {
namespace {

using Lines = std::vector<std::string>;

// An array type names a table whose address is a constant, loaded with LI, while a pointer type is
// a variable whose content must first be fetched with MOV.
enum class Type : unsigned char { Int, Char, CharPointer, IntPointer, IntArray, CharArray };

// A C variable. An int is data or an index (kept below kIndexLimit); locals and parameters have
// an offset from the stack pointer of the function's body.
struct Var {
    std::string name; // the static's symbol, or a name for the comments
    Type type = Type::Int;
    bool onStack = false;
    int offset = 0;
    bool index = false;

    // True for variables whose own storage is a word, so a word instruction can read them in
    // place. A Char fails because only a byte of its slot counts, and the arrays fail because
    // their name stands for an address, not a stored value.
    bool isWord() const {
        return type == Type::Int || type == Type::CharPointer || type == Type::IntPointer;
    }
    // Tells the size of what lies behind the variable, not of the variable itself: a CharPointer
    // is stored as a word but gives false here. True leads to MOV and offsets of 2, false to MOVB
    // with a shift and offsets of 1.
    bool wordsPointed() const { return type == Type::IntPointer || type == Type::IntArray; }
};

// A routine that may be called: its name, the words of arguments it reads, and whether it
// returns a value.
struct Routine {
    std::string name;
    int arguments = 0;
    bool returns = false;
};

// A call used as a value may pick only entries that return one. GETKEY, RAND and STRLEN keep that
// choice from being empty in the first function, when no generated function can be called yet.
const std::vector<Routine> kLibrary = {
    {"PUTCH", 1, false}, {"PUTS", 1, false},   {"GETKEY", 0, true},
    {"RAND", 0, true},   {"WAIT", 1, false},   {"STRCPY", 2, false},
    {"STRLEN", 1, true}, {"MEMSET", 3, false}, {"GOTOXY", 2, false}};
// Used by binaryLines for * / and %. They are entered in the routines table for each program,
// whether or not one of these operators is drawn.
const char* const kRuntime[] = {"C$MUL", "C$DIV", "C$MOD"};

// One node of a value tree; kind decides which of the other fields count. var and routine are
// borrowed pointers into the generator's lists or into static data, so a tree must not be kept
// after functions_ grows, which may move the routines it points to.
struct Expr {
    enum class Kind : unsigned char {
        Const,
        Neg,
        Variable,
        Address,
        Element,
        Deref,
        PostIncrement,
        Call,
        Unary,
        Shift,
        Binary
    };
    Kind kind = Kind::Const;
    int value = 0; // a constant, a negated constant's magnitude, a shift count
    const Var* var = nullptr;
    char op = 0; // unary '-' '~', shift '<' '>', binary + - | & * / %
    // Operands in source order: left then right for Binary, the index for Element, the arguments
    // from first to last for Call, and a single operand for Unary and Shift.
    std::vector<Expr> kids;
    const Routine* routine = nullptr;
};

// A node of `kind`, with its number.
Expr node(Expr::Kind kind, int value = 0) {
    Expr e;
    e.kind = kind;
    e.value = value;
    return e;
}
Expr constant(int n) {
    return node(Expr::Kind::Const, n);
}
Expr variable(const Var& v) {
    Expr e = node(Expr::Kind::Variable);
    e.var = &v;
    return e;
}
Expr address(const Var& v) {
    Expr e = node(Expr::Kind::Address);
    e.var = &v;
    return e;
}
Expr binary(char op, Expr left, Expr right) {
    Expr e = node(Expr::Kind::Binary);
    e.op = op;
    e.kids = {std::move(left), std::move(right)};
    return e;
}

// A word variable: the right operand of A, S, SOC and C as it stands.
bool isSimple(const Expr& e) {
    // A Char variable is refused: a word instruction would read its byte together with the one
    // beside it, so its value has to go through MOVB and SRL first.
    return e.kind == Expr::Kind::Variable && e.var->isWord();
}

// Bytes a line pushes (negative: pops) on the stack of register 14.
int stackEffect(const std::string& line) {
    // BL 15 is the compiler's push of register 8, one word, so it counts the same as an explicit
    // DECT 14.
    if (line == " BL 15" || line == " DECT 14") {
        return 2;
    }
    if (line.starts_with(" AI 14,")) {
        // The stack grows down, so the sign turns round: AI 14,-6 counts as 6 bytes pushed and AI
        // 14,2 as -2. The number starts after the 7 characters of the prefix.
        return -std::stoi(line.substr(7));
    }
    if (line == " INCT 14") {
        return -2;
    }
    // Each *14+ operand takes one word off, and a line may hold more than one. A plain *14 reads
    // the top without moving the pointer and is not matched. A call such as BL @PUTS counts as 0,
    // because its arguments are removed by a later AI 14 line.
    int pops = 0;
    for (std::size_t at = line.find("*14+"); at != std::string::npos;
         at = line.find("*14+", at + 1)) {
        pops -= 2;
    }
    return pops;
}

// Serves for one program: lines, label numbers, variables and counts build up in the members and
// are not reset, so another program needs another object. Each draw advances rng_, so adding,
// removing or moving one changes what a given seed produces from there on.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    FunctionProgram generate() {
        makeWorld();
        // below(n) gives 0 to n - 1, so this is 2 or 3.
        const int functions = 2 + rng_.below(2);
        for (int f = 0; f < functions; ++f) {
            function(f);
        }
        result_.program.lines = lines_;
        return result_;
    }

  private:
    // --- the world: statics, tables, the frame shared by the functions

    void makeWorld() {
        // A copy of the names is shuffled from the back, each place swapped with itself or an
        // earlier one. The first one or two then become chars, so the same static can be a char in
        // one program and an int in another.
        std::vector<std::string> data = kDataStatics;
        for (std::size_t i = data.size(); i > 1; --i) {
            std::swap(data[i - 1], data[static_cast<std::size_t>(rng_.below(static_cast<int>(i)))]);
        }
        const int chars = 1 + rng_.below(2);
        for (std::size_t i = 0; i < data.size(); ++i) {
            statics_.push_back({data[i], static_cast<int>(i) < chars ? Type::Char : Type::Int});
        }
        for (const std::string& name : kIndexStatics) {
            statics_.push_back({name, Type::Int, false, 0, true});
        }
        for (const std::string& name : kPointerStatics) {
            statics_.push_back({name, Type::CharPointer});
        }
        // TAB and NAMES give both table types a member in each program, so a pick by table type
        // finds something whichever type V$CODE is given.
        statics_.push_back({"TAB", Type::IntArray});
        statics_.push_back({"NAMES", Type::CharArray});
        statics_.push_back({"V$CODE", rng_.chance(50) ? Type::IntArray : Type::CharArray});

        const int locals = 3 + rng_.below(5);
        const int params = rng_.below(4);
        // Each local takes 2 bytes, chars included. With 3 locals frame_ is 6, L0, L1 and L2 lie
        // at offsets 0, 2 and 4, the saved register 11 at 6, and the parameters start at 8.
        frame_ = 2 * locals;
        for (int k = 0; k < locals; ++k) {
            Var v{"L" + std::to_string(k), Type::Int, true, 2 * k};
            switch (rng_.below(12)) {
            case 0:
            case 1:
                v.index = true;
                break;
            case 2:
            case 3:
                v.type = Type::Char;
                break;
            case 4:
            case 5:
                v.type = Type::CharPointer;
                break;
            case 6:
                v.type = Type::IntPointer;
                break;
            default:
                break;
            }
            stack_.push_back(v);
        }
        for (int j = 0; j < params; ++j) {
            // Arguments are pushed from first to last on a stack that grows down, so the last one
            // has the lowest address. With frame_ 6 and 2 parameters, P0 is at 10 and P1 at 8.
            Var v{"P" + std::to_string(j), Type::Int, true, frame_ + 2 + 2 * (params - 1 - j)};
            const int kind = rng_.below(3);
            v.index = kind == 1;
            v.type = kind == 2 ? Type::CharPointer : Type::Int;
            stack_.push_back(v);
        }
        // The states keep pointers and indices on the stack in range: offsets from the stack
        // pointer the program starts with, which is 2 (the saved register 11) and the frame
        // above the body's.
        for (const Var& v : stack_) {
            // With frame_ 6, the local at offset 0 gives -8 and the parameter at offset 8 gives 0.
            // Data ints and chars are not listed, as they have no range to keep.
            const int fromStart = v.offset - frame_ - 2;
            if (v.type == Type::CharPointer || v.type == Type::IntPointer) {
                result_.program.constraints.pointerLocals.push_back(fromStart);
            } else if (v.index) {
                result_.program.constraints.indexLocals.push_back(fromStart);
            }
        }
        // The addresses are taken only now that stack_ and statics_ have their final size. A later
        // push_back on either could move the elements and leave scope_ with dangling pointers.
        for (const Var& v : stack_) {
            scope_.push_back(&v);
        }
        for (const Var& v : statics_) {
            scope_.push_back(&v);
        }
        for (const char* name : kRuntime) {
            result_.routines[name] = {1, true}; // the left operand pushed, the right in R8
        }
    }

    // The result is empty if no variable has the type. Callers pick from it without a check, so a
    // type they ask for needs a variable that exists in each program.
    std::vector<const Var*> varsOf(Type type) const {
        std::vector<const Var*> found;
        for (const Var* v : scope_) {
            if (v->type == type) {
                found.push_back(v);
            }
        }
        return found;
    }
    std::vector<const Var*> ints(bool index) const {
        std::vector<const Var*> found;
        for (const Var* v : scope_) {
            if (v->type == Type::Int && v->index == index) {
                found.push_back(v);
            }
        }
        return found;
    }
    // The list may be a temporary: it holds pointers, and the reference returned is to the
    // variable in stack_ or statics_, which outlives it.
    const Var& pick(const std::vector<const Var*>& vars) { return *rng_.pick(vars); }
    // A data int, favouring the function's own.
    const Var& dataInt() {
        std::vector<const Var*> all = ints(false);
        std::vector<const Var*> own;
        std::copy_if(all.begin(), all.end(), std::back_inserter(own),
                     [](const Var* v) { return v->onStack; });
        // The 40% that go to the full list can still hit a stack variable. With 2 own ints among
        // 8, the chance of an own one is 60% plus a quarter of 40%, or 70%.
        return !own.empty() && rng_.chance(60) ? pick(own) : pick(all);
    }
    const Var& indexInt() { return pick(ints(true)); }
    const Var& anyInt() { return rng_.chance(75) ? dataInt() : indexInt(); }
    std::vector<const Var*> pointers() const {
        std::vector<const Var*> found = varsOf(Type::CharPointer);
        for (const Var* v : varsOf(Type::IntPointer)) {
            found.push_back(v);
        }
        return found;
    }
    std::vector<const Var*> tables() const {
        std::vector<const Var*> found = varsOf(Type::IntArray);
        for (const Var* v : varsOf(Type::CharArray)) {
            found.push_back(v);
        }
        return found;
    }

    // The counter runs on through the whole program, so no two functions share a label. The number
    // after C$ also keeps these apart from the runtime names such as C$MUL.
    std::string label() { return "C$" + std::to_string(++labels_); }

    // The operand of a variable with `depth` bytes pushed.
    static std::string operand(const Var& v, int depth) {
        if (!v.onStack) {
            return "@" + v.name;
        }
        // Pushes move the stack pointer but not the variables, so the displacement grows with
        // depth: a local at offset 4 is @4(14) with nothing pushed and @6(14) after one push. A
        // wrong depth still gives valid code, but it reads a neighbouring slot.
        const int displacement = v.offset + depth;
        return displacement == 0 ? "*14" : "@" + std::to_string(displacement) + "(14)";
    }

    // --- choosing expressions (as cgen.py chooses them)

    int smallConstant() {
        // Gives 1 to 9 in 60 of 100 draws, a listed value in 30 and 100 to 32767 in 10. It must
        // stay above 0 and within a signed word: Neg nodes add their own NEG, and binaryLines puts
        // a minus sign before the number for a subtraction.
        const int x = rng_.below(100);
        if (x < 60) {
            return 1 + rng_.below(9);
        }
        if (x < 90) {
            static const std::vector<int> round = {2, 4, 10, 16, 20, 24, 32, 40, 64, 80, 100, 255};
            return rng_.pick(round);
        }
        return 100 + rng_.below(32668);
    }

    // An index into `table`: a constant within it, an index or a char variable.
    Expr index() {
        const int x = rng_.below(10);
        if (x < 3) {
            return constant(rng_.below(8));
        }
        if (x < 9) {
            return variable(indexInt());
        }
        return variable(pick(varsOf(Type::Char)));
    }

    Expr element(const Var& table) {
        Expr e = node(Expr::Kind::Element);
        e.var = &table;
        e.kids = {index()};
        return e;
    }

    // A leaf has no operator at its top, but it can still have effects or grow long: PostIncrement
    // changes its pointer, and a call brings arguments that are expressions again. The last branch
    // gives plain ints 5 more draws of 100 on top of the first 45.
    Expr leaf() {
        const int x = rng_.below(100);
        if (x < 45) {
            return variable(anyInt());
        }
        if (x < 60) {
            return constant(smallConstant());
        }
        if (x < 68) {
            return variable(pick(varsOf(Type::Char)));
        }
        if (x < 80) {
            return element(pick(tables()));
        }
        if (x < 86) {
            Expr e = node(Expr::Kind::Deref);
            e.var = &pick(pointers());
            return e;
        }
        if (x < 90) {
            Expr e = node(Expr::Kind::PostIncrement);
            e.var = &pick(varsOf(Type::CharPointer));
            return e;
        }
        if (x < 95) {
            return callExpression(true);
        }
        return variable(anyInt());
    }

    // size limits the nesting of operators, not the number of lines: the left side goes on with
    // size - 1, the right at times with size - 2, and 0 ends in a leaf. A call in a leaf starts
    // again with a small size of its own.
    Expr expression(int size) {
        if (size <= 0) {
            return leaf();
        }
        const int x = rng_.below(100);
        if (x < 8) {
            Expr e = node(Expr::Kind::Shift);
            e.op = rng_.chance(50) ? '<' : '>';
            e.value = 1 + rng_.below(4);
            e.kids = {expression(size - 1)};
            return e;
        }
        if (x < 12) {
            Expr e = node(Expr::Kind::Unary);
            e.op = rng_.chance(50) ? '-' : '~';
            e.kids = {leaf()};
            return e;
        }
        // An operator is drawn by position, so repeating a character makes it likelier. To change
        // the mix, add or remove copies.
        static const std::string ops = "++++++++++------||&&&**/%";
        const char op = ops[static_cast<std::size_t>(rng_.below(static_cast<int>(ops.size())))];
        Expr left = expression(size - 1);
        Expr right;
        // An | always gets a constant. For & the two draws add up: 60% from the first and 35% of
        // the remaining 40% from the second, or 74%. The arithmetic operators have the 35% alone.
        if (op == '|' || (op == '&' && rng_.chance(60)) || rng_.chance(35)) {
            right = constant(smallConstant());
        } else if (size > 1 && rng_.chance(30)) {
            right = expression(size - 2);
        } else {
            right = leaf();
        }
        return binary(op, std::move(left), std::move(right));
    }

    Expr smallExpression() {
        const int x = rng_.below(100);
        // Size 0 comes up in 35 of 100 draws, size 1 in 40, size 2 in 18 and size 3 in 7.
        return expression(x < 35 ? 0 : x < 75 ? 1 : x < 93 ? 2 : 3);
    }

    // With value set, only routines that return something are candidates, because register 8 is
    // read afterwards. A function joins functions_ after its own body is written, so no generated
    // function calls itself or a later one.
    Expr callExpression(bool value) {
        std::vector<const Routine*> callable;
        for (const Routine& r : functions_) {
            if (r.returns || !value) {
                callable.push_back(&r);
            }
        }
        const Routine* routine = nullptr;
        if (!callable.empty() && rng_.chance(65)) {
            routine = rng_.pick(callable);
        } else {
            std::vector<const Routine*> library;
            for (const Routine& r : kLibrary) {
                if (r.returns || !value) {
                    library.push_back(&r);
                }
            }
            routine = rng_.pick(library);
        }
        // The table is keyed by name, so a second call of the same routine writes the same entry
        // again and adds nothing.
        result_.routines[routine->name] = {routine->arguments, false};
        Expr e = node(Expr::Kind::Call);
        e.routine = routine;
        for (int a = 0; a < routine->arguments; ++a) {
            const int x = rng_.below(10);
            // Arguments are matched to the routine by their number alone. Of 10 draws, 3 give a
            // table's address, 1 a negated constant, and the other 6 an expression with at most
            // one operator at its top.
            e.kids.push_back(x < 3   ? address(pick(tables()))
                             : x < 4 ? node(Expr::Kind::Neg, smallConstant())
                                     : expression(rng_.chance(70) ? 0 : 1));
        }
        return e;
    }

    // --- the compiler's lines (as cgen.py writes them)

    Lines value(const Expr& e, int depth) {
        // The rule for the lines of each kind: the value ends in register 8 and the stack is back
        // at the level it had on entry. depth is the number of bytes the surrounding lines have
        // already pushed. Nothing random is drawn here, so the tree alone fixes the lines.
        switch (e.kind) {
        case Expr::Kind::Const:
            // Zero is made by subtracting register 8 from itself, where a constant of 5 would give
            // LI 8,5.
            return {e.value == 0 ? " S 8,8" : " LI 8," + std::to_string(e.value)};
        case Expr::Kind::Neg:
            return {" LI 8," + std::to_string(e.value), " NEG 8"};
        case Expr::Kind::Variable:
            if (e.var->type == Type::Char) {
                // MOVB fills the high byte of the register, so the shift brings the byte down and
                // clears the top: a byte of 65 is seen as 16640 and then as 65. Chars are
                // therefore unsigned, 0 to 255.
                return {" MOVB " + operand(*e.var, depth) + ",8", " SRL 8,8"};
            }
            return {" MOV " + operand(*e.var, depth) + ",8"};
        case Expr::Kind::Address:
            return {" LI 8," + e.var->name};
        case Expr::Kind::Element:
            return join(elementAddress(*e.var, e.kids[0], depth), loadThrough(*e.var));
        case Expr::Kind::Deref:
            return join({" MOV " + operand(*e.var, depth) + ",8"}, loadThrough(*e.var));
        case Expr::Kind::PostIncrement: {
            // The old pointer is already in register 8 when the variable in memory is stepped, so
            // the load that follows uses the address from before the step.
            const std::string step = e.var->type == Type::IntPointer ? " INCT " : " INC ";
            return join({" MOV " + operand(*e.var, depth) + ",8", step + operand(*e.var, depth)},
                        loadThrough(*e.var));
        }
        case Expr::Kind::Call:
            return call(e, depth);
        case Expr::Kind::Unary:
            return join(value(e.kids[0], depth), {e.op == '-' ? " NEG 8" : " INV 8"});
        case Expr::Kind::Shift:
            return join(value(e.kids[0], depth), {std::string(e.op == '<' ? " SLA" : " SRA") +
                                                  " 8," + std::to_string(e.value)});
        case Expr::Kind::Binary:
            return binaryLines(e.op, e.kids[0], e.kids[1], depth);
        }
        return {};
    }

    static Lines join(Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    static Lines loadThrough(const Var& v) {
        if (v.wordsPointed()) {
            return {" MOV *8,8"};
        }
        return {" MOVB *8,8", " SRL 8,8"};
    }

    Lines elementAddress(const Var& base, const Expr& index, int depth) {
        // The lines leave the element's address in register 8, not its content. value adds
        // loadThrough for a read, and elementStore hands the address to storeThrough for a write.
        const bool array = base.type == Type::IntArray || base.type == Type::CharArray;
        Lines start = {array ? " LI 8," + base.name : " MOV " + operand(base, depth) + ",8"};
        const bool words = base.wordsPointed();
        if (index.kind == Expr::Kind::Const) {
            // A constant index is scaled here: index 3 gives AI 8,6 in a word table and AI 8,3 in
            // a byte table, and index 0 adds no line.
            const int k = index.value * (words ? 2 : 1);
            return k != 0 ? join(start, {" AI 8," + std::to_string(k)}) : start;
        }
        if (words) {
            // The table's address waits on the stack while the index is worked out, hence depth +
            // 2. A 8,8 then doubles the index into a byte offset, and A *14+,8 adds the address
            // and pops it.
            return join(join(join(start, {" BL 15"}), value(index, depth + 2)),
                        {" A 8,8", " A *14+,8"});
        }
        // Byte elements need no scaling, so a word index is added straight from memory. A char
        // index is not simple and takes the push below.
        if (isSimple(index)) {
            return join(start, {" A " + operand(*index.var, depth) + ",8"});
        }
        return join(join(join(start, {" BL 15"}), value(index, depth + 2)), {" A *14+,8"});
    }

    Lines binaryLines(char op, const Expr& left, const Expr& right, int depth) {
        Lines lines = value(left, depth);
        if (op == '*' || op == '/' || op == '%') {
            // The right operand goes to the routine in register 8 and the left on the stack. The
            // routine leaves the left one there, so AI 14,2 has to drop it; otherwise later stack
            // operands would be 2 bytes off.
            const char* routine = op == '*' ? "C$MUL" : op == '/' ? "C$DIV" : "C$MOD";
            return join(join(join(lines, {" BL 15"}), value(right, depth + 2)),
                        {std::string(" BL @") + routine, " AI 14,2"});
        }
        if (right.kind == Expr::Kind::Const) {
            const std::string n = std::to_string(right.value);
            switch (op) {
            case '+':
                return join(lines, {" AI 8," + n});
            case '-':
                return join(lines, {" AI 8,-" + n});
            case '|':
                return join(lines, {" ORI 8," + n});
            default:
                return join(lines, {" ANDI 8," + n});
            }
        }
        // There is no AND instruction with a memory operand, so & goes through the push below even
        // for a simple variable.
        if (isSimple(right) && op != '&') {
            const std::string mnemonic = op == '+' ? " A " : op == '-' ? " S " : " SOC ";
            return join(lines, {mnemonic + operand(*right.var, depth) + ",8"});
        }
        lines = join(join(lines, {" BL 15"}), value(right, depth + 2));
        switch (op) {
        case '+':
            return join(lines, {" A *14+,8"});
        case '|':
            return join(lines, {" SOC *14+,8"});
        case '-':
            // S takes the popped left operand away from the right one, so the sign must be turned
            // afterwards. For 9 - 4, register 8 holds 4, then -5, then 5.
            return join(lines, {" S *14+,8", " NEG 8"});
        default:
            // SZC clears in register 8 the bits that are set in its source. With the pushed left
            // operand inverted first, what remains is left & right: for 12 & 10, the bits of 10
            // that 12 lacks are cleared, which gives 8.
            return join(lines, {" INV *14", " SZC *14+,8"});
        }
    }

    Lines call(const Expr& e, int depth) {
        Lines lines;
        for (const Expr& argument : e.kids) {
            lines = join(join(lines, value(argument, depth)), {" BL 15"});
            // Each argument stays on the stack while the next is worked out. A local at offset 0
            // is therefore *14 in the first argument and @2(14) in the second.
            depth += 2;
        }
        lines.push_back(" BL @" + e.routine->name);
        if (!e.kids.empty()) {
            // The caller removes the arguments, 2 bytes each, so 3 arguments give AI 14,6.
            lines.push_back(" AI 14," + std::to_string(2 * e.kids.size()));
        }
        return lines;
    }

    // A condition: a truth test of a value, or a comparison.
    struct Condition {
        // Truth and Not use left alone; op and right count for Compare only. Truth is the default,
        // and a Condition with nothing but left set relies on it.
        enum class Kind : unsigned char { Truth, Not, Compare } kind = Kind::Truth;
        std::string op;
        Expr left;
        Expr right;
    };

    Condition condition() {
        Condition c;
        const int x = rng_.below(10);
        if (x < 2) {
            c.left = variable(anyInt());
            return c;
        }
        if (x < 3) {
            c.kind = Condition::Kind::Not;
            c.left = variable(anyInt());
            return c;
        }
        if (x < 4) {
            const int y = rng_.below(3);
            if (y == 0) {
                c.left = node(Expr::Kind::Deref);
                c.left.var = &pick(varsOf(Type::CharPointer));
            } else if (y == 1) {
                static const std::vector<int> masks = {1, 2, 4, 8, 128};
                c.left = binary('&', variable(anyInt()), constant(rng_.pick(masks)));
            } else {
                c.left = variable(pick(varsOf(Type::Char)));
            }
            return c;
        }
        static const std::vector<std::string> ops = {"==", "!=", "<", ">", "<=", ">="};
        c.kind = Condition::Kind::Compare;
        c.op = rng_.pick(ops);
        const int l = rng_.below(10);
        c.left = l < 6 ? variable(anyInt()) : l < 8 ? leaf() : smallExpression();
        const int r = rng_.below(4);
        c.right = r == 0   ? constant(smallConstant())
                  : r == 1 ? constant(0)
                  : r == 2 ? variable(anyInt())
                           : leaf();
        return c;
    }

    // Falls through when the condition holds, jumps to `falseLabel` when not.
    Lines test(const Condition& c, const std::string& falseLabel) {
        if (c.kind != Condition::Kind::Compare) {
            // The jump goes to the false label, so it is the reverse of the condition: JEQ for if
            // (x), JNE for if (!x). A word variable's MOV already compares the word with 0, so its
            // jump can follow at once; other values get an explicit CI 8,0.
            const std::string jump = c.kind == Condition::Kind::Truth ? " JEQ " : " JNE ";
            if (isSimple(c.left)) {
                return {" MOV " + operand(*c.left.var, 0) + ",8", jump + falseLabel};
            }
            return join(value(c.left, 0), {" CI 8,0", jump + falseLabel});
        }
        Lines lines = value(c.left, 0);
        if (c.right.kind == Expr::Kind::Const) {
            lines.push_back(" CI 8," + std::to_string(c.right.value));
        } else if (isSimple(c.right)) {
            lines.push_back(" C 8," + operand(*c.right.var, 0));
        } else {
            // The popped left operand stands first in this compare, as register 8 does in C 8,x,
            // so the jumps below suit both forms.
            lines = join(join(join(lines, {" BL 15"}), value(c.right, 2)), {" C *14+,8"});
        }
        // The signed jumps test strictly greater or less. The opposites of <= and >= are therefore
        // one jump each, while < and > have opposites that include equality and get an empty
        // string here.
        const std::string falseJump = c.op == "=="   ? "JNE"
                                      : c.op == "!=" ? "JEQ"
                                      : c.op == "<=" ? "JGT"
                                      : c.op == ">=" ? "JLT"
                                                     : "";
        if (!falseJump.empty()) {
            return join(lines, {" " + falseJump + " " + falseLabel});
        }
        // For < with labels C$4 and C$5 this gives JLT C$5, JMP C$4, C$5. The new label comes
        // last, so the true case falls through to whatever the caller adds.
        const std::string trueLabel = label();
        return join(lines, {std::string(c.op == "<" ? " JLT " : " JGT ") + trueLabel,
                            " JMP " + falseLabel, trueLabel});
    }

    // The compiler's push of a local's address: MOV 14,8 / [INCT 8 | AI 8,n] / BL 15.
    static Lines pushLocalAddress(const Var& v) {
        // Use this with nothing pushed, since the offset is added to register 14 as it stands.
        // Offset 0 adds no line, 2 gives INCT 8 and 6 gives AI 8,6.
        Lines lines = {" MOV 14,8"};
        if (v.offset == 2) {
            lines.push_back(" INCT 8");
        } else if (v.offset != 0) {
            lines.push_back(" AI 8," + std::to_string(v.offset));
        }
        lines.push_back(" BL 15");
        return lines;
    }

    // The address is pushed first, so valueLines must be made with depth 2. Storing the int at
    // offset 0 into the one at offset 4 gives MOV 14,8, AI 8,4, BL 15, MOV @2(14),8, MOV *14+,9,
    // MOV 8,*9.
    Lines storeLocal(const Var& v, const Lines& valueLines) {
        Lines lines = join(pushLocalAddress(v), valueLines);
        lines.push_back(" MOV *14+,9");
        // MOVB with a register operand takes the register's high byte, which is 0 for a char value
        // in register 8. The byte is therefore fetched through register 10.
        lines.push_back(v.type == Type::Char ? " MOVB *10,*9" : " MOV 8,*9");
        return lines;
    }

    Lines assign(const Var& target, const Expr& e) {
        // A local's value is worked out with its address already on the stack, hence depth 2. A
        // static is stored by its symbol, so nothing is pushed and the depth is 0.
        if (target.onStack) {
            return storeLocal(target, value(e, 2));
        }
        return join(value(e, 0),
                    {(target.type == Type::Char ? " MOVB *10,@" : " MOV 8,@") + target.name});
    }

    Lines storeThrough(const Lines& addressLines, bool byte, const Expr& e) {
        const std::string store = byte ? " MOVB *10,*9" : " MOV 8,*9";
        // These kinds need neither the stack nor register 9, so the address can wait in register
        // 9. Other values may push or call, so the address goes on the stack and their operands
        // are read at depth 2.
        if (e.kind == Expr::Kind::Const || e.kind == Expr::Kind::Neg ||
            e.kind == Expr::Kind::Variable) {
            return join(join(join(addressLines, {" MOV 8,9"}), value(e, 0)), {store});
        }
        return join(join(join(addressLines, {" BL 15"}), value(e, 2)), {" MOV *14+,9", store});
    }

    // --- statements

    Lines statement(int nesting) {
        // The numbers are relative weights, not percentages. A new kind needs an entry here and a
        // branch in statementOf, where a name without a branch ends up as a near form.
        static const std::vector<std::pair<const char*, int>> kinds = {{"local", 24},
                                                                       {"global", 9},
                                                                       {"compound", 7},
                                                                       {"incdec", 7},
                                                                       {"pointer", 6},
                                                                       {"element", 6},
                                                                       {"call", 10},
                                                                       {"if", 7},
                                                                       {"ifelse", 3},
                                                                       {"while", 3},
                                                                       {"for", 3},
                                                                       {"return", 1},
                                                                       {"near form", 14},
                                                                       {"assign and use", 6},
                                                                       {"discarded value", 4}};
        int total = 0;
        for (const auto& [kind, weight] : kinds) {
            total += weightOf(kind, weight, nesting);
        }
        // The weights are taken off x in turn until it falls below 0. At the top level, x = 30
        // goes to 6 after local's 24 and to -3 after global's 9, so global is chosen. Both loops
        // must use the same weights, or the search could end without a choice.
        int x = rng_.below(total);
        std::string chosen;
        for (const auto& [kind, weight] : kinds) {
            x -= weightOf(kind, weight, nesting);
            if (x < 0) {
                chosen = kind;
                break;
            }
        }
        ++result_.statements[chosen];
        Lines lines = statementOf(chosen, nesting);
        return afterStatement(lines);
    }

    // A return at the top level would jump past the rest of the function, so it needs a block
    // around it. Kinds that open a block drop out at nesting 2, which ends the recursion through
    // body.
    static int weightOf(const std::string& kind, int weight, int nesting) {
        if (kind == "return") {
            return nesting > 0 ? weight : 0;
        }
        if (nesting >= 2 && (kind == "if" || kind == "ifelse" || kind == "while" || kind == "for" ||
                             kind == "assign and use")) {
            return 0;
        }
        return weight;
    }

    Lines statementOf(const std::string& kind, int nesting) {
        if (kind == "local") {
            return local();
        }
        if (kind == "global") {
            return global();
        }
        if (kind == "compound") {
            return compound(dataInt());
        }
        if (kind == "assign and use") { // x = e; then x op= y or if (x): x is in register 8
            // A static half the time: a local's store keeps its address in register 9 where a
            // return follows, and the reload then reads the local by another name.
            std::vector<const Var*> statics = ints(false);
            std::erase_if(statics, [](const Var* v) { return v->onStack; });
            const Var& target = rng_.chance(50) ? pick(statics) : dataInt();
            Lines lines = join({"* assign"}, assign(target, valueFor(target)));
            // Both on one source line: one comment before them.
            if (rng_.chance(50)) {
                const Lines update = compound(target);
                return join(lines, Lines(update.begin() + 1, update.end()));
            }
            const std::string end = label();
            Condition c;
            c.left = variable(target);
            if (rng_.chance(50)) {
                c.kind = Condition::Kind::Compare;
                c.op = rng_.pick(std::vector<std::string>{"==", "!=", "<", ">", "<=", ">="});
                c.right = rng_.chance(50) ? constant(smallConstant()) : variable(anyInt());
            }
            lines = join(lines, test(c, end));
            lines = join(lines, body(nesting + 1, 1));
            return join(lines, {end});
        }
        if (kind == "discarded value") { // e; as a statement: its value is never read
            return join({"* discarded"}, value(rng_.chance(70) ? leaf() : smallExpression(), 0));
        }
        if (kind == "incdec") {
            return incdec();
        }
        if (kind == "pointer") {
            return pointerStore();
        }
        if (kind == "element") {
            return elementStore();
        }
        if (kind == "call") {
            Expr e = callExpression(false);
            if (rng_.chance(25)) { // two arguments, popped 4 bytes at once
                // Static, because the Expr keeps only a pointer to its routine. The call drawn
                // above is reused as a node with a new routine and new arguments, while the
                // routines entry it made stays.
                static const Routine gotoxy = {"GOTOXY", 2, false};
                result_.routines[gotoxy.name] = {2, false};
                e.routine = &gotoxy;
                e.kids = {expression(0), expression(rng_.chance(50) ? 0 : 1)};
            }
            return join({"* call"}, value(e, 0));
        }
        if (kind == "if") {
            const std::string end = label();
            Lines lines = join({"* if"}, test(condition(), end));
            lines = join(lines, body(nesting + 1, 1 + rng_.below(2)));
            return join(lines, {end});
        }
        if (kind == "ifelse") {
            const std::string other = label();
            const std::string end = label();
            Lines lines = join({"* if"}, test(condition(), other));
            lines = join(lines, body(nesting + 1, 1 + rng_.below(2)));
            lines = join(lines, {" JMP " + end, other, "* } else {"});
            lines = join(lines, body(nesting + 1, 1 + rng_.below(2)));
            return join(lines, {end});
        }
        if (kind == "while") {
            const std::string top = label();
            const std::string end = label();
            // The label stands before the test, so the closing JMP evaluates the condition again.
            // Nothing is pushed at either label, whichever way control arrives.
            Lines lines = join({"* while", top}, test(condition(), end));
            lines = join(lines, body(nesting + 1, 1 + rng_.below(2)));
            return join(lines, {" JMP " + top, end});
        }
        if (kind == "for") {
            const Var& i = indexInt();
            Expr limit = rng_.chance(50) ? constant(2 + rng_.below(38)) : variable(anyInt());
            // A limit that is the loop variable itself would make i < i, which is false at once,
            // and the body would never run.
            if (limit.kind == Expr::Kind::Variable && limit.var == &i) {
                limit = constant(8);
            }
            const std::string top = label();
            const std::string end = label();
            Lines lines = join({"* for"}, assign(i, constant(0)));
            lines.push_back(top);
            Condition c;
            c.kind = Condition::Kind::Compare;
            c.op = "<";
            c.left = variable(i);
            c.right = limit;
            lines = join(lines, test(c, end));
            lines = join(lines, body(nesting + 1, 1 + rng_.below(2)));
            const std::string o = operand(i, 0);
            // The INC and MOV are the lines of i++ as a statement of its own. The body may assign
            // to i too, so the limit does not fix the number of passes.
            return join(lines, {" INC " + o, " MOV " + o + ",8", " JMP " + top, end});
        }
        if (kind == "return") {
            Lines lines = {"* return"};
            if (returns_) {
                // The value has to be in register 8 before the jump, since the lines at the exit
                // label only restore the stack and leave.
                lines = join(lines, value(smallExpression(), 0));
            }
            return join(lines, {" JMP " + exit_});
        }
        return nearForm();
    }

    Lines body(int nesting, int count) {
        Lines lines;
        for (int i = 0; i < count; ++i) {
            lines = join(lines, statement(nesting));
        }
        return lines;
    }

    // A value for a char.
    Expr charValue(const Var& target) {
        switch (rng_.below(5)) {
        case 0: {
            Expr e = node(Expr::Kind::PostIncrement);
            e.var = &pick(varsOf(Type::CharPointer));
            return e;
        }
        case 1:
            return element(pick(varsOf(Type::CharArray)));
        case 2:
            // 32 to 126, the printable ASCII characters.
            return constant(32 + rng_.below(95));
        case 3:
            return callExpression(true);
        default:
            return binary('+', variable(target), constant(1));
        }
    }

    // A value an index may take: small, from another index or a char.
    Expr indexValue(const Var& target) {
        switch (rng_.below(4)) {
        case 0:
            return constant(rng_.below(40));
        case 1:
            return variable(indexInt());
        case 2:
            return variable(pick(varsOf(Type::Char)));
        default:
            return binary(rng_.chance(70) ? '+' : '-', variable(target),
                          constant(1 + rng_.below(3)));
        }
    }

    // A value for a variable of any type, in its range.
    Expr valueFor(const Var& target) {
        switch (target.type) {
        case Type::Char:
            return charValue(target);
        case Type::CharPointer: {
            const int x = rng_.below(3);
            if (x == 0) {
                return address(pick(varsOf(Type::CharArray)));
            }
            if (x == 1) {
                return variable(pick(varsOf(Type::CharPointer)));
            }
            return binary('+', variable(target), constant(1 + rng_.below(3)));
        }
        case Type::IntPointer:
            // An int pointer is only ever set to the start of a word table, and its steps
            // elsewhere are INCT, so it stays on whole elements.
            return address(pick(varsOf(Type::IntArray)));
        default:
            if (target.index) {
                return indexValue(target);
            }
            // The draws are chained: 12% a call, then 85% of the remaining 88%, about 75%, an
            // expression. The last 13% are split between 0 and a negated constant, neither of
            // which smallConstant can give.
            if (rng_.chance(12)) {
                return callExpression(true);
            }
            if (rng_.chance(85)) {
                return smallExpression();
            }
            return rng_.chance(50) ? constant(0) : node(Expr::Kind::Neg, smallConstant());
        }
    }

    Lines local() {
        std::vector<const Var*> stack;
        for (const Var& v : stack_) {
            stack.push_back(&v);
        }
        const Var& target = pick(stack);
        return join({"* local " + target.name}, assign(target, valueFor(target)));
    }

    Lines global() {
        std::vector<const Var*> statics;
        for (const Var& v : statics_) {
            // A table's name is a fixed address and cannot be assigned to; its elements are
            // written by elementStore.
            if (v.type != Type::IntArray && v.type != Type::CharArray) {
                statics.push_back(&v);
            }
        }
        const Var& target = pick(statics);
        return join({"* global " + target.name}, assign(target, valueFor(target)));
    }

    Lines compound(const Var& target) {
        static const std::string ops = "++++++++----||&&";
        const char op = ops[static_cast<std::size_t>(rng_.below(static_cast<int>(ops.size())))];
        const int x = rng_.below(10);
        Expr right = op == '|' || x < 4 ? constant(smallConstant())
                     : x < 8            ? variable(dataInt())
                                        : expression(rng_.chance(50) ? 0 : 1);
        return join({"* compound"}, assign(target, binary(op, variable(target), std::move(right))));
    }

    Lines incdec() {
        if (rng_.chance(25)) {
            const Var& p = pick(pointers());
            const std::string o = operand(p, 0);
            // The variable is stepped in memory first and loaded afterwards, so register 8 ends
            // with the new value.
            return {"* p++", std::string(p.type == Type::IntPointer ? " INCT " : " INC ") + o,
                    " MOV " + o + ",8"};
        }
        const Var& v = anyInt();
        const std::string o = operand(v, 0);
        return {"* x++", (rng_.chance(70) ? " INC " : " DEC ") + o, " MOV " + o + ",8"};
    }

    // A value to store through a pointer or into an element.
    Expr storedValue(bool byte) {
        if (!byte) {
            // Half of them a constant or a variable, stored with the address copied to R9.
            const int x = rng_.below(8);
            return x == 0   ? constant(smallConstant())
                   : x == 1 ? constant(0)
                   : x == 2 ? node(Expr::Kind::Neg, smallConstant())
                   : x == 3 ? variable(anyInt())
                            : smallExpression();
        }
        switch (rng_.below(3)) {
        case 0:
            return variable(pick(varsOf(Type::Char)));
        case 1:
            return element(pick(varsOf(Type::CharArray)));
        default:
            return constant(rng_.below(127));
        }
    }

    Lines pointerStore() {
        // The function's own pointers half the time, where it has some.
        std::vector<const Var*> own = pointers();
        std::erase_if(own, [](const Var* v) { return !v->onStack; });
        const Var& p = !own.empty() && rng_.chance(50) ? pick(own) : pick(pointers());
        const bool byte = p.type == Type::CharPointer;
        const Expr e = storedValue(byte);
        const std::string o = operand(p, 0);
        // Register 8 takes the address before the variable is stepped, so with the optional INC or
        // INCT this is *p++ = e and the store goes to the old address.
        Lines address = {" MOV " + o + ",8"};
        if (rng_.chance(35)) {
            address.push_back((byte ? " INC " : " INCT ") + o);
        }
        return join({"* *p = e"}, storeThrough(address, byte, e));
    }

    Lines elementStore() {
        const Var& table = pick(tables());
        const Expr i = index();
        const bool byte = table.type == Type::CharArray;
        const Expr e = storedValue(byte);
        return join({"* a[i] = e"}, storeThrough(elementAddress(table, i, 0), byte, e));
    }

    // --- near-form variants

    // Lines after a statement that read what its last rewrite may have proved dead: register 8
    // or 9, or the status bits, by a jump to a label ahead.
    Lines afterStatement(Lines lines) {
        if (lines.empty() || !rng_.chance(12)) {
            return lines;
        }
        const int x = rng_.below(9);
        if (x < 3) {
            static const std::vector<std::string> reads = {" MOV 8,7", " A 8,@TOTAL", " C 8,@X",
                                                           " MOV 8,@Y", " SOC 8,3"};
            ++result_.variants["register 8 read after a statement"];
            return join(lines, {rng_.pick(reads)});
        }
        if (x < 5) {
            static const std::vector<std::string> reads = {" MOV 9,7", " C 9,@X", " MOV 9,@Y",
                                                           " A 9,3"};
            ++result_.variants["register 9 read after a statement"];
            return join(lines, {rng_.pick(reads)});
        }
        if (x < 8) {
            static const std::vector<std::string> jumps = {"JEQ", "JNE", "JGT", "JLT",
                                                           "JH",  "JL",  "JLE", "JHE"};
            const std::string target = label();
            ++result_.variants["status read by a jump after a statement"];
            // The label follows the jump directly, so control continues at the same place either
            // way. The jump's one effect is that the status bits are read.
            return join(lines, {" " + rng_.pick(jumps) + " " + target, target});
        }
        return labelInside(lines);
    }

    // A label among a statement's lines where no temporary is pushed, and a jump to it before
    // them; not in a statement that stores through a register, whose address the jump could
    // leave unset.
    Lines labelInside(const Lines& lines) {
        std::vector<std::size_t> places;
        int depth = 0;
        // Nor where a jump on the carry or overflow would then follow other lines than the
        // arithmetic it tests: those bits after a store are not kept (a known limit).
        for (const std::string& line : lines) {
            if (line.find(",*") != std::string::npos || line.starts_with(" JOC") ||
                line.starts_with(" JNC") || line.starts_with(" JNO")) {
                return lines;
            }
        }
        // For the lines * x++, INC @X, MOV @X,8 the one place is 2, before the MOV. Position 1 is
        // left out because only the comment would precede the label, and a place must be followed
        // by an instruction, not by a label or a comment.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            depth += stackEffect(lines[i]);
            if (i > 0 && depth == 0 && lines[i + 1].starts_with(" ")) {
                places.push_back(i + 1);
            }
        }
        if (places.empty()) {
            return lines;
        }
        const std::size_t at =
            places[static_cast<std::size_t>(rng_.below(static_cast<int>(places.size())))];
        const std::string target = label();
        ++result_.variants["label among a statement's lines"];
        // This jump reads the status left by the code before the statement, so the lines after the
        // label can be reached with or without those before it.
        Lines out = {" JNE " + target};
        out.insert(out.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at));
        out.push_back(target);
        out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end());
        return out;
    }

    // A statement just outside one of the -O2 rewrites.
    Lines nearForm() {
        // The operands are drawn before the form is chosen, whether or not that form uses them. x
        // and y may turn out to be the same variable.
        const Var& x = dataInt();
        const Var& y = dataInt();
        const std::string ox = operand(x, 0);
        const std::string oy = operand(y, 0);
        const std::string table = pick(varsOf(Type::IntArray)).name;
        const std::string bytes = pick(varsOf(Type::CharArray)).name;
        const std::string idx = operand(indexInt(), 0);
        const std::string p = operand(pick(varsOf(Type::CharPointer)), 0);
        const std::string scratch = std::to_string(rng_.pick(std::vector<int>{3, 4, 5, 6, 7}));
        // Counts the variant and puts its name in a comment line, so a form can be found in the
        // program by the key used in the counts.
        const auto named = [&](const char* name, Lines lines) {
            ++result_.variants[name];
            return join({std::string("* near form: ") + name}, lines);
        };
        // Choices 0 to 22 are written here, 22 by the default case, and 23 to 27 go to
        // storeNearForm as 0 to 4. A new form means changing the 28, and the 23 as well if it is
        // added to this switch.
        const int choice = rng_.below(28);
        if (choice >= 23) {
            return storeNearForm(choice - 23);
        }
        switch (choice) {
        case 0: // x op= y where x is read and written through a post-incremented register
            // The register steps twice: the load reads the table's word 0 and the store writes
            // word 1. Merged into a single A to *r+, the lines would change word 0 and step once.
            return named("operation on *r+ operands",
                         {" LI " + scratch + "," + table, " MOV *" + scratch + "+,8",
                          " A " + oy + ",8", " MOV 8,*" + scratch + "+"});
        case 1:
            return named("increment of *r+ operands",
                         {" LI " + scratch + "," + table, " MOV *" + scratch + "+,8", " INC 8",
                          " MOV 8,*" + scratch + "+"});
        case 2:
            return named("byte moved between *r+ operands",
                         {" LI " + scratch + "," + bytes, " MOVB *" + scratch + "+,8", " SRL 8,8",
                          " MOVB *10,*" + scratch + "+"});
        case 3: // an operand read through register 8, which the operation changes
            // Register 8 is both the address of the operand and the target of the addition. Adding
            // to x in memory without the first load would leave *8 pointing somewhere else.
            return named("operation with an operand through register 8",
                         {" MOV " + ox + ",8", " A *8,8", " MOV 8," + ox});
        case 4:
            return named("store through register 8 after an increment",
                         {" MOV " + p + ",8", " INC 8", " MOV 8,*8"});
        case 5:
            return named("load stored through register 8", {" MOV " + p + ",8", " MOV 8,*8"});
        case 6: // the destination reads through the address the offset was added to
            // The destination needs the full address in register 8. With an index of 6 the word
            // goes to the table's address + 8; if the table moved into the source operand as a
            // displacement, @2(8) would mean address 8.
            return named("added offset with a destination through register 8",
                         {" MOV " + idx + ",8", " AI 8," + table, " MOV *8,@2(8)"});
        case 7:
            return named("constant address with a destination through register 8",
                         {" LI 8," + table, " MOV *8,*8+"});
        case 8: // tests after lines that do not set them from register 8's word
            // MOVB sets the status from the byte alone and leaves the low half of register 8 as it
            // was, while CI tests the whole word. A zero byte above a low half of 7 is equal to 0
            // for MOVB but not for CI.
            return named("test after a byte load",
                         {" MOVB " + ox + ",8", " CI 8,0", " JEQ " + forwardLabel()});
        case 9:
            // Register 8 grows by 2 after the word is stored, so the status of the MOV describes
            // another value than CI sees. With p at 65534 the stored word is not 0, yet register 8
            // is.
            return named("test after a store through register 8 with post-increment",
                         {" MOV " + p + ",8", " MOV 8,*8+", " CI 8,0", " JNE " + forwardLabel()});
        case 10:
            // The MOV to register 7 sets the status from y, so CI is still needed to test x. With
            // x = 1 and y = 0 the JGT must be taken, which y's status would not do.
            return named(
                "test after a line that sets another register",
                {" MOV " + ox + ",8", " MOV " + oy + ",7", " CI 8,0", " JGT " + forwardLabel()});
        case 11:
            return named("test of a value the line before did not set",
                         {" MOV " + ox + ",8", " INC " + oy, " CI 8,0", " JLT " + forwardLabel()});
        case 12: // the index reads the pushed table address
            // MOV *14,8 depends on the push before it: without the BL 15 the top of the stack
            // would be some other word. The mask keeps the index at 255 or less before it is
            // doubled.
            return named("index reading the pushed base",
                         {" LI 8," + table, " BL 15", " MOV *14,8", " ANDI 8,255", " A 8,8",
                          " A *14+,8", " MOV *8,8", " MOV 8," + ox});
        case 13: // the value lines change the operand that was pushed
            // The sum must use y from before the INC. With y = 5 and a separate x = 1 the result
            // is 6; reading y from memory in place of the pushed word would give 7.
            return named("pushed operand changed by the value lines",
                         {" MOV " + oy + ",8", " BL 15", " INC " + oy, " MOV " + ox + ",8",
                          " A *14+,8", " MOV 8," + ox});
        case 14:
            // BL writes its return address into register 11, so the value read here comes from the
            // push itself and would differ if the push were removed.
            return named("pushed operand read through register 11",
                         {" MOV " + oy + ",8", " BL 15", " MOV 11,8", " A *14+,8", " MOV 8," + ox});
        case 15: { // a pop of 4 bytes whose status a jump reads
            const std::string target = label();
            // AI sets the status by comparing the new stack pointer with 0. A different way of
            // popping 4 bytes could leave other bits for the JNE.
            return named("pop of 4 bytes whose status is read",
                         {" MOV " + ox + ",8", " BL 15", " BL 15", " BL @GOTOXY", " AI 14,4",
                          " JNE " + target, target});
        }
        case 16: // a dead load that is read after all, by register 10
            // The last MOV overwrites register 8, which makes the first load look unused, but the
            // MOVB between them reads it. Dropping the load would store a stale byte.
            return named("load read through register 10",
                         {" MOV " + ox + ",8", " MOVB *10," + operand(pick(varsOf(Type::Char)), 0),
                          " MOV " + oy + ",8"});
        case 17:
            // The final MOV needs the new value in register 8, so incrementing x in memory alone
            // is not enough.
            return named("increment of a variable read after it in register 8",
                         {" MOV " + ox + ",8", " AI 8,1", " MOV 8," + ox, " MOV 8,@Y"});
        case 18:
            return named(
                "short immediate with its status read",
                {" MOV " + ox + ",8", " AI 8,-1", " JOC " + forwardLabel(), " MOV 8," + ox});
        case 19: // p[1] = y, the address copied to register 9
            return named("store at a displacement from an address in register 9",
                         {" MOV " + p + ",8", " MOV 8,9", " MOV " + oy + ",8", " MOV 8,@2(9)"});
        case 20:
            // The INC after the copy parts the two registers: p + 1 is stored at address p.
            // Register 9 must therefore keep the old address while register 8 goes on changing.
            return named("address in register 9 with register 8 read after",
                         {" MOV " + p + ",8", " MOV 8,9", " INC 8", " MOV 8,*9"});
        case 21: // an address held in a register, copied to register 9 through register 8
            return named("address from a register copied to register 9",
                         {" LI " + scratch + "," + table, " MOV " + scratch + ",8", " MOV 8,9",
                          " MOV " + oy + ",8", " MOV 8,*9"});
        default:
            return named("reload of a stored word through register 8",
                         {" MOV " + p + ",8", " MOV 8,*8", " MOV *8,8", " MOV 8," + ox});
        }
    }

    // A store into a local whose value lines the store rules must not take as they stand, or
    // must take with care.
    Lines storeNearForm(int choice) {
        std::vector<const Var*> targets;
        for (const Var& v : stack_) {
            if (v.type == Type::Int && !v.index) {
                targets.push_back(&v);
            }
        }
        if (targets.empty()) {
            // The locals are drawn at random and may include no data int. The statement is then a
            // bare comment, and no variant is counted.
            return {"* no data local"};
        }
        const Var& t = pick(targets);
        // The address goes on the stack first and the store pops it last, so the value lines
        // between them run with 2 bytes pushed and must leave them in place.
        const Lines prefix = pushLocalAddress(t);
        const Lines store = {" MOV *14+,9", " MOV 8,*9"};
        const auto named = [&](const char* name, const Lines& value) {
            ++result_.variants[name];
            return join(join(join({std::string("* near form: ") + name}, prefix), value), store);
        };
        switch (choice) {
        case 0:
            // The value is the local's own address plus 2, read from the pushed word, so it is
            // lost if the push is left out.
            return named("store whose value reads the pushed slot address",
                         {" MOV *14,8", " AI 8,2"});
        case 1: // below the slot: the pushed word itself where the slot is at offset 0
            return named("store whose value reads below the slot", {" MOV @-2(8),8"});
        case 2:
            // Register 9 must be read before the closing pop puts the slot address into it.
            // Loading the address early would change the value stored.
            return named("store whose value reads register 9", {" MOV 9,8", " ANDI 8,255"});
        case 3:
            return named("store whose value reads register 11 after the push",
                         {" MOV 11,8", " INCT 8"});
        default:
            // No jump goes to this label, but it still stands between the load and the AI. The
            // operand is taken at depth 2 because the slot address is on the stack.
            return named("store with a label among its value lines",
                         {" MOV " + operand(dataInt(), 2) + ",8", label(), " AI 8,1"});
        }
    }

    // A label placed right after the statement being written (by the caller, through pending_).
    std::string forwardLabel() {
        const std::string target = label();
        // pending_ is emptied by add, which runs for whole top-level statements. A label requested
        // inside a nested block is therefore placed after the outermost statement, and the jump to
        // it leaves the blocks around it.
        pending_.push_back(target);
        return target;
    }

    // --- functions

    void function(int number) {
        // The number makes the name unique: DRAW0, STEP1, DRAW2.
        Routine self{std::string(number % 2 == 0 ? "DRAW" : "STEP") + std::to_string(number),
                     rng_.below(4), rng_.chance(50)};
        returns_ = self.returns;
        exit_ = label();
        Lines lines = {"* function " + self.name, " DEF " + self.name, self.name, " DECT 14",
                       " MOV 11,*14"};
        if (frame_ != 0) {
            lines.push_back(" AI 14,-" + std::to_string(frame_));
        }
        // The position just after the prologue, counted before the lines are added. Cuts are
        // indices into the program's lines where a top-level statement may start, with the frame
        // in place and no temporary pushed.
        result_.program.cuts.push_back(lines_.size() + lines.size());
        add(lines);
        const int statements = 4 + rng_.below(5);
        for (int s = 0; s < statements; ++s) {
            add(statement(0));
            result_.program.cuts.push_back(lines_.size());
        }
        if (returns_) {
            // Falling off the end reaches the exit label without a return statement, so a value is
            // put in register 8 first.
            add(join({"* return"}, value(smallExpression(), 0)));
        }
        // The epilogue undoes the prologue in reverse: the locals go first, then the saved return
        // address is popped into register 11 for B *11. Taking it before the AI would fetch a
        // local as the return address.
        Lines tail = {exit_};
        if (frame_ != 0) {
            tail.push_back(" AI 14," + std::to_string(frame_));
        }
        tail.push_back(" MOV *14+,11");
        tail.push_back(" B *11");
        add(tail);
        // Added only when the body is finished. The push_back may move the other routines, which
        // is harmless here because the trees that point to them were used up within their
        // statements.
        functions_.push_back(self);
        result_.routines[self.name] = {self.arguments, false};
    }

    // Adds a statement's lines, and the labels its jumps wait for after them.
    void add(const Lines& lines) {
        // The waiting labels go after the statement's lines, so the jumps to them always lead
        // forward and cannot form a loop.
        lines_.insert(lines_.end(), lines.begin(), lines.end());
        lines_.insert(lines_.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }

    Rng rng_;
    FunctionProgram result_;
    Lines lines_;
    std::vector<Var> statics_;
    std::vector<Var> stack_;
    // Points into stack_ and statics_, stack variables first, and owns nothing.
    std::vector<const Var*> scope_;
    std::vector<Routine> functions_;
    std::vector<std::string> pending_;
    int frame_ = 0;
    int labels_ = 0;
    bool returns_ = false;
    std::string exit_;
};

} // namespace

// Each call uses a fresh Generator, so programs share no labels, variables or counts.
FunctionProgram generateFunctionProgram(std::uint64_t seed) {
    return Generator(seed).generate();
}

} // namespace semantics
