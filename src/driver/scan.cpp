// The scan loop: every input line is either copied or handed to the rules. At the default level
// that is one pass: a rewrite's lines go straight to the output. At -O2 a rewrite's lines are held
// before the window's lines and looked at again, so that rewrites compose; every rewrite saves
// bytes, so this ends.
#include "driver/driver.h"

#include "io/channels.h"
#include "io/line_window.h"
#include "io/run_counters.h"
#include "rules/decoded_lines.h"
#include "rules/dispatch.h"
#include "rules/rewrite_log.h"

#include <algorithm>
#include <cstring>
#include <vector>

std::vector<RewriteRecord>* rewriteLog = nullptr;

namespace {

std::string_view textOf(const InputLine& line) {
    return {line.text, line.length};
}

// The number of lines from the front of the window, up to all held, that no rule of ROWS can
// start with and whose input bytes are already what is written for them (the text and CR LF).
// They stand one after another in the input block, so they are copied in one piece. A line that
// passes a front-line test belongs to the run when the line after it fails the second-line test
// of every row whose front-line test it passes.
//
// Where the run ends at a line a rule may start with, `rows` are the rows whose tests that line
// and the next pass, as candidateRows finds them for the turn that begins there, and `rowsKnown`
// is true.
struct VerbatimRun {
    int lines = 0;
    RowMask rows = 0;
    bool rowsKnown = false;
};

// The run among `count` lines, by what `factsOf(i)` tells of line i: `frontRowsOf(facts)` the
// rows whose front-line tests the line passes, `withNext(facts, next, rows)` those of them whose
// second-line tests the next line passes. Each line's facts are found once, as the next line's
// and then its own.
template <typename FactsOf, typename FrontRows, typename WithNext>
VerbatimRun verbatimRun(const InputLine* lines, int count, FactsOf factsOf, FrontRows frontRowsOf,
                        WithNext withNext) {
    if (count == 0)
        return {};
    auto facts = factsOf(0);
    int run = 0;
    for (; run < count && lines[run].verbatim; ++run) {
        if (run + 1 == count) {
            if (frontRowsOf(facts) != 0)
                break;
            continue;
        }
        auto next = factsOf(run + 1);
        RowMask rows = frontRowsOf(facts);
        if (rows != 0) {
            rows = withNext(facts, next, rows);
            if (rows != 0)
                return {run, rows, true};
        }
        facts = next;
    }
    return {run, 0, false};
}

// The run at the front of the window, by the quick tests of ROWS on the lines' texts.
template <const auto& ROWS>
VerbatimRun verbatimRunByText() {
    const InputLine* lines = heldLines();
    return verbatimRun(
        lines, heldCount(), [lines](int i) { return &lines[i]; },
        [](const InputLine* line) { return frontRows<ROWS>(line->text, line->length); },
        [](const InputLine*, const InputLine* next, RowMask rows) {
            return rows & secondRows<ROWS>(next->text, next->length);
        });
}

// The same within a turn of input lines alone, at -O2, by the lines' facts: their tests and
// shapes.
VerbatimRun verbatimRunByFacts(const Turn& turn, RowMask enabled) {
    return verbatimRun(
        turn.front, turn.count, [&turn](int i) { return &lineFacts(turn, i); },
        [](const LineFacts* facts) { return facts->asFirst; },
        [enabled](LineFacts* facts, LineFacts* next, RowMask) {
            return rowsMayApply(*facts, *next, enabled);
        });
}

// Writes the first `run` lines of the window, verbatim, as one piece, and consumes them.
void copyRun(const TurnLines& lines, int run) {
    const InputLine& last = heldLines()[run - 1];
    const char* end = last.text + last.length + 2; // after its CR LF
    writeLines(
        std::string_view(lines.lines[0].text, static_cast<std::size_t>(end - lines.lines[0].text)),
        run, outputChannel);
    consumeLines(run);
}

// The rows whose tests the turn's lines 1 and 2 pass, by the quick tests.
template <const auto& ROWS>
RowMask candidateRows(const Turn& turn) {
    if (turn.count < 2)
        return 0;
    const InputLine& line1 = turn.at(0);
    const InputLine& line2 = turn.at(1);
    return frontRows<ROWS>(line1.text, line1.length) & secondRows<ROWS>(line2.text, line2.length);
}

// The same at -O2, by the lines' facts: their tests and shapes.
RowMask candidateRowsOf(const Turn& turn, RowMask enabled) {
    if (turn.count < 2)
        return 0;
    return rowsMayApply(lineFacts(turn, 0), lineFacts(turn, 1), enabled);
}

// Lines that -O2 rewrites wrote and holds before the window's lines, with the rewrites they
// belong to. Their texts are kept here, each in room of BUILT_LINE_ROOM bytes, so the quick
// tests can read nine bytes of any of them.
class HeldLines {
  public:
    static constexpr int MOST = O2_WINDOW_LINES; // a rewrite writes no more lines than it takes

