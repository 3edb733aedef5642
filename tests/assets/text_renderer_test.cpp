// DrawText with the loaded fonts: which pixels each size sets, the Slovenian letters in both
// encodings, the background boxes, the advance of x and the remembered size settings.
#include "assets/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "assets/fonts.h"
#include "assets/sprites.h"
#include "backends/headless/headless_backend.h"
#include "backends/picture/png_writer.h"
#include "runtime/platform.h"

namespace naj {
namespace {

using Pixels = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// Glyph rows as the glyph table lists them.
const std::vector<int> kLargeZero = {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xCE, 0xD6, 0xD6,
                                     0xE6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};
// Rows 12 to 14 hold the descender. Size 12 draws only rows 0 to 11, so its glyph ends with the
// 0x7C row.
const std::vector<int> kLargeG = {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC,
                                  0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00};
// At size 4 only the first four rows are drawn, so just 0x76 and 0xCC leave pixels.
const std::vector<int> kSmallG = {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8};
const std::vector<int> kLargeA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                  0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
const std::vector<int> kLargeUpArrow = {0x00, 0x18, 0x3C, 0x7E, 0x7E, 0x18, 0x18, 0x18,
                                        0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x00};
const std::vector<int> kLargeDownArrow = {0x00, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                                          0x18, 0x18, 0x7E, 0x7E, 0x3C, 0x18, 0x00, 0x00};

// Sets in `out` the pixels of the first `rows` rows of a glyph, each glyph pixel a block of
// `wide` x `high` pixels.
void PaintGlyph(Pixels& out, int x, int y, const std::vector<int>& glyph, int rows, int wide,
                int high, uint8_t colour) {
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < 8; ++j) {
            // Bit 7 is the leftmost column: 0x76 sets columns 1, 2, 3, 5 and 6. Clear bits leave
            // `out` as it was, which is how a glyph lies over a box painted earlier.
            if (!((glyph[static_cast<size_t>(r)] >> (7 - j)) & 1)) continue;
            for (int a = 0; a < wide; ++a) {
                for (int b = 0; b < high; ++b) {
                    // Nothing clips here, so the whole enlarged glyph must lie on the screen. With
                    // blocks of 2 x 3, row 15 and column 7 reach x + 15 and y + 47.
                    out[static_cast<size_t>((y + r * high + b) * kScreenWidth + x + j * wide + a)] =
                        colour;
                }
            }
        }
    }
}

// Both corners belong to the box: 100 to 107 is eight pixels wide.
void PaintBox(Pixels& out, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out[static_cast<size_t>(y * kScreenWidth + x)] = colour;
    }
}

// Compares the whole screen, naming the first pixel that differs.
::testing::AssertionResult ScreenIs(const ScreenSurface& s, const Pixels& expected) {
    int differ = 0;
    int first = -1;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (s.pixels[i] != expected[i]) {
            if (first < 0) first = static_cast<int>(i);
            ++differ;
        }
    }
    // Returning here keeps `first` from being used as -1 below; from then on it is the index of a
    // real pixel.
    if (differ == 0) return ::testing::AssertionSuccess();
    const int fx = first % kScreenWidth;
    const int fy = first / kScreenWidth;
    return ::testing::AssertionFailure() << differ << " pixels differ, first at (" << fx << ","
                                         << fy << "): " << int{s.at(fx, fy)} << " instead of "
                                         << int{expected[static_cast<size_t>(first)]};
}

// Holds the screen and the text state that the tests of this fixture draw with. backend_ is
// declared before platform_ because members are built in that order and platform_ is constructed
// from it. GoogleTest builds a new fixture for each test, so settings_ carries over between draws
// within one test but not into the next.
class TextRendererTest : public ::testing::Test {
  protected:
    TextRendererTest() : platform_(backend_, ::testing::TempDir() + "najcas-text-NAJ.CAS") {
        LoadFonts(platform_, fonts_);
        platform_.SetGraphicsMode();
    }

    // Draws on a cleared screen and returns x after the text.
    int Draw(std::string_view text, int x, int y, int colourCode, int sizeCode) {
        // DrawText advances x through a reference to int16_t, so the int argument needs a local of
        // that type, which then holds the position after the text.
        int16_t at = static_cast<int16_t>(x);
        DrawText(platform_, fonts_, settings_, text, at, y, colourCode, sizeCode);
        return at;
    }
    // Blanks the screen and returns an equally blank expected picture, so both sides start alike.
    // Call it before drawing: Draw does not clear, and pixels of an earlier call would otherwise
    // count as differences.
    Pixels Clean() {
        platform_.ClearScreen();
        return Pixels{};
    }
    const ScreenSurface& screen() const { return platform_.surface(); }

