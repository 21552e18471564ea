// The -O2 rewrites judged by execution. Programs of stores of random value bodies and of the folds
// that -O2 proves, each followed by statements that decide its proofs, run before and after the
// tool at both levels from random machine states and must compute the same. The rewrites the tool
// made, read in-process from its core library, must be exactly those that the rules' conditions
// and the proofs worked out from the generator's notes allow, and must cover every instruction,
// operand form, prefix, push, store and output form, every reason to decline and every way a
// proof ends.
#include "o2_program_generator.h"
#include "tool_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

namespace semantics {
namespace {

constexpr int kPrograms = 40;
constexpr int kMinimumPerForm = 5;
constexpr int kFailuresDescribed = 3;

// What the programs reached, for the report and the coverage checks.
struct Coverage {
    std::map<std::string, int> valueForms; // of the stores the general rule took
    std::map<std::string, int> storeForms; // their prefixes, pushes and stores
    std::map<std::string, int> outputs;
    std::array<int, kBodyDeclineCount> declined{};
    std::map<std::string, int> folds;
    std::array<int, kFoldDeclineCount> foldsDeclined{};
    // By register (8, 9) and decider: proofs, proofs that found it dead, rewrites that relied on
    // it being dead.
    std::map<std::string, std::array<int, 3>> deciders[2];
    int programs = 0;
    int sites = 0;
    int rewrites = 0;
    long bytesO2 = 0;
    long bytesDefault = 0;
};

// A proof the generator's notes cannot decide: it reached a line whose bearing the generator did
// not note (a value line's on register 8).
bool undecided(const ProofVerdict& verdict) {
    return verdict.decider.starts_with("not noted");
}

// Counts a proof for register `reg` under its decider, and whether a rewrite relied on it.
void countDecider(Coverage& coverage, int reg, const ProofVerdict& verdict, bool applied) {
    std::array<int, 3>& counts = coverage.deciders[reg == 8 ? 0 : 1][verdict.decider];
    ++counts[0];
    counts[1] += verdict.dead ? 1 : 0;
    counts[2] += applied ? 1 : 0;
}

// "dead" or "live", and the line that decided it, for a failure report.
std::string because(const ProofVerdict& verdict) {
    return std::string(verdict.dead ? "dead" : "live") + " by \"" + verdict.decider + "\"";
}

// Checks the store at `site` against what the general rule's conditions and the proofs allow.
// Returns a description of a mismatch, or an empty text.
std::string checkStore(const O2Program& program, const O2Site& site, const Rewrite* rewrite,
                       Coverage& coverage) {
    const bool general =
        rewrite != nullptr && (isRow(rewrite->rule, rule_lines::STORE_COMPUTED_VALUE) ||
                               isRow(rewrite->rule, rule_lines::STORE_DIRECT));
    if (site.decline != declineNone) {
        ++coverage.declined[static_cast<std::size_t>(site.decline)];
        return general ? std::string("the general store rule took a body it must decline (") +
                             bodyDeclineName(site.decline) + ")"
                       : "";
    }
    if (!general) {
        return "the general store rule declined a body whose every line it must take";
    }
    // A later rewrite may take the store's lines and those after them further.
    const int siteLines = static_cast<int>(site.last - site.first + 1);
    if (rewrite->steps == 1 ? rewrite->linesReplaced != siteLines
                            : rewrite->linesReplaced < siteLines) {
        return "the rewrite replaced " + std::to_string(rewrite->linesReplaced) + " lines";
    }
    for (const std::string& form : site.forms) {
        const bool ofStore =
            form.starts_with("prefix") || form.starts_with("push") || form.starts_with("store");
        ++(ofStore ? coverage.storeForms : coverage.valueForms)[form];
    }
    const bool direct = isRow(rewrite->rule, rule_lines::STORE_DIRECT);
    const std::string& last = rewrite->output.back();
    const bool merged = !last.starts_with(" MOV 8,") && !last.starts_with(" MOVB *10,");
    const bool byte = last.starts_with(" MOVB *10,");
    const ProofVerdict nine = proveDead(program, site, 9, false);
    // The last value line takes the store along in the store's own turn, or later in the turn
    // that begins with the two of them, written by the store and looked at again.
    const ProofVerdict eight = proveDead(program, site, 8, false, static_cast<long>(site.last) - 1);
    if (undecided(nine) || (site.mayMerge && undecided(eight))) {
        return "a proof reached a line the generator did not note: " + nine.decider + ", " +
               eight.decider;
    }
    countDecider(coverage, 9, nine, direct);
    if (direct && !nine.dead) {
        return "a direct store where register 9 is " + because(nine);
    }
    std::string output = direct ? "direct" : "address in R9";
    if (rewrite->steps > 1) {
        // Its lines rewritten again: what the store wrote is not all there to check. A last
        // value line that took the store along is still counted as merged.
        if (merged && site.mayMerge && eight.dead)
            ++coverage.outputs[output + ", merged"];
        ++coverage.outputs[output + ", rewritten again"];
        return "";
    }
    if (merged) {
        output += ", merged";
    } else {
        output += byte ? ", byte" : ", word";
        if (direct && (last == " MOV 8,*14" || last == " MOVB *10,*14")) {
            output += ", to *14";
        }
    }
    ++coverage.outputs[output];
    if (!site.namesSlot && direct != nine.dead) {
        return "no line names the slot, so the direct store is the smaller, and register 9 is " +
               because(nine);
    }
    if (!site.mayMerge) {
        return merged ? "the store merged into a last value line that is no MOV <memory>,8" : "";
    }
    countDecider(coverage, 8, eight, merged);
    if (merged != eight.dead) {
        return std::string(merged ? "merged" : "not merged") + " where register 8 is " +
               because(eight);
    }
    return "";
}

// Checks the fold at `site` against what its conditions and its proof allow.
std::string checkFold(const O2Program& program, const O2Site& site, const Rewrite* rewrite,
                      Coverage& coverage) {
    const char* name = site.kind == SiteKind::Combine  ? "combined move"
                       : site.kind == SiteKind::Reload ? "dropped reload"
                                                       : "folded clear";
    // The proved folds, or the default's where a fixed next line already shows the same.
    const bool applied =
        rewrite != nullptr &&
        (site.kind == SiteKind::Combine ? isRow(rewrite->rule, rule_lines::MOVE_COMBINED)
         : site.kind == SiteKind::Reload
             ? isRow(rewrite->rule, rule_lines::DROP_DEAD_RELOAD) ||
                   isRow(rewrite->rule, rule_lines::DROP_RELOAD)
             : isRow(rewrite->rule, rule_lines::FOLD_DEAD_CLEAR_STORE) ||
                   isRow(rewrite->rule, rule_lines::FOLD_CLEAR_STORE));
    const ProofVerdict eight = proveDead(program, site, 8, site.kind != SiteKind::Combine);
    if (undecided(eight)) {
        return "a proof reached a line the generator did not note: " + eight.decider;
    }
    if (site.decline != foldNone) {
        ++coverage.foldsDeclined[static_cast<std::size_t>(site.decline)];
        return applied ? std::string(name) + " where it must decline (" +
                             foldDeclineName(site.decline) + ")"
                       : "";
    }
    countDecider(coverage, 8, eight, applied);
    ++coverage.folds[std::string(name) + (applied ? ", applied" : ", declined by the proof")];
    if (applied &&
        (rewrite->steps == 1 ? rewrite->linesReplaced != 2 : rewrite->linesReplaced < 2)) {
        return std::string(name) + " replaced " + std::to_string(rewrite->linesReplaced) + " lines";
    }
    if (applied != eight.dead) {
        return std::string(applied ? "a " : "no ") + name + " where register 8 is " +
               because(eight);
    }
    return "";
}

// The lines around a site and what -O2 wrote for it, for a failure report.
std::string siteReport(const O2Program& program, const O2Site& site, const Rewrite* rewrite) {
    std::ostringstream out;
    const std::size_t from = site.first >= 3 ? site.first - 3 : 0;
    const std::size_t to = std::min(program.notes.size(), site.last + 40);
    out << "input lines " << from + 1 << " to " << to << " (the site is " << site.first + 1
        << " to " << site.last + 1 << "):\n";
    for (std::size_t i = from; i < to; ++i) {
        out << std::setw(5) << i + 1 << " |" << program.notes[i].text << "\n";
    }
    out << "written at -O2 for it:\n";
    if (rewrite != nullptr) {
        for (const std::string& line : rewrite->output) {
            out << "      |" << line << "\n";
        }
    } else {
        out << "      (no rewrite)\n";
    }
    return out.str();
}

// Prints `counts` under `title`, three to a line.
void printCounts(const std::string& title, const std::map<std::string, std::string>& counts) {
    std::cout << title << "\n";
    int column = 0;
    for (const auto& [name, count] : counts) {
        std::cout << "  " << std::left << std::setw(24) << name.substr(0, 23) << std::right
                  << std::setw(8) << count << (++column % 3 == 0 ? "\n" : "");
    }
    if (column % 3 != 0) {
        std::cout << "\n";
    }
}

// Prints numbers under `title`, three to a line.
void printCounts(const std::string& title, const std::map<std::string, int>& counts) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, count] : counts) {
        texts[name] = std::to_string(count);
    }
    printCounts(title, texts);
}

