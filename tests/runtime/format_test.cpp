#include "runtime/format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"

namespace naj {
namespace {

struct FormatCase {
    const char* picture;
    double x;
    std::string expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << '"' << c.picture << "\" with " << c.x;
}

class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, WritesThePicture) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatNumber(c.picture, c.x), c.expected);
}

// The results the game relies on for its clocks and the best-time panel.
INSTANTIATE_TEST_SUITE_P(
    GamePictures, FormatNumberTest,
    ::testing::Values(FormatCase{"##:", 0, " 0:"}, FormatCase{"##:", 7, " 7:"},
                      FormatCase{"##:", 12, "12:"}, FormatCase{"##:", 100, "%100:"},
                      FormatCase{"##.#", 0, " 0.0"}, FormatCase{"##.#", 5.3, " 5.3"},
                      FormatCase{"##.#", 41, "41.0"}, FormatCase{"##.#", 59.94, "59.9"},
                      FormatCase{"##.#", 59.96, "60.0"}, FormatCase{"0#.#", 0, "00.0"},
                      FormatCase{"0#.#", 5.3, "05.3"}, FormatCase{"0#.#", 100, "%0100.0"},
                      FormatCase{"##:", -1, "-1:"}, FormatCase{"##:", -10, "%-10:"},
                      // The clocks hold single-precision seconds.
                      FormatCase{"0#.#", double{5.3f}, "05.3"},
                      FormatCase{"0#.#", double{9.9f}, "09.9"},
                      FormatCase{"##.#", double{59.9f}, "59.9"}));

// Rounding is half away from zero on the exact decimal value of the double, not on the value
// after a multiplication by ten.
INSTANTIATE_TEST_SUITE_P(
    ExactRounding, FormatNumberTest,
    ::testing::Values(FormatCase{"#.#", double{7.45f}, "7.4"},  // stored as 7.44999980926513671875
                      FormatCase{"##.#", 0.25, " 0.3"},         // a true tie goes away from zero
                      FormatCase{"##.#", -0.25, "-0.3"},
                      FormatCase{"##.#", 0.35, " 0.3"},  // 0.349999..., though 0.35 x 10 gives 3.5
                      FormatCase{"#.##", 2.675, "2.67"}, FormatCase{"#.##", 1.005, "1.00"},
                      FormatCase{"#.##", 0.125, "0.13"}, FormatCase{"##.##", -0.125, "-0.13"},
                      FormatCase{"#.##", -0.125, "%-0.13"}, FormatCase{"##", 2.5, " 3"},
                      FormatCase{"##", 3.5, " 4"}, FormatCase{"##", -2.5, "-3"},
                      FormatCase{"##", 0.4999999999999999, " 0"}, FormatCase{"##.#", 9.96, "10.0"},
                      FormatCase{"##.#", 1e-300, " 0.0"}, FormatCase{"##.#", 12345.25, "%12345.3"},
                      // Beyond what a 64-bit product holds: 21 decimals and numbers past 2^63.
                      FormatCase{"#.#####################", 0.1, "0.100000000000000005551"},
                      FormatCase{"#.#####################", 0x1p-22, "0.000000238418579101563"},
                      FormatCase{"##", 0x1p70, "%1180591620717411303424"},
                      FormatCase{"##.#", -0x1p70, "%-1180591620717411303424.0"}));

// The sign takes a place; a value that rounds to zero keeps the sign of x.
INSTANTIATE_TEST_SUITE_P(Signs, FormatNumberTest,
                         ::testing::Values(FormatCase{"###", -12, "-12"},
                                           FormatCase{"##", -12, "%-12"},
                                           FormatCase{"##.#", -0.04, "-0.0"},
                                           FormatCase{"##.#", -0.0, " 0.0"},
                                           FormatCase{"####.##", -3.14159, "  -3.14"}));

