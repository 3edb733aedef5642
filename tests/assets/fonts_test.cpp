// The font data text, the way its items are read, and the tables the loader builds from it.
#include "assets/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "runtime/platform.h"

namespace naj {
namespace {

// Reads items until the reader says it is at its end, so the number of items checks atEnd as well
// as ReadItem.
std::vector<std::string> AllItems(std::string_view text) {
    FontDataReader reader(text);
    std::vector<std::string> items;
    while (!reader.atEnd()) items.push_back(reader.ReadItem());
    return items;
}

TEST(FontDataTextTest, HoldsTheLinesAndItemsTheLoaderReads) {
    const std::string_view text = FontDataText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\x1a');
    EXPECT_EQ(text[text.size() - 2], '\r');
    // One line of characters and a line for each glyph of the two fonts, 96 in each.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 1 + 96 + 96);
    EXPECT_EQ(text.find('\n'), std::string_view::npos);
    EXPECT_EQ(AllItems(text).size(), 2306u);
    // Line 1 is the characters of the fonts, written as they are, without the two arrows.
    const auto line1 = text.substr(0, text.find('\r'));
    EXPECT_EQ(line1.size(), 94u);
    EXPECT_EQ(std::count(line1.begin(), line1.end(), ','), 1);
    EXPECT_EQ(std::count(line1.begin(), line1.end(), '"'), 1);
}

struct ReadCase {
    const char* name;
    std::string_view text;
    std::vector<std::string> items;
};

TEST(FontDataReaderTest, ItemRules) {
    // Blanks inside an item stay, as in 'a b'. Two commas make three empty items, the last ended
    // by the carriage return. In the last case the literal is split after \x1a, because 6 is a hex
    // digit and would be read into the escape.
    const ReadCase cases[] = {
        {"leading blanks skipped", " \t 12,\t7", {"12", "7"}},
        {"trailing spaces dropped", "12  ,a b  \r", {"12", "a b"}},
        {"quote is ordinary", "a\"b,\"\r", {"a\"b", "\""}},
        {"line ends end items", "1\r2\n3,4\r", {"1", "2", "3", "4"}},
        {"empty items", ",,\r", {"", "", ""}},
        {"the end byte stops the text",
         "5\r\x1a"
         "6",
         {"5"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllItems(c.text), c.items) << c.name;
    }
}

TEST(FontDataReaderTest, ReadingPastTheEndGivesEmptyItemsAndZero) {
    FontDataReader reader("9\r\x1a");
    EXPECT_EQ(reader.ReadNumber(), 9);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.ReadItem(), "");
    EXPECT_EQ(reader.ReadNumber(), 0);
    FontDataReader bare("7");
    EXPECT_EQ(bare.ReadItem(), "7");
    EXPECT_TRUE(bare.atEnd());
    EXPECT_EQ(bare.ReadItem(), "");
}

TEST(FontDataReaderTest, NumbersAreDecimal) {
    FontDataReader reader("  255, 0,  ,12.5,  7  \r");
    EXPECT_EQ(reader.ReadNumber(), 255);
    EXPECT_EQ(reader.ReadNumber(), 0);
    // This item is nothing but blanks, and it reads as zero like an empty one.
    EXPECT_EQ(reader.ReadNumber(), 0);
    EXPECT_EQ(reader.ReadNumber(), 12.5);
    EXPECT_EQ(reader.ReadNumber(), 7);
}

class LoadFontsTest : public ::testing::Test {
  protected:
    LoadFontsTest() : platform_(backend_, ::testing::TempDir() + "najcas-fonts-NAJ.CAS") {}

    // Declared before platform_, which takes it in its constructor: members are built in this
    // order and destroyed in the reverse.
    HeadlessBackend backend_;
    Platform platform_;
    Fonts fonts_;
};

TEST_F(LoadFontsTest, CharacterOrder) {
    LoadFonts(platform_, fonts_);
    // The ten Slovenian letters at their 7-bit places, 33..63, A..Z, the underscore, a..z and
    // the two arrows.
    std::string expected = "^~]}[{@`\\|";
    // The count comes to 96: 10 letters, 31 characters from 33 to 63, 26 capitals, the underscore,
    // 26 small letters and 2 arrows.
    for (int c = 33; c <= 63; ++c) expected += static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) expected += static_cast<char>(c);
    expected += '_';
    for (int c = 'a'; c <= 'z'; ++c) expected += static_cast<char>(c);
    expected += "\x18\x19";
    EXPECT_EQ(fonts_.characterOrder, expected);

