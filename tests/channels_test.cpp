// Channels through real files: what readLine delivers for given input bytes, what writeLine
// stores, the table of four entries, and how failures are remembered.
#include "io/channels.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The channel reads and writes in blocks of this size.
constexpr std::size_t BLOCK = 128 * 1024;

// Closes the channel when the test leaves, whatever way: the table is shared by all tests.
struct ChannelGuard {
    // 0 is what a failed open returns, so it also serves as "nothing to close". A test that closes
    // its channel by hand sets this back to 0; otherwise the destructor would close the same
    // number a second time, when another open may already have been given that entry.
    int number = 0;
    ~ChannelGuard() {
        if (number != 0)
            closeChannel(number);
    }
};

// openChannel writes the lower-cased spelling back into the name it is given, so it needs a
// writable copy. The caller's path stays as it was; tests that check the spelling call openChannel
// themselves.
int open(const fs::path& path, ChannelMode mode) {
    std::string name = path.string();
    return openChannel(name.data(), mode);
}

// n printable characters, varied so that a shifted or repeated byte shows.
std::string text(std::size_t n) {
    // The characters run from '!' (33) to 'z' (122) and repeat after 90. None is a blank, a
    // control character or 127, so stripping at the end of a piece cannot change this text.
    // Because the period is not 80, the second piece of a long line starts differently from the
    // first.
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('!' + i % 90);
    return s;
}

// Reads a channel to its end; every line must fit the buffer and be NUL-terminated.
std::vector<std::string> readChannel(int channel) {
    // Bytes past the longest line and its NUL, which readLine must not touch.
    constexpr int GUARD = 8;
    std::vector<std::string> lines;
    char buffer[MAX_LINE_CHARS + 1 + GUARD];
    for (;;) {
        // Refilled before each call, so that the NUL found below comes from this call and not from
        // an earlier, longer line, and so that any write into the guard bytes shows.
        std::memset(buffer, '#', sizeof buffer);
        int length = readLine(buffer, channel);
        if (length < 0)
            break;
        EXPECT_LE(length, MAX_LINE_CHARS);
        EXPECT_EQ(buffer[length], '\0');
        EXPECT_EQ(std::string(buffer + MAX_LINE_CHARS + 1, GUARD), std::string(GUARD, '#'));
        lines.emplace_back(buffer, static_cast<std::size_t>(length));
        // Far above what the inputs here give (the largest number of lines is about 12,000), so
        // only a readLine that never reports the end gets here.
        if (lines.size() > 100000) {
            ADD_FAILURE() << "readLine does not come to an end";
            break;
        }
    }
    EXPECT_EQ(readLine(buffer, channel), -1) << "a read after the end must fail too";
    return lines;
}

// Every line that readLine delivers for a file holding `bytes`.
std::vector<std::string> linesOf(const std::string& bytes) {
    // The directory is declared before the guard, so the channel is closed before the directory
    // object is destroyed.
    TempDir dir;
    writeFile(dir.file("in.txt"), bytes);
    ChannelGuard in{open(dir.file("in.txt"), ChannelMode::Read)};
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. After a
    // failed open the number is 0, which readLine refuses with -1, so the result is simply an
    // empty list.
    EXPECT_NE(in.number, 0);
    std::vector<std::string> lines = readChannel(in.number);
    // readLine returns -1 both at the end and after a read error; this check makes sure the lines
    // stop because the input does.
    EXPECT_FALSE(channelFailed(in.number));
    return lines;
}

// The input is a std::string so that it can hold NUL bytes; such literals need the s suffix, or
// they would end at the first NUL.
struct ReadCase {
    const char* label;
    std::string input;
    std::vector<std::string> lines;
};