    int count() const { return count_; }
    const InputLine* lines() const { return lines_[current_] + start_; }
    LineFacts* const* facts() const { return facts_[current_] + start_; }
    std::string_view line(int i) const { return textOf(lines()[i]); }

    // Replaces the first `taken` lines by `written`, which are held until input line `until`
    // is consumed. The texts are placed before any is looked up: a written line may be a view
    // into the text of a line whose facts the lookups may then displace.
    void replaceFront(int taken, const Replacement& written, int64_t until) {
        int next = 1 - current_;
        int to = 0;
        for (int i = 0; i < written.count(); ++i)
            place(next, to++, written.line(i));
        for (int i = taken; i < count_; ++i) {
            facts_[next][to] = facts()[i];
            place(next, to++, line(i));
        }
        for (int i = 0; i < written.count(); ++i) {
            const InputLine& placed = lines_[next][i];
            facts_[next][i] = &lookUpFacts(textOf(placed), until, until, own_[next][i]);
        }
        current_ = next;
        start_ = 0;
        count_ = to;
    }

    // Drops the first line.
    void dropFront() {
        ++start_;
        --count_;
    }

  private:
    void place(int buffer, int i, std::string_view text) {
        char* room = text_[buffer] + static_cast<std::size_t>(i) * BUILT_LINE_ROOM;
        std::memcpy(room, text.data(), text.size());
        lines_[buffer][i] = {room, static_cast<unsigned char>(text.size()), false};
    }

    InputLine lines_[2][MOST];
    LineFacts* facts_[2][MOST];
    // The facts of a line kept apart (lookUpFacts), by its place when it was written. A line
    // carried over keeps pointing there: a rewrite of held lines writes no more lines than it
    // takes from the front, so the lines written later stand before it and fill only rooms of
    // lower places.
    LineFacts own_[2][MOST];
    char text_[2][MOST * BUILT_LINE_ROOM];
    int current_ = 0;
    int start_ = 0;
    int count_ = 0;
};

// The rewrites whose lines are held and not all written yet, in the order of their lines, for
// the log: a later rewrite that takes some of their lines becomes one with them.
class OpenRewrites {
  public:
    void clear() { open_.clear(); }

    // Records a rewrite by `rule` of the `takenHeld` held lines at the front and then of
    // `takenInput` input lines from `firstInput`, which wrote `written` lines.
    void add(const RuleRow* rule, int64_t saved, int takenHeld, int64_t firstInput, int takenInput,
             int written) {
        RewriteRecord merged{firstInput, takenInput, 0, {}};
        int covered = 0; // held lines of the rewrites joined
        std::size_t joined = 0;
        for (; joined < open_.size() && covered < takenHeld; ++joined) {
            const RewriteRecord& earlier = open_[joined].record;
            if (joined == 0)
                merged.firstLine = earlier.firstLine;
            // Input lines are taken only after every held line: then every rewrite is joined.
            int64_t end = takenInput > 0 ? firstInput + takenInput
                                         : earlier.firstLine + earlier.linesReplaced;
            merged.linesReplaced = end - merged.firstLine;
            merged.steps.insert(merged.steps.end(), earlier.steps.begin(), earlier.steps.end());
            covered += open_[joined].heldLines;
        }
        int heldLeft = covered - takenHeld; // lines of those rewrites held still, after the taken
        merged.steps.push_back({rule, saved});
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(joined));
        open_.insert(open_.begin(), {merged, written + heldLeft});
        finishWritten();
    }

    // Notes that the first held line has been written.
    void frontWritten() {
        open_.front().heldLines -= 1;
        finishWritten();
    }

  private:
    struct Open {
        RewriteRecord record;
        int heldLines; // of its lines, those still held
    };

    // Logs the rewrites at the front whose lines have all been written.
    void finishWritten() {
        while (!open_.empty() && open_.front().heldLines == 0) {
            open_.front().record.outputEnd = linesWritten(outputChannel);
            rewriteLog->push_back(std::move(open_.front().record));
            open_.erase(open_.begin());
        }
    }

    std::vector<Open> open_;
};

// Counts a rewrite.
void count(const Rewrite& rewrite) {
    runCounters.rulesApplied += 1;
    runCounters.bytesSaved += rewrite.saved;
}

