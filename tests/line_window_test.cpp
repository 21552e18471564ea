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

using Peek = std::optional<std::string>; // nullopt: the slot is END_MARK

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

    static Peek peek() {
        std::string_view line = "not set";
        if (!peekLine(line)) {
            EXPECT_TRUE(line.empty());
            return std::nullopt;
        }
        return std::string(line);
    }

    static std::vector<Peek> peeks(int n) {
        std::vector<Peek> result;
        for (int i = 0; i < n; ++i)
            result.push_back(peek());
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
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, 0);
    EXPECT_EQ(heldCount(), 0);
}

TEST_F(LineWindowTest, ShortInputIsTakenAtTheFirstPeek) {
    openInput({"a", "b", "c"});
    EXPECT_EQ(heldCount(), 0);
    EXPECT_EQ(peek(), "a");
    EXPECT_EQ(runCounters.linesRead, 3);
    EXPECT_EQ(peeks(4), (std::vector<Peek>{"b", "c", std::nullopt, std::nullopt}));
    consumeLines(2);
    EXPECT_EQ(heldCount(), 1);
    EXPECT_EQ(peeks(2), (std::vector<Peek>{"c", std::nullopt}));
    consumeLines(1);
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, 3);
    EXPECT_EQ(lineWindow.linesConsumed, 3);
}

// Whatever was consumed before, the first peek of a turn leaves WINDOW_LINES lines held, or all
// that are left, so the rules can look that far ahead.
TEST_F(LineWindowTest, EveryTurnSeesFifteenLinesOrAllThatAreLeft) {
    const int total = 600;
    openInput(numberedLines(total));
    for (int front = 0; front < total;) {
        ASSERT_EQ(peek(), " LINE " + std::to_string(front + 1));
        ASSERT_GE(heldCount(), std::min(WINDOW_LINES, total - front)) << "front " << front;
        ASSERT_LE(runCounters.linesRead, total);
        int step = std::min(front % 7 + 1, heldCount());
        consumeLines(step);
        front += step;
    }
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, total);
}

TEST_F(LineWindowTest, ConsumeZeroOnlyResetsThePeekPosition) {
    openInput(numberedLines(20));
    EXPECT_EQ(peeks(3), (std::vector<Peek>{" LINE 1", " LINE 2", " LINE 3"}));
    consumeLines(0);
    EXPECT_EQ(peeks(4), (std::vector<Peek>{" LINE 1", " LINE 2", " LINE 3", " LINE 4"}));
    EXPECT_EQ(runCounters.linesRead, 20);
}

// Dropping lines in steps of varying size around the ring, after peeking as many lines as a
// turn may: each turn sees the next lines in order, and END at the end.
TEST_F(LineWindowTest, StepsOfEverySizeAroundTheRing) {
    const int total = 100;
    const std::vector<std::string> lines = numberedLines(total);
    openInput(lines);
    int front = 0;
    for (int turn = 0; front < total; ++turn) {
        int looked = std::min(WINDOW_LINES, turn % WINDOW_LINES + 1);
        std::vector<Peek> expected;
        for (int i = front; i < front + looked && i < total; ++i)
            expected.push_back(lines[static_cast<std::size_t>(i)]);
        if (front + looked > total)
            expected.push_back(std::nullopt);
        ASSERT_EQ(peeks(static_cast<int>(expected.size())), expected) << "front " << front;
        int step = std::min({turn % 11 + 1, looked, total - front});
        consumeLines(step);
        front += step;
    }
    EXPECT_EQ(peek(), std::nullopt);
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
    for (int turn = 0; front < lines.size(); ++turn) {
        int looked = turn % WINDOW_LINES + 1;
        for (int i = 0; i < looked; ++i) {
            std::size_t index = front + static_cast<std::size_t>(i);
            ASSERT_EQ(peek(), index < lines.size() ? Peek(lines[index]) : std::nullopt)
                << "line " << index;
        }
        int step = std::min({turn % 4 + 1, looked, static_cast<int>(lines.size() - front)});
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
    for (Peek line = peek(); line.has_value(); line = peek()) {
        seen.push_back(*line);
        consumeLines(1);
    }
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(runCounters.linesRead, 30);
}

} // namespace