// A line longer than 80 characters comes in pieces of 80. After 80 characters the line end is
// still to come and gives an empty line, while 79 with CR LF give one line. Trailing control
// characters and 127 are stripped from each piece, but a blank stops the stripping: "ab\t \t"
// becomes "ab\t ". Ctrl-Z ends the input, and the text before it counts as a line only if there is
// some.
TEST(ReadLine, DeliversTheLinesOfTheInput) {
    const std::string t100 = text(100);
    const std::string t160 = text(160);
    const std::string t90 = text(90);
    const std::string t30 = text(30);
    // A NUL hides the rest of its own piece only: 70 characters, NUL and 30 more split after 80
    // bytes, so 9 of the 30 are lost and the next piece is t30.substr(9). Literals are split after
    // some hex escapes because \x takes in every hex digit that follows: "\x01b" would be one
    // character.
    const ReadCase cases[] = {
        {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"LF", "ab\ncd\n", {"ab", "cd"}},
        {"mixed line ends", "ab\r\ncd\nef\r\n", {"ab", "cd", "ef"}},
        {"last line without line end", "ab\ncd", {"ab", "cd"}},
        {"empty input", "", {}},
        {"empty lines", "\r\n\n\r\n", {"", "", ""}},
        {"lone CR inside a line", "a\rb\r\n", {"a\rb"}},
        {"lone CR first", "\rab\n", {"\rab"}},
        {"lone CR ending the input", "ab\r", {"ab"}},
        {"CR CR LF", "ab\r\r\n", {"ab"}},
        {"trailing tab blank tab", "ab\t \t\r\n", {"ab\t "}},
        {"trailing blanks kept", "ab  \r\ncd \n", {"ab  ", "cd "}},
        {"only control characters", "\t\x01\x1f\r\n", {""}},
        {"inner control characters kept",
         "\ta\x01"
         "b\n",
         {"\ta\x01"
          "b"}},
        {"trailing 127 stripped", "ab\x7f\n", {"ab"}},
        {"127 first is an ordinary line",
         "\x7f"
         "ab\r\ncd\r\n",
         {"\x7f"
          "ab",
          "cd"}},
        {"bytes 128 to 255 kept", "\x80\xe9\xff \xa0\r\n", {"\x80\xe9\xff \xa0"}},
        {"100 characters", t100 + "\r\n", {t100.substr(0, 80), t100.substr(80)}},
        {"160 characters and LF", t160 + "\n", {t160.substr(0, 80), t160.substr(80), ""}},
        {"80 characters and CR LF", text(80) + "\r\nz\r\n", {text(80), "", "z"}},
        {"80 characters and LF", text(80) + "\n", {text(80), ""}},
        {"80 characters ending the input", text(80), {text(80)}},
        {"79 characters and CR LF", text(79) + "\r\nz\r\n", {text(79), "z"}},
        {"79 characters and LF", text(79) + "\nz\n", {text(79), "z"}},
        {"79 characters and a lone CR", text(79) + "\rz\r\n", {text(79), "z"}},
        {"78 characters, lone CR, CR LF", text(78) + "\r\r\n", {text(78)}},
        {"each piece stripped by itself", text(78) + "\t\tz\n", {text(78), "z"}},
        {"piece ending in a blank", text(79) + " z\n", {text(79) + " ", "z"}},
        {"Ctrl-Z in the middle",
         "ab\r\ncd\x1a"
         "ef\r\ngh\r\n",
         {"ab", "cd"}},
        {"Ctrl-Z first in a line",
         "ab\r\n\x1a"
         "cd\r\n",
         {"ab"}},
        {"Ctrl-Z first",
         "\x1a"
         "ab\r\n",
         {}},
        {"Ctrl-Z after a tab",
         "ab\t\x1a"
         "cd\n",
         {"ab"}},
        {"Ctrl-Z between CR and LF", "ab\r\x1a\ncd\n", {"ab"}},
        {"Ctrl-Z in a second piece",
         t90 + "\x1a"
               "cd\n",
         {t90.substr(0, 80), t90.substr(80)}},
        {"NUL cuts the text", "ab\0cd\r\nef\r\n"s, {"ab", "ef"}},
        {"NUL first", "\0ab\nef\n"s, {"", "ef"}},
        {"NUL after a blank", "ab \0cd\n"s, {"ab "}},
        {"NUL after a tab", "ab\t\0cd\n"s, {"ab"}},
        {"NUL cuts only its own piece", text(70) + "\0"s + t30 + "\n", {text(70), t30.substr(9)}},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(linesOf(c.input), c.lines) << c.label;
}

// Line ends, long lines and lone CRs placed at every offset around the end of the first block.
TEST(ReadLine, LinesAcrossTheBlockBoundary) {
    const std::string t100 = text(100);
    const ReadCase kinds[] = {
        {"60 and CR LF", text(60) + "\r\n", {text(60)}},
        {"79 and CR LF", text(79) + "\r\n", {text(79)}},
        {"80 and CR LF", text(80) + "\r\n", {text(80), ""}},
        {"100 and LF", t100 + "\n", {t100.substr(0, 80), t100.substr(80)}},
        {"79 and lone CR", text(79) + "\rz\r\n", {text(79), "z"}},
    };
    for (const ReadCase& kind : kinds) {
        // Each leading LF is an empty line and moves the repeated records by one byte, so over all
        // shifts every byte of the record once comes first in the second block. For the 62-byte
        // record, shift 5 puts byte (131072 - 5) % 62 = 61 there, the LF, which parts it from its
        // CR.
        for (std::size_t shift = 0; shift < kind.input.size(); ++shift) {
            std::string input(shift, '\n');
            std::vector<std::string> expected(shift, "");
            // Going two records past the block makes sure that whole records follow the boundary.
            while (input.size() < BLOCK + 2 * kind.input.size()) {
                input += kind.input;
                expected.insert(expected.end(), kind.lines.begin(), kind.lines.end());
            }
            // A distinct last line shows that the reader is still in step after the boundary.
            input += "end\r\n";
            expected.push_back("end");
            ASSERT_EQ(linesOf(input), expected) << kind.label << ", shift " << shift;
        }
    }
}

TEST(ReadLine, CtrlZAtTheBlockBoundary) {
    const std::string line = "abcdefghi\r\n";
    // Offsets of the Ctrl-Z: the last byte of the first block, then the first and second bytes of
    // the next one.
    for (std::size_t end : {BLOCK - 1, BLOCK, BLOCK + 1}) {
        for (std::size_t shift = 0; shift < line.size(); ++shift) {
            std::string head(shift, '\n');
            while (head.size() < end)
                head += line;
            // Cuts the last record so that Ctrl-Z lands exactly at `end`. The shifts move the cut
            // through the record: with end = BLOCK - 1, shift 0 leaves "abcdef" before it and
            // shift 7 leaves "abcdefghi\r", whose CR must be stripped without an LF after it.
            head.resize(end);
            // The lines of `head`: split at each LF, with the CR before it, or before the cut
            // end, stripped.
            std::vector<std::string> expected;
            for (std::size_t start = 0; start < head.size();) {
                // find gives npos for the cut last piece; min turns that into the end of `head`,
                // and start then passes the end and stops the loop. If `head` ends in LF, no empty
                // piece is added.
                std::size_t lf = std::min(head.find('\n', start), head.size());
                std::string piece = head.substr(start, lf - start);
                if (!piece.empty() && piece.back() == '\r')
                    piece.pop_back();
                expected.push_back(piece);
                start = lf + 1;
            }
            // The two whole lines after the Ctrl-Z must not be delivered.
            ASSERT_EQ(linesOf(head + "\x1a" + line + line), expected)
                << "Ctrl-Z at " << end << ", shift " << shift;
        }
    }
}

TEST(Channels, FifthOpenFailsAndLeavesTheNameUnchanged) {
    TempDir dir;
    writeFile(dir.file("a.txt"), "a\n");
    writeFile(dir.file("fifth.txt"), "f\n");
    ChannelGuard open4[4];
    for (int i = 0; i < 4; ++i) {
        open4[i].number = open(dir.file("a.txt"), ChannelMode::Read);
        EXPECT_EQ(open4[i].number, i + 1) << "the table is searched from entry 1 upwards";
    }
    // The file exists only in lower case, so an open that changed the name before finding the
    // table full would show here.
    std::string name = dir.file("FIFTH.TXT");
    EXPECT_EQ(openChannel(name.data(), ChannelMode::Read), 0);
    EXPECT_EQ(name, dir.file("FIFTH.TXT"));

    EXPECT_EQ(closeChannel(open4[2].number), 0);
    // The same string is used again: with an entry free, the open now succeeds and rewrites the
    // name.
    open4[2].number = openChannel(name.data(), ChannelMode::Read);
    EXPECT_EQ(open4[2].number, 3) << "a freed entry is used again";
    EXPECT_EQ(name, dir.file("fifth.txt"));
    char buffer[MAX_LINE_CHARS + 1];
    // The entry served a.txt before; getting "f" shows that nothing of that file is left in it.
    EXPECT_EQ(readLine(buffer, open4[2].number), 1);
    EXPECT_STREQ(buffer, "f");
}

TEST(Channels, LowerCasesOnlyTheFileNamePart) {
    // Only A to Z after the last slash change. '@', '[', '`' and '{' are the neighbours of the two
    // letter ranges and catch limits that are off by one; the bytes above 127 must not be treated
    // as letters. "DIR/" has an empty file name part.
    const std::pair<std::string, std::string> cases[] = {
        {"OUT.ASM", "out.asm"},
        {"Sub/OUT.ASM", "Sub/out.asm"},
        {"/A/Bc/D.E", "/A/Bc/d.e"},
        {"DIR/", "DIR/"},
        {"@AZ[`az{", "@az[`az{"},
        {"\xc4\xd6X\xff", "\xc4\xd6x\xff"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string name = input;
        lowerCaseFileName(name.data());
        EXPECT_EQ(name, expected) << input;
    }
}

TEST(Channels, OpensTheFileSpelledInLowerCase) {
    TempDir dir;
    writeFile(dir.file("mixed.asm"), "m\n");
    std::string inName = dir.file("MiXeD.ASM");
    ChannelGuard in{openChannel(inName.data(), ChannelMode::Read)};
    EXPECT_NE(in.number, 0);
    // The caller gets back the spelling that was really opened.
    EXPECT_EQ(inName, dir.file("mixed.asm"));

    std::string outName = dir.file("NEW.ASM");
    ChannelGuard out{openChannel(outName.data(), ChannelMode::Write)};
    EXPECT_NE(out.number, 0);
    EXPECT_TRUE(fs::exists(dir.file("new.asm")));
    // Both existence checks rely on a file system that tells upper from lower case.
    EXPECT_FALSE(fs::exists(dir.file("NEW.ASM")));
}

TEST(Channels, FailedOpensLeaveTheTableEmpty) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    // Linux lets a directory be opened for reading and only the read fails, so refusing "sub" in
    // Read mode takes more than a check that the open worked.
    const std::pair<std::string, ChannelMode> cases[] = {
        {dir.file("missing.txt"), ChannelMode::Read},
        {dir.file("sub"), ChannelMode::Read},
        {"", ChannelMode::Read},
        {dir.file("nodir/out.txt"), ChannelMode::Write},
        {dir.file("sub"), ChannelMode::Write},
        {"", ChannelMode::Write},
    };
    for (const auto& [name, mode] : cases)
        EXPECT_EQ(open(name, mode), 0) << name;
    writeFile(dir.file("a.txt"), "");
    ChannelGuard first{open(dir.file("a.txt"), ChannelMode::Read)};
    // Entries are given out from 1 upwards, so getting 1 shows that none of the failed opens kept
    // an entry.
    EXPECT_EQ(first.number, 1);
}

TEST(Channels, WriteLineStoresTextAndCrLf) {
    // Unlike readLine, writeLine neither strips nor splits: the trailing tab stays, and the 120
    // characters stay one line.
    std::vector<std::string> lines = {"A", "", "x y\t", "\x80\xff", text(120)};
    for (int i = 0; i < 3000; ++i) // more than a block, so the buffer is written out midway
        lines.push_back(text(static_cast<std::size_t>(i % 81)));
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\r\n";

    TempDir dir;
    ChannelGuard out{open(dir.file("out.txt"), ChannelMode::Write)};
    ASSERT_NE(out.number, 0);
    for (const std::string& line : lines)
        writeLine(line, out.number);
    // The number is kept because channelFailed is asked after the close: lines still in the buffer
    // are written only then, so an earlier answer could miss a failure. The file is compared after
    // the close for the same reason.
    int number = out.number;
    closeChannel(out.number);
    out.number = 0;
    EXPECT_FALSE(channelFailed(number));
    EXPECT_EQ(readFile(dir.file("out.txt")), expected);
}

TEST(Channels, OpeningEmptiesAnExistingOutput) {
    TempDir dir;
    // The old content is longer than the new line (13 bytes against 5), so a file that was
    // overwritten but not emptied would keep a visible tail.
    writeFile(dir.file("out.txt"), "old content\r\n");
    ChannelGuard out{open(dir.file("out.txt"), ChannelMode::Write)};
    ASSERT_NE(out.number, 0);
    writeLine("new", out.number);
    closeChannel(out.number);
    out.number = 0;
    EXPECT_EQ(readFile(dir.file("out.txt")), "new\r\n");
}

TEST(Channels, WriteFailureIsRememberedAfterClose) {
    // /dev/full opens normally but fails every write. One line of 62 bytes stays in the buffer, so
    // its failure comes at the close; 4000 lines (248,000 bytes) fill a block, so the failure
    // comes during writeLine and must outlast the close.
    for (std::size_t lineCount : {1, 4000}) {
        ChannelGuard full{open("/dev/full", ChannelMode::Write)};
        ASSERT_NE(full.number, 0);
        for (std::size_t i = 0; i < lineCount; ++i)
            writeLine(text(60), full.number);
        int number = full.number;
        closeChannel(full.number);
        full.number = 0;
        EXPECT_TRUE(channelFailed(number)) << lineCount << " lines";

        // Opening the entry again starts afresh.
        TempDir dir;
        ChannelGuard good{open(dir.file("out.txt"), ChannelMode::Write)};
        // The check below means something only if this is the entry that failed before.
        ASSERT_EQ(good.number, number);
        EXPECT_FALSE(channelFailed(good.number));
    }
}

// Lowers the limit on the size of files this process writes (RLIMIT_FSIZE) while it exists, so
// that writes past `bytes` fail (SIGXFSZ ignored); bytes < 0: no change.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long long bytes) : active_(bytes >= 0) {
        if (!active_)
            return;
        getrlimit(RLIMIT_FSIZE, &earlier_);
        rlimit lowered = earlier_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        lowered.rlim_cur = static_cast<rlim_t>(bytes);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead,
        // so this must come before the limit is lowered.
        earlierHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        if (!active_)
            return;
        // The reverse of the constructor's order: the limit goes up before the signal gets its old
        // handler back, so the low limit is never in force with the default action.
        setrlimit(RLIMIT_FSIZE, &earlier_);
        std::signal(SIGXFSZ, earlierHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the other object
    // still needs them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    // When false, nothing was changed and the two saved values below are not used.
    bool active_;
    rlimit earlier_{};
    void (*earlierHandler_)(int) = nullptr;
};

struct ReplaceCase {
    const char* label;
    bool commit;
    long long fileSizeLimit; // -1: none
    // What channelFailed must say afterwards. It is separate from `replaced`: a channel closed
    // without a commit has not failed, yet leaves the old file.
    bool failed;
    bool replaced;
};

// A replacing channel's file takes the output's name, with the old permission bits, only when
// it is committed with nothing failed, the last write at the close included; otherwise the old
// file stays, and no temporary file is left either way.
TEST(Channels, ReplacingChannelReplacesOnlyOnCommit) {
    constexpr int LINES = 4000; // 248,000 bytes: writes when the block fills, and at the close
    // 247,000 of the 248,000 bytes. The first block of 131,072 fits under this limit, and the
    // 116,928 bytes left for the close go past it, so only the last write fails. The limit of
    // 65536 already stops the first block.
    constexpr long long LAST_WRITE = LINES * 62 - 1000;
    const ReplaceCase cases[] = {
        {"committed", true, -1, false, true},
        {"closed", false, -1, false, false},
        {"write failure, committed", true, 65536, true, false},
        {"failure at the close, committed", true, LAST_WRITE, true, false},
        {"write failure, closed", false, 65536, true, false},
    };
    std::string written;
    for (int i = 0; i < LINES; ++i)
        written += text(60) + "\r\n";
    for (const ReplaceCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("out.txt"), "old\r\n");
        // An unusual mode that a newly created file would hardly get by itself, so finding it
        // later shows that it was carried over.
        fs::permissions(dir.file("out.txt"), static_cast<fs::perms>(0604));
        std::string name = dir.file("OUT.TXT");
        int channel = 0;
        {
            // The inner block keeps the limit in force for the open, the writes and the commit or
            // close, and lifts it before the results are checked.
            FileSizeLimit limit(c.fileSizeLimit);
            channel = openReplacingChannel(name.data());
            ASSERT_NE(channel, 0) << c.label;
            for (int i = 0; i < LINES; ++i)
                writeLine(text(60), channel);
            if (c.commit)
                commitChannel(channel);
            else
                closeChannel(channel);
        }
        EXPECT_EQ(channelFailed(channel), c.failed) << c.label;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of up to 248,000
        // bytes.
        EXPECT_TRUE(readFile(dir.file("out.txt")) == (c.replaced ? written : "old\r\n")) << c.label;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // The full listing also shows that no temporary file remains and that no "OUT.TXT" was
        // made beside the lower-case name.
        EXPECT_EQ(names, std::vector<std::string>{"out.txt"}) << c.label;
        struct stat info {};
        EXPECT_EQ(stat(dir.file("out.txt").c_str(), &info), 0);
        // The mask drops the file type bits of st_mode and keeps the permission bits with set-ID
        // and sticky.
        EXPECT_EQ(info.st_mode & 07777U, 0604U) << c.label;
    }
}