// The scan loop with the rules of ROWS, the table of the run's level: one pass.
template <const auto& ROWS>
void scanOnce(const RuleSettings& settings) {
    static Replacement replacement; // the lines of the rewrite being tried: room for them all
    Rewrite rewrite;
    VerbatimRun found; // where a run ended at a line a rule may start with, its rows
    for (;;) {
        TurnLines lines = turnLines();
        if (lines.count == 0)
            return;
        if (!found.rowsKnown) {
            found = verbatimRunByText<ROWS>();
            if (found.lines > 0) {
                copyRun(lines, found.lines);
                continue;
            }
        }
        Turn turn(lines.lines, lines.count, lines.firstLine);
        turn.callingConvention = settings.callingConvention;
        RowMask candidates =
            (found.rowsKnown ? found.rows : candidateRows<ROWS>(turn)) & ~settings.disabled;
        found = {};
        if (const RuleRow* row = applyFirstRule(
                ROWS, candidates, turn, longestLineAt(Level::DEFAULT), replacement, rewrite)) {
            for (int i = 0; i < replacement.count(); ++i)
                writeLine(replacement.line(i), outputChannel);
            if (rewriteLog != nullptr)
                rewriteLog->push_back({lines.firstLine,
                                       rewrite.consumed,
                                       linesWritten(outputChannel),
                                       {{row, rewrite.saved}}});
            consumeLines(rewrite.consumed);
            count(rewrite);
            continue;
        }
        const InputLine& front = lines.lines[0];
        if (front.verbatim)
            writeLines(std::string_view(front.text, front.length + 2U), 1, outputChannel);
        else
            writeLine(textOf(front), outputChannel);
        consumeLines(1);
    }
}

// The scan loop with the rules of ROWS, whose rewrites' lines are looked at again: a turn sees
// the held lines first, then the window's.
template <const auto& ROWS>
void scanComposing(const RuleSettings& settings) {
    static_assert(&ROWS == &O2_RULES, "the lines' facts hold the rows of O2_RULES");
    static Replacement replacement;
    static HeldLines held;
    static OpenRewrites open;
    held = HeldLines{};
    open.clear();
    const RowMask enabled = ~settings.disabled;
    Rewrite rewrite;
    VerbatimRun found; // where a run ended at a line a rule may start with, its rows
    for (;;) {
        TurnLines lines = turnLines();
        if (held.count() == 0 && !found.rowsKnown) {
            if (lines.count == 0)
                return;
            found = verbatimRunByFacts(Turn(lines.lines, lines.count, lines.firstLine), enabled);
            if (found.lines > 0) {
                copyRun(lines, found.lines);
                continue;
            }
        }
        int fromHeld = held.count();
        int fromInput = std::min(lines.count, O2_WINDOW_LINES - fromHeld);
        Turn turn(held.lines(), held.facts(), fromHeld, lines.lines, fromInput, lines.firstLine);
        turn.callingConvention = settings.callingConvention;
        RowMask candidates = found.rowsKnown ? found.rows : candidateRowsOf(turn, enabled);
        found = {};
        // Most turns of held lines have no candidates: the line is written as it stands.
        const RuleRow* row = candidates != 0
                                 ? applyFirstRule(ROWS, candidates, turn, longestLineAt(Level::O2),
                                                  replacement, rewrite)
                                 : nullptr;
        if (row != nullptr) {
            int takenHeld = std::min(rewrite.consumed, fromHeld);
            int takenInput = rewrite.consumed - takenHeld;
            held.replaceFront(takenHeld, replacement, lines.firstLine + takenInput);
            if (rewriteLog != nullptr)
                open.add(row, rewrite.saved, takenHeld, lines.firstLine, takenInput,
                         replacement.count());
            consumeLines(takenInput);
            count(rewrite);
            continue;
        }
        if (fromHeld > 0) {
            writeLine(held.line(0), outputChannel);
            held.dropFront();
            if (rewriteLog != nullptr)
                open.frontWritten();
            continue;
        }
        const InputLine& front = lines.lines[0];
        if (front.verbatim)
            writeLines(std::string_view(front.text, front.length + 2U), 1, outputChannel);
        else
            writeLine(textOf(front), outputChannel);
        consumeLines(1);
    }
}

} // namespace

void scanInput(const RuleSettings& settings) {
    if (settings.level == Level::O2) {
        resetDecodedLines(); // the default level decodes no line
        lineWindow.reach = O2_WINDOW_LINES;
        scanComposing<O2_RULES>(settings);
    } else {
        lineWindow.reach = WINDOW_LINES;
        scanOnce<DEFAULT_RULES>(settings);
    }
}
