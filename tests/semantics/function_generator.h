// A seeded generator of whole C-like functions in the compiler's form, as bench/cgen.py writes
// them: a prologue that saves register 11 and makes room for the locals at @n(14), statements
// compiled one by one with every value in register 8 (x = e, x op= y, *p = e, a[i] = e, x++,
// calls with their arguments pushed and popped after, if and while with their tests and jumps,
// return), and the epilogue. Among the statements it places near-form variants: lines just
// outside what an -O2 rewrite takes (register 8 or 9 read after it, the status bits read by a
// jump, an operand read through register 8 or with a *r+ side effect, a label among its lines),
// so that the tool's declines are judged by execution too.
//
// The programs stay in the semantic suite's world (program_generator.h): an index stays below
// kIndexLimit, a pointer points into the heap or a table, data values are never used as
// addresses to write through, and the stack holds only the frames.
#pragma once

#include "program_generator.h"

#include <cstdint>
#include <map>
#include <string>

namespace semantics {

struct FunctionProgram {
    GeneratedProgram program; // its lines, the constraints of its states and its cut points
    // The routines it calls, with what each reads.
    Routines routines;
    std::map<std::string, int> statements; // statements written, by kind
    std::map<std::string, int> variants;   // near-form variants placed, by name
};

// A few functions that share one frame layout, run one after the other.
FunctionProgram generateFunctionProgram(std::uint64_t seed);

} // namespace semantics
