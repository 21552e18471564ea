// The scan over a real input file, in-process: runs of unchanged lines are copied straight from
// the input block, so every kind of line that breaks a run is placed at every offset around the
// end of the first block, and the output must be exactly the line model's.
#include "driver/driver.h"
#include "io/channels.h"
#include "io/line_window.h"
#include "io/run_counters.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Runs the scan on a file holding `input` and returns what it writes (no header line).
std::string scanned(const std::string& input) {
    TempDir dir;
    writeFile(dir.file("in.asm"), input);
    std::string name = dir.file("in.asm").string();
    std::string output;
    runCounters = RunCounters{};
    resetLineWindow();
    inputChannel = openChannel(name.data(), ChannelMode::Read);
    outputChannel = openMemoryChannel(output);
    EXPECT_NE(inputChannel, 0);
    scanInput(Level::DEFAULT);
    closeChannel(inputChannel);
    closeChannel(outputChannel);
    inputChannel = outputChannel = 0;
    return output;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

struct BreakCase {
    const char* label;
    std::string input;  // bytes placed in a run of plain CR LF lines
    std::string output; // what they must become
};

TEST(Scan, LinesThatBreakARunAtEveryOffsetAroundTheBlockEnd) {
    const std::string t79(79, 'x');
    const std::string t81 = std::string(80, 'y') + "z";
    const BreakCase cases[] = {
        {"79 characters", t79 + "\r\n", crlf({t79})},
        {"80 characters", std::string(80, 'w') + "\r\n", crlf({std::string(80, 'w'), ""})},
        {"81 characters", t81 + "\r\n", crlf({t81.substr(0, 80), "z"})},
        {"LF alone", "lf only\n", crlf({"lf only"})},
        {"trailing blank", "blank \r\n", crlf({"blank "})},
        {"trailing tab", "tab\t\r\n", crlf({"tab"})},
        {"CR CR LF", "cr\r\r\n", crlf({"cr"})},
        {"NUL", "nul\0cut\r\n"s, crlf({"nul"})},
        {"empty line", "\r\n", crlf({""})},
        {"pattern", " LI 8,5\r\n NEG 8\r\n BL 15\r\n", crlf({" LI 8,-5", " BL 15"})},
        {"declined pattern", " MOV @X,8\r\n MOV 8,9\r\n CLR 1\r\n",
         crlf({" MOV @X,8", " MOV 8,9", " CLR 1"})},
    };
    const std::string plain = " CLR 3\r\n";
    for (const BreakCase& c : cases) {
        for (std::size_t shift = 0; shift < c.input.size() + plain.size() + 1; ++shift) {
            // Plain lines up to `shift` bytes before the block's end; a longer first line takes
            // up the bytes that they do not fill.
            std::size_t before = CHANNEL_BLOCK_SIZE - shift;
            std::string input;
            if (std::size_t odd = before % plain.size(); odd != 0)
                input = std::string(odd + plain.size() - 2, '!') + "\r\n";
            while (input.size() < before)
                input += plain;
            std::string expected = input;
            ASSERT_EQ(input.size(), before) << c.label << ", shift " << shift;
            input += c.input;
            expected += c.output;
            for (int i = 0; i < 40; ++i) {
                input += plain;
                expected += plain;
            }
            ASSERT_EQ(scanned(input), expected) << c.label << ", shift " << shift;
        }
    }
}

TEST(Scan, CtrlZAtEveryOffsetAroundTheBlockEnd) {
    const std::string plain = " CLR 3\r\n";
    for (std::size_t shift = 0; shift < 2 * plain.size(); ++shift) {
        std::string input;
        while (input.size() + plain.size() <= CHANNEL_BLOCK_SIZE - plain.size() + shift)
            input += plain;
        std::string expected = input;
        input += " CL\x1a" + plain;
        expected += " CL\r\n";
        ASSERT_EQ(scanned(input), expected) << "shift " << shift;
    }
}

} // namespace