TEST(Channels, ReadErrorEndsTheInputAndIsRemembered) {
    // This file opens but fails its first read.
    ChannelGuard in{open("/proc/self/mem", ChannelMode::Read)};
    ASSERT_NE(in.number, 0);
    char buffer[MAX_LINE_CHARS + 1];
    EXPECT_EQ(readLine(buffer, in.number), -1);
    // The -1 above looks just like an empty file; only this flag tells the caller that the input
    // is incomplete.
    EXPECT_TRUE(channelFailed(in.number));
}

TEST(Channels, ChannelIsFileFollowsLinks) {
    TempDir dir;
    writeFile(dir.file("in.asm"), "x\n");
    // Same content as in.asm but a different file, so a comparison of contents would wrongly
    // accept it.
    writeFile(dir.file("other.asm"), "x\n");
    fs::create_hard_link(dir.file("in.asm"), dir.file("hard.asm"));
    fs::create_symlink(dir.file("in.asm"), dir.file("soft.asm"));
    ChannelGuard in{open(dir.file("in.asm"), ChannelMode::Read)};
    ASSERT_NE(in.number, 0);
    const std::pair<std::string, bool> cases[] = {
        {dir.file("in.asm"), true},       {dir.file("hard.asm"), true},
        {dir.file("soft.asm"), true},     {dir.file("other.asm"), false},
        {dir.file("missing.asm"), false},
    };
    for (const auto& [name, same] : cases)
        EXPECT_EQ(channelIsFile(in.number, name.c_str()), same) << name;
}

} // namespace