// Prints what the programs reached: the value lines and stores the general rule took, how it
// wrote them, what it declined, the folds and every proof by its deciding line.
void printCoverage(const Coverage& coverage) {
    std::map<std::string, int> mnemonics;
    std::map<std::string, int> forms;
    for (const auto& [name, count] : coverage.valueForms) {
        const bool mnemonic =
            !name.empty() && name.find_first_of(" *@") == std::string::npos && name != "R";
        (mnemonic ? mnemonics : forms)[name] = count;
    }
    printCounts("value lines of the stores the general rule took, by mnemonic:", mnemonics);
    printCounts("... by operand form and use of the stack, the slot and registers:", forms);
    printCounts("stores taken, by prefix, push and store:", coverage.storeForms);
    printCounts("stores taken, by output form:", coverage.outputs);
    std::map<std::string, int> declines;
    for (int d = 1; d < kBodyDeclineCount; ++d) {
        declines[bodyDeclineName(d)] = coverage.declined[static_cast<std::size_t>(d)];
    }
    printCounts("stores declined (as they must be), by reason:", declines);
    std::map<std::string, int> folds = coverage.folds;
    for (int d = 1; d < kFoldDeclineCount; ++d) {
        folds[std::string("declined: ") + foldDeclineName(d)] =
            coverage.foldsDeclined[static_cast<std::size_t>(d)];
    }
    printCounts("folds:", folds);
    for (int reg : {9, 8}) {
        std::map<std::string, std::string> deciders;
        for (const auto& [decider, counts] : coverage.deciders[reg == 8 ? 0 : 1]) {
            deciders[decider] = std::to_string(counts[0]) + "/" + std::to_string(counts[1]) + "/" +
                                std::to_string(counts[2]);
        }
        printCounts("proofs that register " + std::to_string(reg) +
                        (reg == 9 ? " is dead after a store taken, by deciding line: proofs/dead/"
                                    "direct stores"
                                  : " is dead after a fold or a mergeable store: proofs/dead/"
                                    "rewrites"),
                    deciders);
    }
    std::cout << "programs " << coverage.programs << ", sites " << coverage.sites
              << ", rewrites at -O2 " << coverage.rewrites
              << "; bytes saved: " << coverage.bytesDefault << " at the default level, "
              << coverage.bytesO2 << " at -O2\n";
}