    HeadlessBackend backend_;
    Platform platform_;
    Fonts fonts_;
    TextSettings settings_;
};

// The settings expected after a draw. glyphRows counts rows of the font table, not screen rows,
// and rowRepeat is 0 at the sizes that are not enlarged.
struct SizeCase {
    int sizeCode;
    int charAdvance, boxRows, glyphRows, rowRepeat;
};

TEST_F(TextRendererTest, SizeSettingsAndAdvance) {
    const SizeCase cases[] = {
        {4, 8, 4, 4, 0},     {8, 8, 8, 8, 0},     {12, 8, 12, 12, 0},
        {16, 8, 16, 16, 0},  {17, 24, 24, 16, 4}, {20, 24, 24, 16, 4},
        {32, 16, 16, 16, 3}, {64, 16, 24, 16, 3}, {100, 24, 24, 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sizeCode " + std::to_string(c.sizeCode));
        // Draw comes first because it fills the settings checked below. Three characters at size
        // 17 move x by 3 * 24, from 100 to 172.
        EXPECT_EQ(Draw("AbC", 100, 100, 14, c.sizeCode), 100 + 3 * c.charAdvance);
        EXPECT_EQ(settings_.sizeCode, c.sizeCode);
        EXPECT_EQ(settings_.charAdvance, c.charAdvance);
        EXPECT_EQ(settings_.boxRows, c.boxRows);
        EXPECT_EQ(settings_.glyphRows, c.glyphRows);
        EXPECT_EQ(settings_.rowRepeat, c.rowRepeat);
    }
    // The small clock's seconds: four characters from 341.
    EXPECT_EQ(Draw("05.3", 341, 448, 14, 16), 373);
}

TEST_F(TextRendererTest, SettingsChangeOnlyWithANewSizeCode) {
    Draw("1", 32, 207, 12, 32);
    // Settings the renderer computed itself would not be 5: a repeated sizeCode keeps them.
    settings_.charAdvance = 5;
    // Two characters at the planted advance of 5 give 32 + 10 = 42; an advance computed anew for
    // size 32 would give 32 + 2 * 16 = 64.
    EXPECT_EQ(Draw("12", 32, 207, 12, 32), 42);
    EXPECT_EQ(settings_.charAdvance, 5);
    // The new size code replaces the planted value: 32 + 2 * 8 = 48.
    EXPECT_EQ(Draw("12", 32, 207, 12, 16), 48);
    EXPECT_EQ(settings_.charAdvance, 8);
}

TEST_F(TextRendererTest, EmptyTextLeavesXSettingsAndScreenAlone) {
    // Gives the settings the values of size 16, so that a change to size 32 by the empty text
    // would show.
    Draw("7", 10, 10, 14, 16);
    const TextSettings before = settings_;
    Pixels expected = Clean();
    int16_t x = 77;
    // The 4 in the high digit of 0x4E asks for a background, so even a stray box without a glyph
    // would be caught by the screen comparison.
    DrawText(platform_, fonts_, settings_, "", x, 100, 0x4E, 32);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(settings_.sizeCode, before.sizeCode);
    EXPECT_EQ(settings_.charAdvance, before.charAdvance);
    EXPECT_EQ(settings_.boxRows, before.boxRows);
    EXPECT_EQ(settings_.glyphRows, before.glyphRows);
    EXPECT_EQ(settings_.rowRepeat, before.rowRepeat);
    EXPECT_TRUE(ScreenIs(screen(), expected));
}

// One glyph at one size: `rows` points at a table above, and each set bit becomes a block of
// `wide` x `high` pixels. rowsDrawn must not exceed the table's length, since PaintGlyph indexes
// it unchecked.
struct GlyphCase {
    const char* name;
    std::string_view text;
    int sizeCode;
    const std::vector<int>* rows;
    int rowsDrawn, wide, high;
};

TEST_F(TextRendererTest, EachSizeDrawsItsRowsAndBlocks) {
    const GlyphCase cases[] = {
        {"small clock digit", "0", 16, &kLargeZero, 16, 1, 1},
        {"big clock digit", "0", 32, &kLargeZero, 16, 2, 3},
        {"size 64 as 32", "0", 64, &kLargeZero, 16, 2, 3},
        {"other large size", "0", 20, &kLargeZero, 16, 2, 4},
        {"size 12 cuts the descender", "g", 12, &kLargeG, 12, 1, 1},
        {"size 8 is the small font", "g", 8, &kSmallG, 8, 1, 1},
        {"size 4 draws four small rows", "g", 4, &kSmallG, 4, 1, 1},
        {"up arrow", "\x18", 16, &kLargeUpArrow, 16, 1, 1},
        {"down arrow", "\x19", 16, &kLargeDownArrow, 16, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels expected = Clean();
        Draw(c.text, 32, 207, 14, c.sizeCode);
        // The big clock digit, for example, is 8 * 2 = 16 pixels wide and 16 * 3 = 48 high, so it
        // covers 32 to 47 across and 207 to 254 down.
        PaintGlyph(expected, 32, 207, *c.rows, c.rowsDrawn, c.wide, c.high, 14);
        EXPECT_TRUE(ScreenIs(screen(), expected));
    }
}

TEST_F(TextRendererTest, BigClockDigitStaysInItsCell) {
    for (char digit = '0'; digit <= '9'; ++digit) {
        Clean();
        EXPECT_EQ(Draw(std::string(1, digit), 32, 207, 12, 32), 48);
        int set = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (screen().at(x, y) == 0) continue;
                ++set;
                EXPECT_TRUE(x >= 32 && x <= 47 && y >= 207 && y <= 254)
                    << "digit " << digit << " at " << x << "," << y;
                EXPECT_EQ(screen().at(x, y), 12);
            }
        }
        // Without this count a digit that draws nothing would pass, because the checks in the loop
        // run only for pixels that are set.
        EXPECT_GT(set, 0) << "digit " << digit;
    }
}

