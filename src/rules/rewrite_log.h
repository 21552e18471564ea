// Which rewrites applied where: the scan records each rewrite it makes, and a program that wants
// to show the rewrites (velm-diff) sets a log to collect them. The optimizer itself sets none, so
// a rewrite costs it one test of a null pointer.
#pragma once

#include <cstdint>
#include <vector>

struct RuleRow;

// One rule's part in a rewrite, and the bytes it saved.
struct RewriteStep {
    const RuleRow* rule;
    int64_t bytesSaved;
};

// One rewrite: the input lines firstLine .. firstLine + linesReplaced - 1 (counted from 0) were
// replaced by the output lines that end just before output line outputEnd (counted from 0, the
// header line not counted). At -O2 a rewrite's lines may be rewritten again, by the rules of
// further steps: `steps` holds them all, in order, the first being the one that began it.
struct RewriteRecord {
    int64_t firstLine;
    int64_t linesReplaced;
    int64_t outputEnd;
    std::vector<RewriteStep> steps;

    int64_t bytesSaved() const {
        int64_t saved = 0;
        for (const RewriteStep& step : steps)
            saved += step.bytesSaved;
        return saved;
    }
};

// Where the scan records its rewrites, or nullptr (the default) to record nothing.
extern std::vector<RewriteRecord>* rewriteLog;