// Every mnemonic, operand form and stack use, prefix, push, store and output form must have been
// taken by the general rule, every reason to decline met, every fold applied and every decider
// reached (and, where it proves the register dead, relied on).
void expectCoverage(const Coverage& coverage) {
    for (const char* name :
         {"MOV", "MOVB", "A", "AB", "S", "SB", "SOC", "SOCB", "SZC", "SZCB", "C", "CB", "COC",
          "CZC", "XOR", "MPY", "DIV", "LDCR", "STCR", "SBO", "SBZ", "TB", "SLA", "SRA", "SRC",
          "SRL", "CLR", "SETO", "INV", "NEG", "ABS", "SWPB", "INC", "INCT", "DEC", "DECT", "LI",
          "AI", "ANDI", "ORI", "CI", "STWP",
          // operand forms
          "R", "*R", "*R+", "@x", "@x(R)", "*R+ byte", "*R+ word",
          // the stack and the slot
          "*14", "*14+", "@d(14) inner temporary", "@d(14) local", "@d(14) the slot",
          "@d(14) becoming *14", "*8 (slot address)", "@d(8) (slot address)",
          "@-n(8) (slot address)", "inner push BL 15", "inner push DECT/MOV", "inner pop INCT 14",
          "inner pop AI 14,n", "pop into R8", "displacement a-b",
          // registers and counts
          "shift count 0 (R0)", "MPY W=7 (R7, R8)", "DIV W=7 (R7, R8)", "CRU field byte",
          "CRU field word", "S, SZC, XOR r,r", "R10 as a value", "R15 as a value",
          "R11 (inline push)", "comment line"}) {
        EXPECT_GE(coverage.valueForms.count(name) ? coverage.valueForms.at(name) : 0,
                  kMinimumPerForm)
            << "value lines taken with " << name;
    }
    for (const char* name :
         {"prefix MOV 14,8", "prefix INCT 8", "prefix AI 8,n", "prefix AI 8,a-b",
          "prefix AI 8,name", "prefix AI 8,>hex", "push BL 15", "push DECT 14/MOV 8,*14",
          "store MOV 8,*9", "store MOVB *10,*9", "store under a temporary"}) {
        EXPECT_GE(coverage.storeForms.count(name) ? coverage.storeForms.at(name) : 0,
                  kMinimumPerForm)
            << "stores taken with " << name;
    }
    for (const char* name :
         {"address in R9, word", "address in R9, byte", "address in R9, merged", "direct, word",
          "direct, byte", "direct, word, to *14", "direct, merged"}) {
        EXPECT_GE(coverage.outputs.count(name) ? coverage.outputs.at(name) : 0, kMinimumPerForm)
            << "stores written as " << name;
    }
    for (int d = 1; d < kBodyDeclineCount; ++d) {
        EXPECT_GE(coverage.declined[static_cast<std::size_t>(d)], 1)
            << "no store declined for " << bodyDeclineName(d);
    }
    for (const char* name :
         {"combined move, applied", "dropped reload, applied", "folded clear, applied",
          "combined move, declined by the proof", "dropped reload, declined by the proof",
          "folded clear, declined by the proof"}) {
        EXPECT_GE(coverage.folds.count(name) ? coverage.folds.at(name) : 0, kMinimumPerForm)
            << name;
    }
    for (int d = 1; d < kFoldDeclineCount; ++d) {
        EXPECT_GE(coverage.foldsDeclined[static_cast<std::size_t>(d)], 1)
            << "no fold declined for " << foldDeclineName(d);
    }
    for (int reg : {8, 9}) {
        const auto& deciders = coverage.deciders[reg == 8 ? 0 : 1];
        for (const std::string& decider : placedDeciders(reg)) {
            const auto found = deciders.find(decider);
            EXPECT_TRUE(found != deciders.end())
                << "no proof for register " << reg << " decided by \"" << decider << "\"";
            if (found != deciders.end() && found->second[1] > 0) {
                EXPECT_GT(found->second[2], 0) << "no rewrite relied on register " << reg
                                               << " proved dead by \"" << decider << "\"";
            }
        }
    }
}