TEST_F(TextRendererTest, GlyphsAreTransparent) {
    // Colour 0 must be drawn like any other: its strokes cut black pixels into the box of colour
    // 5, while the clear bits of the glyph leave the 5 in place.
    for (int colourCode : {14, 0}) {
        SCOPED_TRACE("colour " + std::to_string(colourCode));
        Pixels expected = Clean();
        platform_.DrawLine(Point{100, 100}, Point{107, 115}, 5, LineForm::FilledBox);
        PaintBox(expected, 100, 100, 107, 115, 5);
        Draw("A", 100, 100, colourCode, 16);
        PaintGlyph(expected, 100, 100, kLargeA, 16, 1, 1, static_cast<uint8_t>(colourCode));
        EXPECT_TRUE(ScreenIs(screen(), expected));
    }
}

TEST_F(TextRendererTest, Cp852LettersDrawTheirYusciiGlyphs) {
    const std::string_view cp852 = "\xAC\x8F\xE6\xD1\xA6\x9F\x86\xE7\xD0\xA7";
    const std::string_view yuscii = "^][\\@~}{|`";
    // The strings pair up by index, one byte per letter: 0xAC at index 0 must look like '^'.
    for (size_t i = 0; i < cp852.size(); ++i) {
        SCOPED_TRACE("letter " + std::to_string(i));
        Clean();
        Draw(cp852.substr(i, 1), 40, 40, 15, 32);
        // This has to be a copy, because screen() refers to the live surface, which the next Clean
        // wipes.
        Pixels drawn = screen().pixels;
        // Guards against two blank screens passing as equal glyphs.
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 15), 0);
        Clean();
        Draw(yuscii.substr(i, 1), 40, 40, 15, 32);
        EXPECT_TRUE(ScreenIs(screen(), drawn));
    }
    // The best-time panel's label reads NAJ ČAS.
    Clean();
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // the A of "AS" would become part of \xAC.
    Draw(
        "NAJ \xAC"
        "AS",
        38, 109, 4, 32);
    const Pixels label = screen().pixels;
    Clean();
    Draw("NAJ ^AS", 38, 109, 4, 32);
    EXPECT_TRUE(ScreenIs(screen(), label));
}

TEST_F(TextRendererTest, CharactersOutsideTheFontsDrawNothingButAdvance) {
    for (int sizeCode : {8, 16, 32}) {
        SCOPED_TRACE("sizeCode " + std::to_string(sizeCode));
        const Pixels expected = Clean();
        const int x = Draw(" \x1a\x1b\x7f", 100, 100, 14, sizeCode);
        // charAdvance is read after the draw, when it belongs to this size: x ends at 132 for
        // sizes 8 and 16 and at 164 for 32.
        EXPECT_EQ(x, 100 + 4 * settings_.charAdvance);
        EXPECT_TRUE(ScreenIs(screen(), expected));
    }
}

const std::vector<int> kSmallA = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};

// x2 is 100 + charAdvance - 1. At sizes 8 and 16 y2 is 100 + boxRows - 1; at the enlarged sizes it
// is 98 + 2 * boxRows, so 130 for 16 rows and 146 for 24.
struct BoxCase {
    int sizeCode;
    int x2, y2;  // the box's far corner for a character at (100, 100)
    const std::vector<int>* rows;
    int rowsDrawn, wide, high;
};