// Literals around the field stay in place and the field sits where the picture has it.
INSTANTIATE_TEST_SUITE_P(Literals, FormatNumberTest,
                         ::testing::Values(FormatCase{"Time ##.# s", 5.3, "Time  5.3 s"},
                                           FormatCase{"#", 9, "9"},
                                           FormatCase{"##.#.", 1.25, " 1.3."}));

void ExpectIllegal(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "the call was not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kIllegalCall) << e.what();
    }
}

TEST(FormatNumber, PictureWithoutFieldIsRefused) {
    ExpectIllegal([] { FormatNumber("Time:", 1); });
}

TEST(ReplaceAny, ReplacesEachByteByItsFirstMatch) {
    EXPECT_EQ(ReplaceAny(" 5.3", " ", "0"), "05.3");
    EXPECT_EQ(ReplaceAny("12.5", " ", "0"), "12.5");
    // The first position of a byte in fromChars decides.
    EXPECT_EQ(ReplaceAny("aab", "aa", "xy"), "xxb");
    // No chain of replacements: a byte turned into another is not replaced again.
    EXPECT_EQ(ReplaceAny("ab", "ab", "bc"), "bc");
    // Code-page-852 letters to the 7-bit characters of the game's fonts; other bytes stay.
    EXPECT_EQ(ReplaceAny("\xAC"
                         "AS",
                         "\xAC\x9F", "^~"),
              "^AS");
    EXPECT_EQ(ReplaceAny("", "a", "b"), "");
    EXPECT_EQ(ReplaceAny(std::string("a\0b", 3), std::string("\0", 1), "-"), "a-b");
}

TEST(ReplaceAny, UnequalLengthsAreRefused) {
    ExpectIllegal([] { ReplaceAny("abc", "ab", "x"); });
    ExpectIllegal([] { ReplaceAny("abc", "", "x"); });
}

TEST(Mid, TakesBytesFromAOneBasedStart) {
    EXPECT_EQ(Mid("ABC", 2, 1), "B");
    EXPECT_EQ(Mid("ABC", 4, 1), "");
    EXPECT_EQ(Mid("ABC", 100, 1), "");
    EXPECT_EQ(Mid("ABC", 2, 10), "BC");
    EXPECT_EQ(Mid("ABC", 1, 0), "");
    EXPECT_EQ(Mid("ABC", 1, 3), "ABC");
    EXPECT_EQ(Mid("", 1, 1), "");
}

TEST(Mid, StartBelowOneOrNegativeLengthIsRefused) {
    ExpectIllegal([] { Mid("ABC", 0, 1); });
    ExpectIllegal([] { Mid("ABC", -1, 1); });
    ExpectIllegal([] { Mid("ABC", 1, -1); });
}

TEST(Find, GivesTheFirstPositionAtOrAfterStart) {
    EXPECT_EQ(Find(1, "ABCB", "B"), 2);
    EXPECT_EQ(Find(3, "ABCB", "B"), 4);
    EXPECT_EQ(Find(5, "ABCB", "B"), 0);
    EXPECT_EQ(Find(1, "ABCB", "X"), 0);
    EXPECT_EQ(Find(1, "ABCB", "CB"), 3);
    EXPECT_EQ(Find(1, "AB", "ABC"), 0);
    EXPECT_EQ(Find(3, "ABC", ""), 3);
    EXPECT_EQ(Find(1, "", ""), 1);
}

TEST(Find, StartBelowOneIsRefused) {
    ExpectIllegal([] { Find(0, "ABC", "B"); });
}

TEST(TextOperations, LengthAndCharacter) {
    EXPECT_EQ(Length(""), 0);
    EXPECT_EQ(Length(std::string("\0\0M", 3)), 3);
    EXPECT_EQ(Character(0), std::string(1, '\0'));
    EXPECT_EQ(Character(65), "A");
    EXPECT_EQ(Character(255), "\xFF");
    ExpectIllegal([] { Character(256); });
    ExpectIllegal([] { Character(-1); });
}

}  // namespace
}  // namespace naj
