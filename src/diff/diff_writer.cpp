/*
 * Prints a finished DiffPlan as text, either as counts per rule with totals or as a patch. The
 * plan's edits are indexes into the two line tables, so those must be the tables the plan was
 * built from, and the rewrite records behind the hunks must still be alive. Positions stay 0-based
 * throughout, and putRange alone turns them into the 1-based numbers of a hunk header.
 */
#include "diff/diff_writer.h"

#include "driver/driver.h"
#include "rules/rule_tables.h"

#include <cinttypes>

namespace {

// SGR sequences of GNU diff's default palette: file headers bold, hunk headers cyan, removed
// lines red, added lines green; each coloured part ends with a reset.
constexpr std::string_view COLOR_FILE_HEADER = "\033[1m";
constexpr std::string_view COLOR_HUNK_HEADER = "\033[36m";
constexpr std::string_view COLOR_REMOVED = "\033[31m";
constexpr std::string_view COLOR_ADDED = "\033[32m";
constexpr std::string_view COLOR_RESET = "\033[0m";

// Writes `text` as it is.
void put(std::FILE* out, std::string_view text) {
    // The length comes from the view, since a line view from a LineTable has no terminating NUL.
    std::fwrite(text.data(), 1, text.size(), out);
}

// Writes `prefix` and `text` as one line, wrapped in `color` when it is not empty.
void putLine(std::FILE* out, std::string_view color, char prefix, std::string_view text) {
    put(out, color);
    std::fputc(prefix, out);
    put(out, text);
    // The reset comes before the line feed, so a colour never runs on into the next line.
    if (!color.empty())
        put(out, COLOR_RESET);
    std::fputc('\n', out);
}

// "(-4 bytes)": what a rewrite saved, as the hunk header shows it.
void putSaving(std::FILE* out, int64_t bytes) {
    std::fprintf(out, "(-%" PRId64 " %s)", bytes, bytes == 1 ? "byte" : "bytes");
}

// One side of a hunk header: "-12,7", "-12" for one line, "-11,0" (the line before) for none.
void putRange(std::FILE* out, char side, int64_t start, int64_t count) {
    // `start` is 0-based: 11 with count 7 prints 12,7 and with count 1 prints 12. With count 0 it
    // prints 11,0, because the 0-based index of a position is also the 1-based number of the line
    // before it.
    if (count == 1)
        std::fprintf(out, "%c%" PRId64, side, start + 1);
    else
        std::fprintf(out, "%c%" PRId64 ",%" PRId64, side, count == 0 ? start : start + 1, count);
}

// Writes `total` in the optimizer's number field, then `words` and a line end.
void putTotal(std::FILE* out, int64_t total, std::string_view words) {
    char field[NUMBER_FIELD_SIZE];
    put(out, formatNumberField(total, field, NUMBER_FIELD_WIDTH));
    put(out, words);
    std::fputc('\n', out);
}

} // namespace

void writeSummary(std::FILE* out, const DiffPlan& plan, const RunCounters& counters,
                  std::span<const RuleRow> rules) {
    for (const RuleRow& rule : rules) {
        int64_t count = 0;
        int64_t saved = 0;
        for (const Hunk& hunk : plan.hunks) {
            for (const RewriteStep& step : hunk.record->steps) {
                // Rules are matched by address, so `rules` must be the very table the logged steps
                // point into; an equal copy would count nothing. A hunk with several steps adds to
                // several counts, or more than once to the same one.
                if (step.rule == &rule) {
                    count += 1;
                    saved += step.bytesSaved;
                }
            }
        }
        if (count == 0)
            continue;
        char field[NUMBER_FIELD_SIZE];
        put(out, formatNumberField(count, field, NUMBER_FIELD_WIDTH));
        std::fputc(' ', out);
        put(out, rule.name);
        std::fputc(' ', out);
        putSaving(out, saved);
        std::fputc('\n', out);
    }
    putTotal(out, counters.linesRead, " source lines processed");
    putTotal(out, counters.rulesApplied, " instructions optimized");
    putTotal(out, counters.bytesSaved, " bytes of memory saved");
}

void writeUnifiedDiff(std::FILE* out, const DiffPlan& plan, const LineTable& before,
                      const LineTable& after, std::string_view name, bool color) {
    // Without `color` these are all empty, so the writer adds no escape bytes.
    const std::string_view fileColor = color ? COLOR_FILE_HEADER : "";
    const std::string_view hunkColor = color ? COLOR_HUNK_HEADER : "";
    const std::string_view removedColor = color ? COLOR_REMOVED : "";
    const std::string_view addedColor = color ? COLOR_ADDED : "";
    auto oldLine = [&](int64_t i) { return before.lines[static_cast<std::size_t>(i)]; };
    auto newLine = [&](int64_t j) { return after.lines[static_cast<std::size_t>(j)]; };

    put(out, fileColor);
    put(out, "--- ");
    put(out, name);
    put(out, color ? COLOR_RESET : "");
    put(out, "\n");
    put(out, fileColor);
    put(out, "+++ ");
    put(out, name);
    put(out, " (optimized)");
    put(out, color ? COLOR_RESET : "");
    put(out, "\n");

    for (const Hunk& hunk : plan.hunks) {
        put(out, hunkColor);
        put(out, "@@ ");
        // Context lines exist in both texts, so both ranges start earlier and grow by the same
        // amount. With oldStart and newStart 14, lengths 2 and 1 and three context lines on each
        // side, the header reads -12,8 +12,7.
        putRange(out, '-', hunk.oldStart - hunk.contextBefore,
                 hunk.contextBefore + hunk.oldLength + hunk.contextAfter);
        std::fputc(' ', out);
        putRange(out, '+', hunk.newStart - hunk.contextBefore,
                 hunk.contextBefore + hunk.newLength + hunk.contextAfter);
        put(out, " @@");
        put(out, color ? COLOR_RESET : "");
        std::fputc(' ', out);
        const std::vector<RewriteStep>& steps = hunk.record->steps;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            put(out, i == 0 ? "" : ", then ");
            put(out, steps[i].rule->name);
        }
        std::fputc(' ', out);
        putSaving(out, hunk.bytesSaved);
        std::fputc('\n', out);

        // Context around the region is not in plan.edits, so it is read from the old text, here
        // and again after the edits.
        for (int64_t i = hunk.oldStart - hunk.contextBefore; i < hunk.oldStart; ++i)
            putLine(out, "", ' ', oldLine(i));
        for (std::size_t e = hunk.firstEdit; e < hunk.firstEdit + hunk.editCount; ++e) {
            const Edit& edit = plan.edits[e];
            if (edit.kind == EditKind::KEEP)
                putLine(out, "", ' ', oldLine(edit.line));
            else if (edit.kind == EditKind::REMOVE)
                putLine(out, removedColor, '-', oldLine(edit.line));
            else
                putLine(out, addedColor, '+', newLine(edit.line));
        }
        // For a pure insertion oldLength is 0, so the trailing context starts at oldStart itself.
        int64_t afterEnd = hunk.oldStart + hunk.oldLength;
        for (int64_t i = afterEnd; i < afterEnd + hunk.contextAfter; ++i)
            putLine(out, "", ' ', oldLine(i));
    }
}
