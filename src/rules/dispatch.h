// The rule dispatcher: once per turn of the scan, chooses at most one rule family by the front
// line of the window and lets it try to rewrite the lines at the front.
#pragma once

#include <string_view>

// Tests `line1`, the front line just taken with peekLine, and hands the turn to the family it
// selects. Returns true when a rule applied: it has written its lines, consumed the lines it
// replaces and counted itself. Returns false when none did: nothing was written, consumed or
// counted, and the caller copies line 1 unchanged.
bool dispatchRules(std::string_view line1);
