// The dispatcher's front-line tests: the scan's quick test must answer as the dispatch table
// does, and the line-2 test must let through line 2 of every rule it stands for.
#include "rules/dispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// startsRule reads nine bytes from the line's start whatever its length: give it room, filled
// with bytes that could complete a pattern, so that reading past the text would show.
bool startsRuleWithRoom(const std::string& line) {
    std::string room = line + "8@,8 MOV 14,8";
    return startsRule(room.data(), line.size());
}

TEST(Dispatch, QuickFrontLineTestAgreesWithTheTable) {
    const std::vector<std::string> lines = {" MOV 14,8", " MOV 14,8 ", " MOV 14,9", " MOV 14,",
                                            " MOV @X,8", " MOV @",     " MOV @X",   " MOV *14+,9",
                                            " INC @N",   " INC @",     " INC *14",  " DEC @N",
                                            " DEC 8",    " S 8,8",     " S 8,8 ",   " S 8,9",
                                            " S 8,",     " LI 8,5",    " LI 8,",    " LI 8,-5",
                                            " LI 8,X",   " LI 8, 5",   " LI 9,5",   "MOV @X,8",
                                            " mov @X,8", "",           " ",         "* MOV @X,8",
                                            "C$1",       " MOVB @X,8", "  MOV @X,8"};
    for (const std::string& line : lines)
        EXPECT_EQ(startsRuleWithRoom(line), selectFamily(line) != Family::NONE)
            << "'" << line << "'";

    // Random lines over the characters of the patterns.
    const std::string alphabet = " MOVINCDESLBT@148,9-5*+";
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        std::string line(random() % 11, ' ');
        for (char& c : line)
            c = alphabet[random() % alphabet.size()];
        if (random() % 2 == 0 && line.size() >= 6)
            line.replace(0, 6,
                         std::vector<std::string>{" MOV @", " INC @", " DEC @", " S 8,8", " LI 8,",
                                                  " MOV 1"}[random() % 6]);
        ASSERT_EQ(startsRuleWithRoom(line), selectFamily(line) != Family::NONE)
            << "'" << line << "'";
    }
}

TEST(Dispatch, LineTwoTestLetsEveryRuleThrough) {
    struct Case {
        const char* line1;
        const char* line2;
        bool fits;
    };
    const Case cases[] = {
        {" MOV 14,8", " BL 15", true},
        {" MOV 14,8", " INCT 8", true},
        {" MOV 14,8", " AI 8,6", true},
        {" MOV 14,8", " AI 8,", true},
        {" MOV 14,8", " AI 8", false},
        {" MOV 14,8", " AI 8+1,4", false},
        {" MOV 14,8", " INC 8", false},
        {" MOV 14,8", " BL 15 ", false},
        {" MOV @P,8", " MOV 8,9", true},
        {" MOV @P,8", " MOV 8,9 ", false},
        {" MOV @P,8", " MOV 8,@Q", false},
        {" INC @N", " MOV @N,8", true},
        {" DEC @N", " MOV @M,8", true},
        {" INC @N", " MOV 8,@N", false},
        {" S 8,8", " MOV 8,@N", true},
        {" S 8,8", " MOV 8,*9", false},
        {" LI 8,5", " NEG 8", true},
        {" LI 8,5", " BL 15", false},
        {" LI 8,5", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line2Fits(selectFamily(c.line1), c.line2), c.fits) << c.line1 << " /" << c.line2;
    EXPECT_FALSE(line2Fits(Family::NONE, " BL 15"));
}

} // namespace
