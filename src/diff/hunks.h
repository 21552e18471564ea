// The hunks of velm-diff: one per rewrite, found from the rewrite log, with the lines inside each
// rewrite aligned so that a line the rewrite kept shows as context, and the context around each
// hunk chosen so that GNU patch applies the hunks exactly where they are.
#pragma once

#include "diff/line_table.h"
#include "rules/rewrite_log.h"

#include <cstdint>
#include <vector>

inline constexpr int64_t CONTEXT_LINES = 3; // at most this many on each side of a change

enum class EditKind : unsigned char { KEEP, REMOVE, ADD };

// One line of a hunk body: KEEP and REMOVE name an input line, ADD an output line (0-based).
struct Edit {
    EditKind kind;
    int64_t line;
};

// A rewrite's changed lines: input lines oldStart .. oldStart + oldLength - 1 became output lines
// newStart .. newStart + newLength - 1 (0-based), as the edits firstEdit .. firstEdit + editCount
// - 1 say. The region starts and ends with a change; the context lines around it are the
// contextBefore lines before it and the contextAfter lines after it, the same in both texts.
struct Hunk {
    const RewriteRecord* record; // the rewrite, with its rules
    int64_t bytesSaved;
    int64_t oldStart, oldLength;
    int64_t newStart, newLength;
    std::size_t firstEdit, editCount;
    int64_t contextBefore, contextAfter;
};

struct DiffPlan {
    std::vector<Edit> edits;
    std::vector<Hunk> hunks;
};

// Builds the hunks that turn `before` (the input lines) into `after` (the optimizer's output
// lines) from the rewrites in `log`, in input order. Returns false when the texts and the log
// disagree (a line outside every rewrite differs, or a rewrite lies outside the texts), which
// happens when the input changed between the two reads.
bool planHunks(const LineTable& before, const LineTable& after,
               const std::vector<RewriteRecord>& log, DiffPlan& plan);