    const std::string& order = fonts_.characterOrder;
    ASSERT_EQ(order.size(), 96u);
    EXPECT_EQ(order[0], '\x5e');
    EXPECT_EQ(order[21], ',');
    EXPECT_EQ(order[95], '\x19');
    // A glyph's number is its place counted from 1: A is at index 10 + 31 = 41, so it is glyph 42.
    // For the space, which is not in the string, npos + 1 wraps to 0, the number of a blank glyph.
    EXPECT_EQ(order.find('A') + 1, 42u);
    EXPECT_EQ(order.find('a') + 1, 69u);
    EXPECT_EQ(order.find('0') + 1, 26u);
    EXPECT_EQ(order.find('"') + 1, 12u);
    EXPECT_EQ(order.find(' '), std::string::npos);
}

// Rows run from top to bottom, one byte each, with bit 0 at the right. The large A starts with
// 0x10, 0x38, 0x6C, a single pixel that widens into two legs, and 0xFE is its crossbar.
struct GlyphCase {
    const char* name;
    int glyph;
    bool large;
    std::vector<int> rows;
};

TEST_F(LoadFontsTest, GlyphRowsAsListed) {
    LoadFonts(platform_, fonts_);
    const GlyphCase cases[] = {
        {"large C with caron",
         1,
         true,
         {0x36, 0x18, 0x00, 0x3C, 0x66, 0xC2, 0xC0, 0xC0, 0xC0, 0xC2, 0x66, 0x3C, 0, 0, 0, 0}},
        {"large A",
         42,
         true,
         {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {"large down arrow",
         96,
         true,
         {0, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x7E, 0x3C, 0x18, 0, 0}},
        {"small C with caron", 1, false, {0x36, 0x3C, 0x66, 0xC0, 0xC0, 0x66, 0x3C, 0x00}},
        {"small quote", 12, false, {0x6C, 0x6C, 0x6C, 0, 0, 0, 0, 0}},
        {"small 0", 26, false, {0x7C, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0x7C, 0x00}},
        {"small underscore", 68, false, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
        {"small up arrow", 95, false, {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x3C}},
        {"small down arrow", 96, false, {0x3C, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18}},
    };
    for (const auto& c : cases) {
        std::vector<int> rows;
        if (c.large) {
            for (int16_t v : fonts_.largeFont[static_cast<size_t>(c.glyph)]) rows.push_back(v);
        } else {
            for (int16_t v : fonts_.smallFont[static_cast<size_t>(c.glyph)]) rows.push_back(v);
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST_F(LoadFontsTest, BlankGlyphsAndTheRightmostColumn) {
    // Whatever the tables held before is discarded.
    for (auto& g : fonts_.largeFont) g.fill(0x7F);
    // 0x7F has bit 0 set, so a row left over from before would fail both the blank check and the
    // rightmost column check below.
    for (auto& g : fonts_.smallFont) g.fill(0x7F);
    fonts_.characterOrder = "stale";
    LoadFonts(platform_, fonts_);
    ASSERT_EQ(fonts_.characterOrder.size(), 96u);
    for (int g = 0; g < kGlyphCount; ++g) {
        const auto& large = fonts_.largeFont[static_cast<size_t>(g)];
        const auto& small = fonts_.smallFont[static_cast<size_t>(g)];
        // Glyph 0 and those after 96 have no character, and the loader must clear them too.
        const bool blank = g == 0 || g > 96;
        bool anyLarge = false, anySmall = false, rightLarge = false, rightSmall = false;
        for (int16_t v : large) {
            anyLarge |= v != 0;
            rightLarge |= (v & 1) != 0;
            EXPECT_TRUE(v >= 0 && v <= 255) << "glyph " << g;
        }
        for (int16_t v : small) {
            anySmall |= v != 0;
            rightSmall |= (v & 1) != 0;
            EXPECT_TRUE(v >= 0 && v <= 255) << "glyph " << g;
        }
        EXPECT_EQ(anyLarge, !blank) << "large glyph " << g;
        EXPECT_EQ(anySmall, !blank) << "small glyph " << g;
        // Only the asterisk and the underscore reach the rightmost column.
        const bool reachesRight = g == 20 || g == 68;
        EXPECT_EQ(rightLarge, reachesRight) << "large glyph " << g;
        EXPECT_EQ(rightSmall, reachesRight) << "small glyph " << g;
    }
}

TEST_F(LoadFontsTest, EndsWithTheClick) {
    LoadFonts(platform_, fonts_);
    // "O5C64": C in octave 5 (divisor 564), a sixty-fourth at tempo 120: 16 ticks sounding and
    // 2 silent. The call returns while it sounds, so the speaker has taken it.
    ASSERT_EQ(backend_.playedTones().size(), 1u);
    EXPECT_EQ(backend_.playedTones()[0].tone, (Tone{564, 16, 2}));
    // The octave set by the tune stays in the platform's sound state after the call.
    EXPECT_EQ(platform_.soundState().octave, 5);
}

}  // namespace
}  // namespace naj
