// The window of look-ahead lines over a real input file.
#include "io/line_window.h"

#include "io/channels.h"
#include "io/run_counters.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Peek = std::optional<std::string>; // nullopt: past the turn's last line

class LineWindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (inputChannel != 0)
            closeChannel(inputChannel);
        inputChannel = 0;
    }

    // Opens a file holding `lines` (LF after each) as the input and resets window and counters.
    void openInput(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text.append(line).append("\n");
        std::string name = dir_.file("in.asm").string();
        writeFile(name, text);
        inputChannel = openChannel(name.data(), ChannelMode::Read);
        ASSERT_NE(inputChannel, 0);
        resetLineWindow();
        runCounters = RunCounters{};
    }

    // Line i of the turn that begins now, or nullopt past its last line.
    static Peek lineOfTurn(int i) {
        TurnLines lines = turnLines();
        if (i >= lines.count)
            return std::nullopt;
        return std::string(lines.lines[i].text, lines.lines[i].length);
    }

    // The first n lines of the turn, nullopt past its last.
    static std::vector<Peek> turn(int n) {
        std::vector<Peek> result;
        for (int i = 0; i < n; ++i)
            result.push_back(lineOfTurn(i));
        return result;
    }

  private:
    TempDir dir_;
};

std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(" LINE " + std::to_string(i));
    return lines;
}

TEST_F(LineWindowTest, EmptyInput) {
    openInput({});
    EXPECT_EQ(lineOfTurn(0), std::nullopt);
    EXPECT_EQ(lineOfTurn(0), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, 0);
    EXPECT_EQ(heldCount(), 0);
}

TEST_F(LineWindowTest, ShortInputIsTakenAtTheFirstTurn) {
    openInput({"a", "b", "c"});
    EXPECT_EQ(heldCount(), 0);
    EXPECT_EQ(lineOfTurn(0), "a");
    EXPECT_EQ(runCounters.linesRead, 3);
    EXPECT_EQ(turn(5), (std::vector<Peek>{"a", "b", "c", std::nullopt, std::nullopt}));
    consumeLines(2);
    EXPECT_EQ(heldCount(), 1);
    EXPECT_EQ(turn(2), (std::vector<Peek>{"c", std::nullopt}));
    consumeLines(1);
    EXPECT_EQ(lineOfTurn(0), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, 3);
    EXPECT_EQ(lineWindow.linesConsumed, 3);
    EXPECT_EQ(turnLines().firstLine, 3);
}

// Whatever was consumed before, a turn sees the reach's lines (WINDOW_LINES, or O2_WINDOW_LINES
// at -O2), or all that are left, and never more, so the rules can look that far ahead and what
// they decide does not depend on how the input falls into blocks.
TEST_F(LineWindowTest, EveryTurnSeesItsReachOrAllThatAreLeft) {
    for (int reach : {WINDOW_LINES, O2_WINDOW_LINES}) {
        const int total = 600;
        openInput(numberedLines(total));
        lineWindow.reach = reach;
        for (int front = 0; front < total;) {
            TurnLines lines = turnLines();
            ASSERT_EQ(lines.count, std::min(reach, total - front)) << "front " << front;
            ASSERT_EQ(lines.firstLine, front);
            ASSERT_EQ(lineOfTurn(0), " LINE " + std::to_string(front + 1));
            ASSERT_LE(runCounters.linesRead, total);
            int step = std::min(front % 7 + 1, heldCount());
            consumeLines(step);
            front += step;
        }
        EXPECT_EQ(lineOfTurn(0), std::nullopt);
        EXPECT_EQ(runCounters.linesRead, total);
        closeChannel(inputChannel);
    }
}

// Dropping lines in steps of varying size: each turn sees the next lines in order, and nothing
// past the end.
TEST_F(LineWindowTest, StepsOfEverySize) {
    const int total = 100;
    const std::vector<std::string> lines = numberedLines(total);
    openInput(lines);
    int front = 0;
    for (int round = 0; front < total; ++round) {
        int looked = std::min(WINDOW_LINES, round % WINDOW_LINES + 1);
        std::vector<Peek> expected;
        for (int i = front; i < front + looked && i < total; ++i)
            expected.push_back(lines[static_cast<std::size_t>(i)]);
        if (front + looked > total)
            expected.push_back(std::nullopt);
        ASSERT_EQ(turn(static_cast<int>(expected.size())), expected) << "front " << front;
        int step = std::min({round % 11 + 1, looked, total - front});
        consumeLines(step);
        front += step;
    }
    EXPECT_EQ(lineOfTurn(0), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, total);
}

// Lines held in the window are views into the input block: when a later turn reads past the
// block's end, the block moves and the held lines must still read the same.
TEST_F(LineWindowTest, HeldLinesSurviveTheBlockMoving) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40000; ++i)
        lines.push_back(std::string(static_cast<std::size_t>(i * 7 % 23), 'a' + i % 26) +
                        std::to_string(i));
    openInput(lines);
    std::size_t front = 0;
    for (int round = 0; front < lines.size(); ++round) {
        int looked = round % WINDOW_LINES + 1;
        for (int i = 0; i < looked; ++i) {
            std::size_t index = front + static_cast<std::size_t>(i);
            ASSERT_EQ(lineOfTurn(i), index < lines.size() ? Peek(lines[index]) : std::nullopt)
                << "line " << index;
        }
        int step = std::min({round % 4 + 1, looked, static_cast<int>(lines.size() - front)});
        consumeLines(step);
        front += static_cast<std::size_t>(step);
    }
    EXPECT_EQ(runCounters.linesRead, 40000);
}

TEST_F(LineWindowTest, LineStartingWith127IsAnOrdinaryLine) {
    std::vector<std::string> lines = numberedLines(30);
    lines[1] = "\x7f DATA 1";
    lines[20] = "\x7f";
    openInput(lines);
    lines[20] = ""; // a lone 127 is a trailing control character
    std::vector<std::string> seen;
    for (Peek line = lineOfTurn(0); line.has_value(); line = lineOfTurn(0)) {
        seen.push_back(*line);
        consumeLines(1);
    }
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(runCounters.linesRead, 30);
}

} // namespace
