// A seeded generator of programs close to the compiler's form: every rule's
// pattern, with variants of one category placed into it at random (other
// destination registers, other bases, odd stack displacements, other
// immediates, address expressions, comments, labels, and lines an assembler
// reads otherwise than their first characters suggest: character constants,
// "$", register fields as expressions, and reads through the slot address that
// -O2 may take). Some variants keep a rewrite correct and pass the rules'
// checks; the rules must decline the others. The programs run from the states
// of randomizeState: every base register is set up to point into the statics,
// and no variant writes through an address it does not control.
#pragma once

#include "program_generator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace semantics {

enum NearForm {
    nearDestination,        // a register other than 8 receives a value line or a load
    nearBase,               // bases 8, 9, 10, 11, others, and ones with a leading zero
    nearDisplacement,       // symbolic, expression, negative, odd, small and wrapping stack offsets
    nearImmediate,          // AI and LI immediates: symbols, sums, hex, comments
    nearAddress,            // static addresses as expressions, hex or decimal numbers
    nearComment,            // comments after the operands, also ones that end in ",8"
    nearLabel,              // labels with an instruction or EQU where a pass-through line stands
    nearQuote,              // character constants in operands and immediates ("@' '-30(14)")
    nearLocation,           // "$" in AI prefixes, operands and immediates ("AI 8,$-C$P1", "@X+$-$")
    nearRegisterExpression, // register fields as expressions ("AI 8+1,4", ",8+0", "@2(7+7)")
    nearSlotRead, // reads through the slot address at -O2: "@-2(8)", "@0-4(8)", odd, below the push
    kNearFormCount
};

// The category's name, for the report.
const char* nearFormName(int category);

// The names of the variants a category places; GeneratedProgram::forms counts
// them.
const std::vector<std::string>& nearFormVariants(int category);

// A program whose patterns each carry at least one variant of `category`.
// Its `rewrites` count, by rule, the patterns whose variants all pass the
// rules' checks: the rewrites a tool that makes exactly those checks makes.
// For the categories of lines just outside the compiler's form (quotes, "$",
// register expressions, slot reads) its `rewrittenAtO2` also says, for every
// pattern, whether -O2 rewrites it: where the default rules' checks pass, or
// where -O2's own rules can take the variant.
GeneratedProgram generateNearFormProgram(std::uint64_t seed, int category);

} // namespace semantics
