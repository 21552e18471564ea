// A seeded generator of straight-line programs in the compiler's form, built
// from every pattern that the optimizer rewrites, and of random machine states
// to run them from.
//
// The optimizer's rewrites keep a program's meaning only for code in the
// compiler's form, and that is all this generator writes: every store pattern
// stores into a live local (at or above the initial stack pointer), a stack
// operand names a live local or a temporary still on the stack, never the
// address that the pattern itself pushed; displacements are even; values go
// to register 8, and a register-8 value that a rule drops is reloaded before
// any use. The state generator keeps every pointer and index variable in
// ranges whose targets lie outside the workspace and the stack.
#pragma once

#include "tms9900.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace semantics {

enum Rule {
    ruleFoldRegisterCopy,
    ruleDropReloadAfterIncDec,
    ruleFoldClearStore,
    ruleFoldNegatedConstant,
    ruleStoreImmediateOp,
    ruleStoreMemoryOp,
    ruleStoreBytePostIncrement,
    ruleStoreWordIndexed,
    ruleStoreByteIndexed,
    ruleStoreConstantOffset,
    ruleStoreConstant,
    kRuleCount
};

const char* ruleName(int rule);

// The memory map of the generated programs' world.
inline constexpr std::uint16_t kWorkspace = 0x8300;
inline constexpr std::uint16_t kStackFloor = 0xC000; // lowest stack address
inline constexpr std::uint16_t kHeap = 0x4000;       // where pointers point
inline constexpr std::uint16_t kHeapSize = 0x1000;
inline constexpr int kIndexLimit = 256; // indices into tables are below this

// The static variables by role (data, pointers into the heap, indices below
// kIndexLimit) and the tables that indices select from.
inline const std::vector<std::string> kDataStatics = {"X",     "Y",       "COUNT",
                                                      "TOTAL", "V$FLAGS", "LIMIT"};
inline const std::vector<std::string> kPointerStatics = {"PTR", "SRC", "V$DST"};
inline const std::vector<std::string> kIndexStatics = {"IDX", "COL", "ROW"};
inline const std::vector<std::string> kTables = {"TAB", "NAMES", "V$CODE"};

// Frame offsets by name, for operands written as "@OFS(14)" or "AI 8,FRAME".
inline constexpr std::uint16_t kOfs = 4;
inline constexpr std::uint16_t kFrame = 8;

// Locals, as offsets from the initial stack pointer. In the compiler-form
// programs offset 0 takes one of the three roles per program, so that "*14"
// operands of each kind occur; in the others it is data.
inline const std::vector<int> kDataLocals = {2, 4, 6, 8, 10, 12};
inline const std::vector<int> kPointerLocals = {14, 16};
inline const std::vector<int> kIndexLocals = {18, 20};
inline constexpr int kLocalBytes = 22;

// Temporaries pushed by " BL 15" outside the store patterns, in bytes.
inline constexpr int kMaxDepth = 4;

// Registers that filler instructions may change: not R8 and R9 (the rules'
// registers), R10 (fixed by convention), R11 (clobbered by BL) or R14/R15.
inline const std::vector<int> kScratch = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13};

// Static variables, tables, frame offsets and their values.
const SymbolTable& programSymbols();

// Words that the program uses as pointers or indices and so must hold values
// in range: fixed static variables plus these locals (offsets from the initial
// stack pointer).
struct StateConstraints {
    std::vector<int> pointerLocals;
    std::vector<int> indexLocals;
};

struct GeneratedProgram {
    std::vector<std::string> lines;
    StateConstraints constraints;
    std::array<int, kRuleCount> rewrites{}; // the rewrites placed, by rule
    int linesRemoved = 0;                   // input lines minus output lines
    std::map<std::string, int> forms;       // variants placed, by name
    // Where the generator can tell: for a pattern's first line, whether -O2 rewrites it.
    std::map<std::size_t, bool> rewrittenAtO2;
    // Line indices where the program may be cut into shorter programs of the
    // same form: no temporary on the stack and no register-8 reload pending.
    std::vector<std::size_t> cuts;
};

GeneratedProgram generateProgram(std::uint64_t seed);

// Random memory and registers, then the compiler's conventions: R10 = the
// address of R8's low byte, R14 = a stack pointer, pointer and index
// variables within their ranges; then a random status register and CRU.
void randomizeState(Machine& machine, const StateConstraints& constraints, std::uint64_t seed);

} // namespace semantics
