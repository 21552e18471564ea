// The number field of the report: right-aligned, at least `width` characters, never cut.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Runs formatNumberField over a table of values and widths, and checks both the pointer it returns
// and the text it leaves in the buffer.
struct FieldCase {
    int64_t value;
    int width;
    const char* expected;
};

// At width 5, 42 gets three spaces in front, while 100000 keeps its six digits and overruns the
// width. A minus sign counts as a character.
const FieldCase FIELD_CASES[] = {
    {0, 5, "    0"},
    {7, 5, "    7"},
    {42, 5, "   42"},
    {9999, 5, " 9999"},
    {99999, 5, "99999"},
    {100000, 5, "100000"},
    {123456, 5, "123456"},
    {2147483648, 5, "2147483648"},
    {-5, 5, "   -5"},
    {-1234, 5, "-1234"},
    {-12345, 5, "-12345"},
    {std::numeric_limits<int64_t>::max(), 5, "9223372036854775807"},
    {std::numeric_limits<int64_t>::min(), 5, "-9223372036854775808"},
    {0, 0, "0"},
    {0, 1, "0"},
    {-1, 1, "-1"},
    {42, 8, "      42"},
    {-42, 8, "     -42"},
};

TEST(NumberField, FormatsEveryRowOfTheTable) {
    for (const FieldCase& c : FIELD_CASES) {
        char buffer[NUMBER_FIELD_SIZE];
        std::memset(buffer, 'X', sizeof buffer); // a missing terminator shows as trailing X
        char* result = formatNumberField(c.value, buffer, c.width);
        EXPECT_EQ(result, buffer) << c.value;
        // The search stops at the buffer's end, so an unterminated result fails the comparison
        // instead of being read past it.
        EXPECT_EQ(std::string(buffer, std::find(buffer, buffer + sizeof buffer, '\0')), c.expected)
            << "value " << c.value << ", width " << c.width;
    }
}

} // namespace
