// Which rewrite applied where: the rules name themselves when they finish, and a program that
// wants to show the rewrites (velm-diff) sets a log to collect them. The optimizer itself sets
// none, so a rewrite costs it one test of a null pointer.
#pragma once

#include <cstdint>
#include <vector>

// The rewrites: the default's eleven, in the order the rules are described in (register and
// static-variable folds, then the stores through a pushed stack address), then those of -O2.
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
    STORE_COMPUTED_VALUE, // -O2: the push and the pop dropped around any straight-line value
    STORE_DIRECT,         // -O2: the same, with the value stored straight into its slot
    MOVE_COMBINED,        // -O2: a load of register 8 and its store made one move
};
inline constexpr int RULE_COUNT = 14;
inline constexpr int DEFAULT_RULE_COUNT = 11; // the default level's rules: the first eleven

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
