// Which rewrite applied where: the dispatcher records each rewrite it writes, and a program that
// wants to show the rewrites (velm-diff) sets a log to collect them. The optimizer itself sets
// none, so a rewrite costs it one test of a null pointer.
#pragma once

#include <cstdint>
#include <vector>

struct RuleRow;

// One rewrite: the input lines firstLine .. firstLine + linesReplaced - 1 (counted from 0) were
// replaced by the output lines that end just before output line outputEnd (counted from 0, the
// header line not counted), by the rule of `rule`, the row of its level's table.
struct RewriteRecord {
    const RuleRow* rule;
    int64_t firstLine;
    int linesReplaced;
    int64_t outputEnd;
    int64_t bytesSaved;
};

// Where the dispatcher records its rewrites, or nullptr (the default) to record nothing.
extern std::vector<RewriteRecord>* rewriteLog;