TEST_F(TextRendererTest, BackgroundBoxes) {
    const BoxCase cases[] = {
        {8, 107, 107, &kSmallA, 8, 1, 1},   {16, 107, 115, &kLargeA, 16, 1, 1},
        {32, 115, 130, &kLargeA, 16, 2, 3}, {64, 115, 146, &kLargeA, 16, 2, 3},
        {20, 123, 146, &kLargeA, 16, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sizeCode " + std::to_string(c.sizeCode));
        // Colour code 0x3E: yellow glyphs on cyan boxes.
        Pixels expected = Clean();
        Draw(" ", 100, 100, 0x3E, c.sizeCode);
        // The box starts two rows above the text's y, at 98 for text at 100. A space sets no glyph
        // pixels, so it shows the box alone.
        PaintBox(expected, 100, 98, c.x2, c.y2, 3);
        EXPECT_TRUE(ScreenIs(screen(), expected)) << "space";

        expected = Clean();
        Draw("A", 100, 100, 0x3E, c.sizeCode);
        // The box goes first, or it would cover the letter. At size 32 the letter's last set row
        // fills y 133 to 135, below the box's end at 130, so the strokes run on over the blank
        // screen.
        PaintBox(expected, 100, 98, c.x2, c.y2, 3);
        PaintGlyph(expected, 100, 100, *c.rows, c.rowsDrawn, c.wide, c.high, 14);
        EXPECT_TRUE(ScreenIs(screen(), expected)) << "letter";
    }
}

// A sheet of every glyph at the game's three sizes, the Slovenian letters in code page 852, and
// the start-up sprites, written as a PNG to look at.
TEST_F(TextRendererTest, AssetSheet) {
    Sprites sprites;
    BuildSprites(platform_, sprites);
    // Clears after BuildSprites, so that nothing it may have drawn gets onto the sheet.
    platform_.ClearScreen();
    const std::string& order = fonts_.characterOrder;
    // The smaller sizes take two lines of 48 glyphs, size 32 three lines of 32. The last large
    // line starts at 68 + 2 * 52 = 172 and ends at 219, above the text at 230.
    for (int k = 0; k < 96; ++k) {
        const std::string glyph(1, order[static_cast<size_t>(k)]);
        Draw(glyph, 4 + (k % 48) * 8, 4 + (k / 48) * 10, 15, 8);
        Draw(glyph, 4 + (k % 48) * 8, 28 + (k / 48) * 18, 14, 16);
        Draw(glyph, 4 + (k % 32) * 18, 68 + (k / 32) * 52, 11, 32);
    }
    Draw("\xAC\x8F\xE6\xD1\xA6 \x9F\x86\xE7\xD0\xA7 NAJ ^AS", 4, 230, 12, 32);
    Draw("Narejeno po igri <TROMBOLINO> na ORB.7", 4, 290, 7, 8);
    Draw("12:34.5", 4, 304, 14, 16);

    int x = 4;
    for (const BallBuffer* ball :
         {&sprites.BallRed, &sprites.FallingBall, &sprites.BallMagenta, &sprites.BallGreen,
          &sprites.BallLightBlue, &sprites.BallBrown, &sprites.BallYellow, &sprites.BallLightRed}) {
        platform_.PutSprite(x, 330, *ball, PutAction::Copy);
        x += 50;
    }
    // x runs on from the eight balls, 4 + 8 * 50 = 404, so the faces stand at 404, 458 and 512.
    for (const FaceBuffer* face :
         {&sprites.FaceLookRight, &sprites.FaceLookLeft, &sprites.FaceLookUp}) {
        platform_.PutSprite(x, 328, *face, PutAction::Copy);
        x += 54;
    }
    platform_.PutSprite(4, 400, sprites.SegmentHorizontal, PutAction::Copy);
    platform_.PutSprite(40, 390, sprites.SegmentVertical, PutAction::Copy);

    const std::string path = ::testing::TempDir() + "najcas-assets-sheet.png";
    WritePng(path, screen());
    const PngImage back = ReadPng(path);
    // The dimensions are asserted first because std::equal below takes its length from
    // back.indices alone.
    ASSERT_EQ(back.width, kScreenWidth);
    ASSERT_EQ(back.height, kScreenHeight);
    EXPECT_TRUE(std::equal(back.indices.begin(), back.indices.end(), screen().pixels.begin()));
}

}  // namespace
}  // namespace naj