namespace {

TEST(Channels, ChannelsThatAreNotOpenForTheCallAreRefused) {
    TempDir dir;
    writeFile(dir.file("in.txt"), "line\n");
    ChannelGuard in{open(dir.file("in.txt"), ChannelMode::Read)};
    ChannelGuard out{open(dir.file("out.txt"), ChannelMode::Write)};
    char buffer[MAX_LINE_CHARS + 1];
    // Numbers outside the entries in use, and a channel open only for writing. The refused read
    // must not mark any of them as failed, the open output included.
    for (int channel : {0, -1, CHANNEL_COUNT, 99, out.number}) {
        EXPECT_EQ(readLine(buffer, channel), -1) << channel;
        EXPECT_FALSE(channelFailed(channel)) << channel;
    }
    // 4 is a proper entry number but not open here, since the two channels took the lowest
    // entries.
    for (int channel : {0, -1, CHANNEL_COUNT, 99, 4}) {
        EXPECT_FALSE(channelIsFile(channel, dir.file("in.txt").c_str())) << channel;
        EXPECT_EQ(closeChannel(channel), 0) << channel;
    }
    writeLine("to the input", in.number); // ignored: a read channel takes no lines
    writeLine("to nowhere", 0);
    // 4 is the length of "line": the refused writeLine has not disturbed the reading.
    EXPECT_EQ(readLine(buffer, in.number), 4);
    closeChannel(out.number);
    EXPECT_EQ(readFile(dir.file("out.txt")), "");
    // The number is deliberately not reset after the first close, so that this call meets an entry
    // that is already free.
    EXPECT_EQ(closeChannel(out.number), 0) << "closing twice does nothing";
    out.number = 0;
}

} // namespace
