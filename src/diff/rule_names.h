// The plain names under which velm-diff shows the rewrites, one per rule.
#pragma once

#include "rules/rewrite_log.h"

#include <string_view>

// The short plain name of `rule`, as it appears in hunk headers and in the summary.
std::string_view ruleName(Rule rule);
