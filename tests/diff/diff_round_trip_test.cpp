// The round trip over generated programs that hold every rewrite: velm-diff's output, applied by
// GNU patch to the input, gives velm's output file without its header line, with LF line ends.
// Each diff is also checked line by line against both texts, and its hunks, counted by rule
// name, must be exactly the rewrites the generator placed.
#include "diff_runner.h"
#include "program_generator.h"
#include "rules/rule_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int PROGRAMS = 20;
constexpr std::uint64_t FIRST_SEED = 0xD1FF0013;
constexpr int MAX_CONTEXT = 3;
const std::string HEADER_LINE = "*velm-optimizer v1.1/g";

using Lines = std::vector<std::string>;
using RuleCounts = std::map<std::string, int, std::less<>>; // hunks by the rewrite's name

// The lines of `text`, each ended by LF.
Lines splitLf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines joined, each followed by LF.
std::string joinLf(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Reads "<sign>start[,count]" at the front of `text`: the 1-based start and the count (1 when
// not given). False when the text has another form.
bool takeRange(std::string& text, char sign, long& start, long& count) {
    if (text.empty() || text[0] != sign)
        return false;
    char* end = nullptr;
    start = std::strtol(text.c_str() + 1, &end, 10);
    count = 1;
    if (*end == ',')
        count = std::strtol(end + 1, &end, 10);
    text.erase(0, static_cast<std::size_t>(end - text.c_str()));
    return true;
}

// True when `name` is the name of a rewrite of either level.
bool isRuleName(std::string_view name) {
    for (const auto& rows :
         {std::span<const RuleRow>(DEFAULT_RULES), std::span<const RuleRow>(O2_RULES)})
        for (const RuleRow& row : rows)
            if (row.name == name)
                return true;
    return false;
}

// Checks `diff` strictly against `before` (the input lines) and `after` (velm's output lines):
// after the summary, the file header, then hunks in order, each named by a rule with its saving,
// with exactly the lines its header counts, the '-' and ' ' lines being the input lines at its
// old place and the '+' and ' ' lines the output lines at its new place, at least one removed
// line and at most three context lines at either end; applying the hunks there gives `after`.
// Counts the hunks by rule into `byRule` and adds their savings to `bytes`. Returns the first
// fault found, or an empty text.
std::string checkDiff(const std::string& diff, const Lines& before, const Lines& after,
                      RuleCounts& byRule, long& bytes) {
    Lines lines = splitLf(diff);
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with("--- "))
        ++at;
    if (at + 1 >= lines.size() || lines[at] != "--- in.asm" ||
        lines[at + 1] != "+++ in.asm (optimized)")
        return "no file header";
    at += 2;
    Lines applied;    // the input with the hunks so far applied
    long oldDone = 0; // input lines up to here are in `applied`
    while (at < lines.size()) {
        const std::string header = lines[at++];
        std::string rest = header.substr(std::min<std::size_t>(3, header.size()));
        long oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        if (!header.starts_with("@@ ") || !takeRange(rest, '-', oldStart, oldCount) ||
            !rest.starts_with(" ") || !takeRange(rest.erase(0, 1), '+', newStart, newCount) ||
            !rest.starts_with(" @@ "))
            return "malformed hunk header: " + header;
        std::size_t saving = rest.rfind(" (-");
        // One rewrite's name, or at -O2 several: "first, then second".
        std::string names = saving == std::string::npos ? "" : rest.substr(4, saving - 4);
        for (std::size_t start = 0;;) {
            std::size_t then = names.find(", then ", start);
            std::string rule = names.substr(start, then - start);
            if (!isRuleName(rule) || !rest.ends_with(" bytes)"))
                return "hunk header names no rewrite: " + header;
            byRule[rule] += 1;
            if (then == std::string::npos)
                break;
            start = then + 7;
        }
        bytes += std::atol(rest.c_str() + saving + 3);

        long oldAt = oldCount == 0 ? oldStart : oldStart - 1; // 0-based first line
        long newAt = newCount == 0 ? newStart : newStart - 1;
        if (oldAt < oldDone || oldAt + oldCount > static_cast<long>(before.size()))
            return "hunk out of order or beyond the input: " + header;
        applied.insert(applied.end(), before.begin() + oldDone, before.begin() + oldAt);
        if (newAt != static_cast<long>(applied.size()) ||
            newAt + newCount > static_cast<long>(after.size()))
            return "hunk's output place does not follow from its input place: " + header;
        long oldSeen = 0, newSeen = 0, removed = 0, leading = 0, trailing = 0;
        bool changed = false;
        while (oldSeen < oldCount || newSeen < newCount) {
            if (at >= lines.size() || lines[at].empty())
                return "hunk shorter than its header says: " + header;
            const std::string& line = lines[at++];
            const char kind = line[0];
            const std::string text = line.substr(1);
            if (kind != ' ' && kind != '-' && kind != '+')
                return "not a hunk line: " + line;
            if (kind != '+' && (oldSeen == oldCount ||
                                before[static_cast<std::size_t>(oldAt + oldSeen++)] != text))
                return "line not the input's at its place: '" + line + "' in " + header;
            if (kind != '-' &&
                (newSeen == newCount || after[static_cast<std::size_t>(newAt + newSeen++)] != text))
                return "line not the output's at its place: '" + line + "' in " + header;
            if (kind != '-')
                applied.push_back(text);
            removed += kind == '-' ? 1 : 0;
            leading += kind == ' ' && !changed ? 1 : 0;
            trailing = kind == ' ' ? trailing + 1 : 0;
            changed = changed || kind != ' ';
        }
        if (removed == 0 || leading > MAX_CONTEXT || trailing > MAX_CONTEXT)
            return "hunk without a removed line or with too much context: " + header;
        oldDone = oldAt + oldCount;
    }
    applied.insert(applied.end(), before.begin() + oldDone, before.end());
    return applied == after ? "" : "the hunks applied do not give the output";
}

// The input and velm's output for one program, and velm-diff's diff of them.
struct RoundTrip {
    Lines before;   // the input lines
    Lines after;    // velm's output without its header line
    long velmBytes; // the bytes velm reports saved
    DiffRun diff;   // velm-diff's run
};

// Writes the program to in.asm (LF line ends) in `dir` and runs velm and velm-diff on it, both
// with `options` (such as -O2).
RoundTrip runBoth(const Lines& program, const TempDir& dir,
                  const std::vector<std::string>& options = {}) {
    RoundTrip trip;
    trip.before = program;
    writeFile(dir.file("in.asm"), joinLf(program));
    ToolRun velm = runVelmTool("in.asm", "out.asm", dir, options);
    trip.after = splitLf(lfLines(velm.output));
    if (!trip.after.empty() && trip.after.front() == HEADER_LINE)
        trip.after.erase(trip.after.begin());
    std::size_t saved = velm.console.find(" bytes of memory saved");
    std::size_t field = velm.console.rfind('\n', saved);
    trip.velmBytes = saved == std::string::npos ? -1 : std::atol(velm.console.c_str() + field + 1);
    std::vector<std::string> args = options;
    args.push_back("in.asm");
    trip.diff = runDiffTool(args, dir);
    return trip;
}

// Applies in.diff with GNU patch to a copy of in.asm, with no fuzz and no offset allowed (patch
// reports either). Returns the patched text, or patch's complaint after "patch: ".
std::string applyWithPatch(const TempDir& dir) {
    std::filesystem::copy_file(dir.file("in.asm"), dir.file("work.asm"),
                               std::filesystem::copy_options::overwrite_existing);
    DiffRun patch = runShell("patch --fuzz=0 --no-backup-if-mismatch --reject-file=- work.asm "
                             "-i in.diff",
                             dir);
    if (patch.status != 0 || patch.out != "patching file work.asm\n")
        return "patch: status " + std::to_string(patch.status) + "\n" + patch.out + patch.error;
    return readFile(dir.file("work.asm"));
}

// True when GNU patch is on the PATH.
bool havePatch() {
    TempDir dir;
    return runShell("patch --version", dir).out.starts_with("GNU patch");
}

TEST(DiffRoundTrip, PatchTurnsTheInputIntoVelmsOutputForEveryRule) {
    ASSERT_TRUE(havePatch()) << "the round trip needs GNU patch (apt-get install patch)";
    RuleCounts shown;
    for (int i = 0; i < PROGRAMS; ++i) {
        const std::uint64_t seed = FIRST_SEED + static_cast<std::uint64_t>(i);
        SCOPED_TRACE("program of seed " + std::to_string(seed));
        semantics::GeneratedProgram program = semantics::generateProgram(seed);
        TempDir dir;
        RoundTrip trip = runBoth(program.lines, dir);
        ASSERT_EQ(trip.diff.status, 1) << trip.diff.error;
        writeFile(dir.file("in.diff"), trip.diff.out);

        RuleCounts byRule{};
        long bytes = 0;
        std::string fault = checkDiff(trip.diff.out, trip.before, trip.after, byRule, bytes);
        ASSERT_EQ(fault, "") << trip.diff.out;
        EXPECT_EQ(bytes, trip.velmBytes);
        // The generator counts its rewrites in the order of the default level's table.
        for (std::size_t rule = 0; rule < DEFAULT_RULES.size(); ++rule) {
            std::string_view name = DEFAULT_RULES[rule].name;
            EXPECT_EQ(byRule[std::string(name)], program.rewrites[rule]) << name;
        }
        for (const auto& [name, count] : byRule)
            shown[name] += count;
        ASSERT_EQ(applyWithPatch(dir), joinLf(trip.after)) << trip.diff.out;
    }
    for (const RuleRow& row : DEFAULT_RULES)
        EXPECT_GT(shown[std::string(row.name)], 0) << "no hunk of " << row.name;
    for (const auto& [name, count] : shown) {
        bool isDefault = false;
        for (const RuleRow& row : DEFAULT_RULES)
            isDefault |= row.name == name;
        EXPECT_TRUE(isDefault) << "a hunk of -O2's " << name;
    }
}

// At -O2 the same holds: the hunks, which now also name -O2's rewrites, apply to give velm -O2's
// output, and their savings add up to its report.
TEST(DiffRoundTrip, PatchTurnsTheInputIntoVelmsOutputAtO2) {
    ASSERT_TRUE(havePatch()) << "the round trip needs GNU patch (apt-get install patch)";
    RuleCounts shown{};
    for (int i = 0; i < PROGRAMS; ++i) {
        const std::uint64_t seed = FIRST_SEED + static_cast<std::uint64_t>(i);
        SCOPED_TRACE("program of seed " + std::to_string(seed));
        TempDir dir;
        RoundTrip trip = runBoth(semantics::generateProgram(seed).lines, dir, {"-O2"});
        ASSERT_EQ(trip.diff.status, 1) << trip.diff.error;
        writeFile(dir.file("in.diff"), trip.diff.out);
        RuleCounts byRule{};
        long bytes = 0;
        ASSERT_EQ(checkDiff(trip.diff.out, trip.before, trip.after, byRule, bytes), "")
            << trip.diff.out;
        EXPECT_EQ(bytes, trip.velmBytes);
        for (const auto& [name, count] : byRule)
            shown[name] += count;
        ASSERT_EQ(applyWithPatch(dir), joinLf(trip.after)) << trip.diff.out;
    }
    for (const RuleRow& row : {rule_lines::STORE_COMPUTED_VALUE, rule_lines::STORE_DIRECT})
        EXPECT_GT(shown[std::string(row.name)], 0) << "no hunk of " << row.name;
}

// The checks above catch a diff that is off by one line: a hunk header that counts one input
// line too many is refused by the line check and by patch alike.
TEST(DiffRoundTrip, CatchesAWrongHunkLineCount) {
    ASSERT_TRUE(havePatch()) << "the round trip needs GNU patch (apt-get install patch)";
    TempDir dir;
    RoundTrip trip = runBoth(semantics::generateProgram(FIRST_SEED).lines, dir);
    ASSERT_EQ(trip.diff.status, 1) << trip.diff.error;
    std::string diff = trip.diff.out;
    std::size_t header = diff.find("\n@@ -");
    ASSERT_NE(header, std::string::npos);
    std::size_t comma = diff.find(',', header);
    std::size_t blank = diff.find(' ', comma);
    long count = std::atol(diff.c_str() + comma + 1);
    diff.replace(comma + 1, blank - comma - 1, std::to_string(count + 1));
    writeFile(dir.file("in.diff"), diff);

    RuleCounts byRule{};
    long bytes = 0;
    EXPECT_NE(checkDiff(diff, trip.before, trip.after, byRule, bytes), "");
    EXPECT_TRUE(applyWithPatch(dir).starts_with("patch: ")) << diff;
}

} // namespace
