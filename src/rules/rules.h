// Every rule of both levels. A rule is a function of the turn's lines: it says what it would
// write into the Replacement and returns the Rewrite, or declines (DECLINED) having written
// nothing that counts. The dispatcher calls a rule only when line 1 passes one of its row's
// front-line tests and line 2 its second-line test (rule_tables.h), and at -O2 when the decoded
// lines have the row's shapes: a shape is the rule's own first test of a line, which the rule
// makes again.
#pragma once

#include "rules/replacement.h"
#include "rules/turn.h"

struct DecodedLine;

// Stores into a stack variable through a pushed address (memory_stores.cpp, constant_stores.cpp).
Rewrite ruleStoreImmediateOp(const Turn& turn, Replacement& out);
Rewrite ruleStoreMemoryOp(const Turn& turn, Replacement& out);
Rewrite ruleStoreBytePostIncrement(const Turn& turn, Replacement& out);
Rewrite ruleStoreWordIndexed(const Turn& turn, Replacement& out);
Rewrite ruleStoreByteIndexed(const Turn& turn, Replacement& out);
Rewrite ruleStoreConstantOffset(const Turn& turn, Replacement& out);
Rewrite ruleStoreConstant(const Turn& turn, Replacement& out);

// Register and static-variable folds (register_rules.cpp).
Rewrite ruleFoldRegisterCopy(const Turn& turn, Replacement& out);
Rewrite ruleDropReloadAfterIncDec(const Turn& turn, Replacement& out);
Rewrite ruleFoldClearStore(const Turn& turn, Replacement& out);
Rewrite ruleFoldNegatedConstant(const Turn& turn, Replacement& out);

// -O2: the store of any straight-line value, and an operand pushed around one (value_stores.cpp).
Rewrite ruleStoreDirect(const Turn& turn, Replacement& out);
Rewrite ruleStoreComputedValue(const Turn& turn, Replacement& out);
Rewrite ruleStoreThroughPointer(const Turn& turn, Replacement& out);
Rewrite rulePushedOperand(const Turn& turn, Replacement& out);
bool shapePointerLoad(const DecodedLine& line);       // line 1 of a pushed pointer's store
bool shapePushOrPointerLine(const DecodedLine& line); // its line 2
bool shapePushedOperand(const DecodedLine& line);     // line 1 of a pushed operand

// -O2: folds proved from the lines that follow (proved_folds.cpp).
Rewrite ruleDropDeadReload(const Turn& turn, Replacement& out);
Rewrite ruleFoldDeadClearStore(const Turn& turn, Replacement& out);
Rewrite ruleCombineLoadAndStore(const Turn& turn, Replacement& out);
bool shapeMemoryLoad(const DecodedLine& line);           // MOV memory,8
bool shapeMemoryStoreOrComment(const DecodedLine& line); // MOV 8,memory, or a comment

// -O2: shorter forms of single lines and pairs (short_forms.cpp).
Rewrite ruleShortImmediate(const Turn& turn, Replacement& out);
Rewrite ruleDropRedundantTest(const Turn& turn, Replacement& out);
Rewrite rulePopFourBytes(const Turn& turn, Replacement& out);
Rewrite ruleFoldConstantOffset(const Turn& turn, Replacement& out);
Rewrite ruleConstantAddress(const Turn& turn, Replacement& out);
Rewrite ruleFoldNegation(const Turn& turn, Replacement& out);
bool shapeShortImmediate(const DecodedLine& line);   // AI r,1|2|-1|-2
bool shapeComparesWithZero(const DecodedLine& line); // sets L>, A> and EQ from register 8's word
bool shapeDecimalConstant(const DecodedLine& line);  // LI 8,n, n plain digits

// -O2: table entries addressed without arithmetic in register 8 (indexing.cpp).
Rewrite ruleIndexWithoutPushedBase(const Turn& turn, Replacement& out);
Rewrite ruleIndexedOffset(const Turn& turn, Replacement& out);
Rewrite ruleIndexedTable(const Turn& turn, Replacement& out);
bool shapeAdditionTo8(const DecodedLine& line); // A x,8, x not register 8 nor through 8 or 10

// -O2: work on memory without register 8 (memory_ops.cpp).
Rewrite ruleReadModifyWrite(const Turn& turn, Replacement& out);
Rewrite ruleModifyInMemory(const Turn& turn, Replacement& out);
Rewrite ruleMoveByte(const Turn& turn, Replacement& out);
Rewrite ruleDropStoredReload(const Turn& turn, Replacement& out);
Rewrite ruleAddressInto9(const Turn& turn, Replacement& out);
Rewrite ruleDropDeadLoad(const Turn& turn, Replacement& out);
bool shapeSteadyLoad(const DecodedLine& line);      // MOV x,8, x the same whatever 8 holds
bool shapeSteadyOperation(const DecodedLine& line); // A|S|SOC|SZC y,8, y steady
bool shapeOneOperandOn8(const DecodedLine& line);   // INC 8 and the like, or AI 8,k
bool shapeByteLoad(const DecodedLine& line);        // MOVB x,8
bool shapeLoadOf8(const DecodedLine& line);         // MOV x,8
bool shapeStoreOf8(const DecodedLine& line);        // MOV 8,x, x written in place
bool shapeLoneLoadOf8(const DecodedLine& line);     // a load that writes register 8 alone
bool shapeMayPass8(const DecodedLine& line);        // a line a proof that 8 is dead may get past