// Every program computes the same after velm at -O2 and at the default level; -O2 saves at least
// what the default does; the rewrites are exactly those the rules' conditions and the proofs
// allow; and the programs reach every form and every decider.
TEST(O2Semantics, StoresOfAnyValueAndProvedFoldsKeepTheProgramsMeaning) {
    const char* toolPath = std::getenv("VELM_EXE");
    ASSERT_NE(toolPath, nullptr) << "set VELM_EXE to the path of the built velm";
    const std::uint64_t seed = baseSeed();
    Coverage coverage;
    int failures = 0;
    for (int p = 0; p < kPrograms * programScale() && failures < kFailuresDescribed; ++p) {
        const std::uint64_t programSeed = seed + 5000 + static_cast<std::uint64_t>(p);
        const O2Program program = generateO2Program(programSeed);
        const std::vector<std::string>& lines = program.program.lines;
        const char* lineEnd = p % 2 == 0 ? "\r\n" : "\n";
        const ::ToolRun atO2 = runOnLines(lines, lineEnd, kLevel2);
        const ::ToolRun atDefault = runOnLines(lines, lineEnd, kDefaultLevel);
        const std::string context =
            "program seed " + std::to_string(programSeed) + "\ninput:\n" + listing(lines);
        ASSERT_EQ(atO2.status, 7) << context << atO2.console;
        ASSERT_EQ(atDefault.status, 7) << context << atDefault.console;
        std::vector<std::string> o2Lines;
        std::vector<std::string> defaultLines;
        ASSERT_TRUE(splitOutput(atO2.output, o2Lines)) << context;
        ASSERT_TRUE(splitOutput(atDefault.output, defaultLines)) << context;
        std::vector<std::string> inProcess;
        const std::map<std::size_t, Rewrite> rewrites = rewritesAtO2(lines, inProcess);
        ASSERT_EQ(inProcess, o2Lines) << "the core in-process and velm -O2 wrote different lines\n"
                                      << context;
        const int bytesO2 = reportedBytes(atO2.console);
        const int bytesDefault = reportedBytes(atDefault.console);
        ASSERT_GE(bytesO2, bytesDefault) << "-O2 saves less than the default level\n" << context;
        coverage.bytesO2 += bytesO2;
        coverage.bytesDefault += bytesDefault;

        for (const auto& [level, output] :
             {std::pair{kLevel2, &o2Lines}, std::pair{kDefaultLevel, &defaultLines}}) {
            if (!firstDifference(lines, *output, program.program, programSeed).empty()) {
                ADD_FAILURE() << describeFailure(program.program, programSeed, level);
                ++failures;
            }
        }
        for (const O2Site& site : program.sites) {
            const auto found = rewrites.find(site.first);
            const Rewrite* rewrite = found != rewrites.end() ? &found->second : nullptr;
            const std::string mismatch = site.kind == SiteKind::Store
                                             ? checkStore(program, site, rewrite, coverage)
                                             : checkFold(program, site, rewrite, coverage);
            if (!mismatch.empty() && failures < kFailuresDescribed) {
                ADD_FAILURE() << mismatch << "\nprogram seed " << programSeed << "\n"
                              << siteReport(program, site, rewrite);
                ++failures;
            }
        }
        ++coverage.programs;
        coverage.sites += static_cast<int>(program.sites.size());
        coverage.rewrites += static_cast<int>(rewrites.size());
    }
    printCoverage(coverage);
    if (failures == 0) {
        expectCoverage(coverage);
    }
}

} // namespace
} // namespace semantics
