// Which rewrite applied where: the rules name themselves when they finish, and a program that
// wants to show the rewrites (velm-diff) sets a log to collect them. The optimizer itself sets
// none, so a rewrite costs it one test of a null pointer.
#pragma once

#include <cstdint>
#include <vector>

// The eleven rewrites, in the order the rules are described in: register and static-variable
// folds, then the stores through a pushed stack address.
enum class Rule : unsigned char {
    FOLD_REGISTER_COPY,
    DROP_RELOAD_AFTER_INC_DEC,
    FOLD_CLEAR_STORE,
    FOLD_NEGATED_CONSTANT,
    STORE_IMMEDIATE_OP,
    STORE_MEMORY_OP,
    STORE_BYTE_POST_INCREMENT,
    STORE_WORD_INDEXED,
    STORE_BYTE_INDEXED,
    STORE_CONSTANT_OFFSET,
    STORE_CONSTANT,
};
inline constexpr int RULE_COUNT = 11;

// One rewrite: the input lines firstLine .. firstLine + linesReplaced - 1 (counted from 0) were
// replaced by the output lines that end just before output line outputEnd (counted from 0, the
// header line not counted).
struct RewriteRecord {
    Rule rule;
    int64_t firstLine;
    int linesReplaced;
    int64_t outputEnd;
    int64_t bytesSaved;
};

// Where the rules record their rewrites, or nullptr (the default) to record nothing.
extern std::vector<RewriteRecord>* rewriteLog;
