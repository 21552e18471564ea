#include "rules/dispatch.h"

#include "rules/address_prefix.h"
#include "rules/families.h"

bool dispatchRules(std::string_view line1) {
    addressPrefixKind = 0;
    switch (selectFamily(line1)) {
    case Family::STACK_STORE:
        return recognizeAddressPrefix() && selectStoreRule();
    case Family::REGISTER_COPY:
        return ruleFoldRegisterCopy(line1);
    case Family::RELOAD:
        return ruleDropReloadAfterIncDec(line1);
    case Family::CLEAR_STORE:
        return ruleFoldClearStore(line1);
    case Family::NEGATED_CONSTANT:
        return ruleFoldNegatedConstant(line1);
    case Family::NONE:
        break;
    }
    return false;
}

bool dispatchRulesO2(std::string_view line1) {
    addressPrefixKind = 0;
    switch (selectFamilyO2(line1)) {
    case Family::STACK_STORE:
        if (ruleStoreComputedValue())
            return true;
        rewindPeek(1);
        return recognizeAddressPrefix() && selectStoreRule();
    case Family::REGISTER_COPY:
        if (beginsWith(line1, MOV_MEMORY) && ruleFoldRegisterCopy(line1))
            return true;
        rewindPeek(1);
        return ruleCombineLoadAndStore(line1);
    case Family::RELOAD:
        if (ruleDropDeadReload(line1))
            return true;
        rewindPeek(1);
        return ruleDropReloadAfterIncDec(line1);
    case Family::CLEAR_STORE:
        if (ruleFoldDeadClearStore(line1))
            return true;
        rewindPeek(1);
        return ruleFoldClearStore(line1);
    case Family::NEGATED_CONSTANT:
        return ruleFoldNegatedConstant(line1);
    case Family::NONE:
        break;
    }
    return false;
}
