/*
 * One function turns line tests into a mask of rows, the other runs a mask's rows until one yields
 * an acceptable rewrite.
 */
#include "rules/dispatch.h"

#include <bit>

namespace {

// True when no line is longer than `longestLine`.
bool linesFit(const Replacement& out, std::size_t longestLine) {
    for (int i = 0; i < out.count(); ++i) {
        if (out.line(i).size() > longestLine)
            return false;
    }
    return true;
}

} // namespace

const RuleRow* applyFirstRule(std::span<const RuleRow> rows, RowMask candidates, const Turn& turn,
                              std::size_t longestLine, Replacement& out, Rewrite& rewrite) {
    // Clearing the lowest set bit keeps table order: 0b10100 tries row 2, then row 4.
    for (; candidates != 0; candidates &= candidates - 1) {
        const RuleRow& row = rows[static_cast<std::size_t>(std::countr_zero(candidates))];
        out.clear();
        rewrite = row.apply(turn, out);
        if (rewrite.consumed > 0 && !out.failed() && out.count() <= rewrite.consumed &&
            linesFit(out, longestLine))
            return &row;
    }
    // `out` and `rewrite` may still hold what the last declined row left.
    return nullptr;
}

RowMask rowsTaking(std::span<const RuleRow> rows, std::string_view line1, std::string_view line2) {
    RowMask taking = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The shift needs a table with no more rows than RowMask has bits.
        if (rowMayApply(rows[r], line1, line2))
            taking |= RowMask{1} << r;
    }
    return taking;
}
