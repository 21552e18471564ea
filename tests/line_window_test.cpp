// The window of fifteen look-ahead lines over a real input file.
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
    consumeLines(WINDOW_LINES);
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, 0);
    EXPECT_EQ(lineWindow.state[0], SlotState::END_MARK);
}

TEST_F(LineWindowTest, ThreeLines) {
    openInput({"a", "b", "c"});
    consumeLines(WINDOW_LINES);
    // Behind END_MARK lie slots never filled: they read as empty lines.
    EXPECT_EQ(peeks(5), (std::vector<Peek>{"a", "b", "c", std::nullopt, ""}));
    EXPECT_EQ(runCounters.linesRead, 3);
    EXPECT_EQ(lineWindow.state[3], SlotState::END_MARK);
    EXPECT_EQ(lineWindow.fillIndex, 3);
}

TEST_F(LineWindowTest, ExactlyFifteenLines) {
    const std::vector<std::string> lines = numberedLines(WINDOW_LINES);
    openInput(lines);
    consumeLines(WINDOW_LINES);
    EXPECT_EQ(runCounters.linesRead, WINDOW_LINES);
    for (int slot = 0; slot < WINDOW_LINES; ++slot)
        EXPECT_EQ(lineWindow.state[slot], SlotState::Line) << slot;
    std::vector<Peek> expected(lines.begin(), lines.end());
    expected.push_back(lines[0]); // a sixteenth peek returns line 1 again
    EXPECT_EQ(peeks(WINDOW_LINES + 1), expected);

    // The next read fails into the slot of the line just dropped, now behind line 15.
    consumeLines(1);
    EXPECT_EQ(lineWindow.state[0], SlotState::END_MARK);
    expected.assign(lines.begin() + 1, lines.end());
    expected.push_back(std::nullopt);
    EXPECT_EQ(peeks(WINDOW_LINES), expected);

    // Lines 2 to 15 come to the front one by one; then END_MARK does.
    for (int line = 2; line <= WINDOW_LINES; ++line) {
        EXPECT_EQ(peek(), lines[static_cast<std::size_t>(line - 1)]);
        consumeLines(1);
    }
    EXPECT_EQ(peek(), std::nullopt);
    consumeLines(0);
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, WINDOW_LINES);
}

TEST_F(LineWindowTest, ConsumeZeroOnlyResetsThePeekPosition) {
    openInput(numberedLines(20));
    consumeLines(WINDOW_LINES);
    EXPECT_EQ(peeks(3), (std::vector<Peek>{" LINE 1", " LINE 2", " LINE 3"}));
    consumeLines(0);
    EXPECT_EQ(peek(), " LINE 1");
    EXPECT_EQ(runCounters.linesRead, WINDOW_LINES);
}

// Dropping lines in steps of varying size around the ring: after each step the next fifteen
// lines, or all that are left and then END_MARK, are seen in order.
TEST_F(LineWindowTest, StepsOfEverySizeAroundTheRing) {
    const int total = 100;
    const std::vector<std::string> lines = numberedLines(total);
    openInput(lines);
    consumeLines(WINDOW_LINES);
    int front = 0;
    for (int turn = 0; front < total; ++turn) {
        std::vector<Peek> expected;
        for (int i = front; i < front + WINDOW_LINES && i < total; ++i)
            expected.push_back(lines[static_cast<std::size_t>(i)]);
        if (front + WINDOW_LINES > total)
            expected.push_back(std::nullopt);
        ASSERT_EQ(peeks(static_cast<int>(expected.size())), expected) << "front " << front;
        ASSERT_EQ(runCounters.linesRead, std::min(total, front + WINDOW_LINES));
        int step = std::min(turn % 11 + 1, total - front);
        consumeLines(step);
        front += step;
    }
    EXPECT_EQ(peek(), std::nullopt);
    EXPECT_EQ(runCounters.linesRead, total);
}

TEST_F(LineWindowTest, LineStartingWith127IsAnOrdinaryLine) {
    std::vector<std::string> lines = numberedLines(30);
    lines[1] = "\x7f DATA 1";
    lines[20] = "\x7f";
    openInput(lines);
    lines[20] = ""; // a lone 127 is a trailing control character
    consumeLines(WINDOW_LINES);
    std::vector<std::string> seen;
    for (Peek line = peek(); line.has_value(); line = peek()) {
        seen.push_back(*line);
        consumeLines(1);
    }
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(runCounters.linesRead, 30);
}

} // namespace
