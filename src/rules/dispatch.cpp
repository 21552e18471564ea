#include "rules/dispatch.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "io/run_counters.h"
#include "rules/rewrite_log.h"

#include <bit>

std::vector<RewriteRecord>* rewriteLog = nullptr;

bool dispatchRules(std::span<const RuleRow> rows, uint32_t candidates, const Turn& turn,
                   Replacement& out) {
    for (; candidates != 0; candidates &= candidates - 1) {
        const RuleRow& row = rows[static_cast<std::size_t>(std::countr_zero(candidates))];
        out.clear();
        Rewrite rewrite = row.apply(turn, out);
        if (rewrite.consumed == 0 || out.failed())
            continue;
        for (int i = 0; i < out.count(); ++i)
            writeLine(out.line(i), outputChannel);
        if (rewriteLog != nullptr)
            rewriteLog->push_back({&row, turn.firstLine, rewrite.consumed,
                                   linesWritten(outputChannel), rewrite.saved});
        consumeLines(rewrite.consumed);
        runCounters.rulesApplied += 1;
        runCounters.bytesSaved += rewrite.saved;
        return true;
    }
    return false;
}

uint32_t rowsTaking(std::span<const RuleRow> rows, std::string_view line1, std::string_view line2) {
    uint32_t taking = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rowMayApply(rows[r], line1, line2))
            taking |= uint32_t{1} << r;
    }
    return taking;
}
