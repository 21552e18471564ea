#include "rules/dispatch.h"

#include "rules/address_prefix.h"
#include "rules/families.h"
#include "rules/patterns.h"

bool dispatchRules(std::string_view line1) {
    addressPrefixKind = 0;
    // Every front-line pattern begins with a blank: most lines (comments, labels) stop here.
    if (line1.empty() || line1[0] != ' ')
        return false;
    if (equals(line1, MOV_14_8))
        return recognizeAddressPrefix() && selectStoreRule();
    if (beginsWith(line1, MOV_MEMORY))
        return ruleFoldRegisterCopy(line1);
    if (beginsWith(line1, INC_MEMORY) || beginsWith(line1, DEC_MEMORY))
        return ruleDropReloadAfterIncDec(line1);
    if (equals(line1, S_8_8))
        return ruleFoldClearStore(line1);
    if (beginsWith(line1, LI_8_COMMA) && line1.size() > LI_CONSTANT_START &&
        isDigit(line1[LI_CONSTANT_START]))
        return ruleFoldNegatedConstant(line1);
    return false;
}
