#include "diff/hunks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// A rewrite replaces at most the lines of the window; a longer one would be shown without
// alignment, every line removed and added.
constexpr int64_t MAX_ALIGNED_LINES = 32;

using LineViews = std::vector<std::string_view>;

// True when before[oldStart ..] and after[newStart ..] hold the same `count` lines.
bool sameLines(const LineViews& before, int64_t oldStart, const LineViews& after, int64_t newStart,
               int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (before[static_cast<std::size_t>(oldStart + i)] !=
            after[static_cast<std::size_t>(newStart + i)])
            return false;
    return true;
}

// Appends to `edits` a shortest edit script from before[oldStart, oldEnd) to after[newStart,
// newEnd): the longest common subsequence is kept, and within each change the removed lines
// come before the added ones, as diff writes them.
void alignRewrite(const LineViews& before, int64_t oldStart, int64_t oldEnd, const LineViews& after,
                  int64_t newStart, int64_t newEnd, std::vector<Edit>& edits) {
    int64_t oldCount = oldEnd - oldStart;
    int64_t newCount = newEnd - newStart;
    if (oldCount > MAX_ALIGNED_LINES || newCount > MAX_ALIGNED_LINES) {
        for (int64_t i = oldStart; i < oldEnd; ++i)
            edits.push_back({EditKind::REMOVE, i});
        for (int64_t j = newStart; j < newEnd; ++j)
            edits.push_back({EditKind::ADD, j});
        return;
    }
    // common[i][j]: length of the longest common subsequence of the suffixes from i and j.
    std::array<std::array<unsigned char, MAX_ALIGNED_LINES + 1>, MAX_ALIGNED_LINES + 1> common{};
    auto oldLine = [&](int64_t i) { return before[static_cast<std::size_t>(oldStart + i)]; };
    auto newLine = [&](int64_t j) { return after[static_cast<std::size_t>(newStart + j)]; };
    for (int64_t i = oldCount - 1; i >= 0; --i)
        for (int64_t j = newCount - 1; j >= 0; --j)
            common[i][j] = oldLine(i) == newLine(j)
                               ? static_cast<unsigned char>(common[i + 1][j + 1] + 1)
                               : std::max(common[i + 1][j], common[i][j + 1]);
    int64_t i = 0;
    int64_t j = 0;
    while (i < oldCount || j < newCount) {
        if (i < oldCount && j < newCount && oldLine(i) == newLine(j)) {
            edits.push_back({EditKind::KEEP, oldStart + i});
            ++i;
            ++j;
        } else if (i < oldCount && (j == newCount || common[i + 1][j] >= common[i][j + 1])) {
            edits.push_back({EditKind::REMOVE, oldStart + i});
            ++i;
        } else {
            edits.push_back({EditKind::ADD, newStart + j});
            ++j;
        }
    }
}

// Drops the kept lines at both ends of the edits from `hunk.firstEdit` on, moving the region's
// bounds past them: those lines are context like the lines around the rewrite.
void trimKeptEnds(const std::vector<Edit>& edits, Hunk& hunk) {
    std::size_t first = hunk.firstEdit;
    std::size_t end = edits.size();
    while (first < end && edits[first].kind == EditKind::KEEP) {
        ++first;
        ++hunk.oldStart;
        ++hunk.newStart;
        hunk.oldLength -= 1;
        hunk.newLength -= 1;
    }
    while (end > first && edits[end - 1].kind == EditKind::KEEP) {
        --end;
        hunk.oldLength -= 1;
        hunk.newLength -= 1;
    }
    hunk.firstEdit = first;
    hunk.editCount = end - first;
}

// Gives every hunk its context. Hunks never share a context line, and each hunk gets the same
// number of lines on both sides, except on a side that reaches the start or the end of the
// file: GNU patch takes a hunk whose trailing context is shorter than its leading context to end
// the file. The lines between two hunks are first shared out evenly; a hunk then takes what
// its neighbours left unused, up to CONTEXT_LINES.
void chooseContext(std::vector<Hunk>& hunks, int64_t oldLines) {
    const std::size_t count = hunks.size();
    std::vector<int64_t> gap(count + 1); // gap[k]: unchanged lines just before hunk k
    int64_t previousEnd = 0;
    for (std::size_t k = 0; k < count; ++k) {
        gap[k] = hunks[k].oldStart - previousEnd;
        previousEnd = hunks[k].oldStart + hunks[k].oldLength;
    }
    gap[count] = oldLines - previousEnd;
    // context[k] is hunk k's context on each side; a gap at either end of the file limits none.
    std::vector<int64_t> context(count, CONTEXT_LINES);
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            context[k] = std::min(context[k], gap[k] / 2);
        if (k + 1 < count)
            context[k] = std::min(context[k], gap[k + 1] / 2);
    }
    for (std::size_t k = 0; k < count; ++k) {
        int64_t room = CONTEXT_LINES;
        if (k > 0)
            room = std::min(room, gap[k] - context[k - 1]);
        if (k + 1 < count)
            room = std::min(room, gap[k + 1] - context[k + 1]);
        context[k] = std::max(context[k], room);
        hunks[k].contextBefore = k == 0 ? std::min(context[k], gap[k]) : context[k];
        hunks[k].contextAfter = k + 1 == count ? std::min(context[k], gap[k + 1]) : context[k];
    }
}

} // namespace

bool planHunks(const LineTable& before, const LineTable& after,
               const std::vector<RewriteRecord>& log, DiffPlan& plan) {
    plan.edits.clear();
    plan.hunks.clear();
    const auto oldLines = static_cast<int64_t>(before.lines.size());
    const auto newLines = static_cast<int64_t>(after.lines.size());
    int64_t oldDone = 0; // lines of both texts accounted for so far
    int64_t newDone = 0;
    for (const RewriteRecord& record : log) {
        int64_t copied = record.firstLine - oldDone; // lines copied one to one before the rewrite
        int64_t oldEnd = record.firstLine + record.linesReplaced;
        int64_t newStart = newDone + copied;
        if (copied < 0 || record.linesReplaced < 0 || oldEnd > oldLines ||
            newStart > record.outputEnd || record.outputEnd > newLines ||
            !sameLines(before.lines, oldDone, after.lines, newDone, copied))
            return false;
        Hunk hunk{&record,
                  record.bytesSaved(),
                  record.firstLine,
                  record.linesReplaced,
                  newStart,
                  record.outputEnd - newStart,
                  plan.edits.size(),
                  0,
                  0,
                  0};
        alignRewrite(before.lines, record.firstLine, oldEnd, after.lines, newStart,
                     record.outputEnd, plan.edits);
        trimKeptEnds(plan.edits, hunk);
        if (hunk.editCount == 0) // the rewrite changed nothing it replaced: not a rewrite
            return false;
        plan.edits.resize(hunk.firstEdit + hunk.editCount);
        plan.hunks.push_back(hunk);
        oldDone = oldEnd;
        newDone = record.outputEnd;
    }
    int64_t copied = oldLines - oldDone;
    if (newLines - newDone != copied ||
        !sameLines(before.lines, oldDone, after.lines, newDone, copied))
        return false;
    chooseContext(plan.hunks, oldLines);
    return true;
}
