// The rule families the dispatcher hands a turn to. Each is entered once its front-line test
// has passed, with the peek position at the next line, and returns whether a rule applied.
#pragma once

#include <string_view>

// After a recognised address prefix: the store rules, chosen by the lines after the prefix.
// Stores whose value comes from a memory operand (first line MOV @...) live in
// memory_stores.cpp; those whose value starts from a constant (LI 8...) in computed_stores.cpp.
bool selectStoreRule();
bool selectComputedStore(std::string_view line1);

// The register and static-variable rules, each entered with the front line it was chosen by.
bool ruleFoldRegisterCopy(std::string_view line1);
bool ruleDropReloadAfterIncDec(std::string_view line1);
bool ruleFoldClearStore(std::string_view line1);
bool ruleFoldNegatedConstant(std::string_view line1);

// -O2: the store of any straight-line value (general_store.cpp), and the folds proved from the
// lines that follow (register_rules.cpp). Each is entered as the default rule of its family.
bool ruleStoreComputedValue();
bool ruleDropDeadReload(std::string_view line1);
bool ruleFoldDeadClearStore(std::string_view line1);
bool ruleCombineLoadAndStore(std::string_view line1);
