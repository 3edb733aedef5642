/*
 * Checks the drawing primitives of ScreenSurface: palette and colour state, lines, glyphs, boxes,
 * circles, flood fill, and sprite capture and put. Most tests draw on a surface freshly put into
 * graphics mode, then compare the complete set of non-zero pixels, or a region pixel by pixel,
 * with an expectation worked out independently. Because the drawing calls share state such as the
 * last point and the draw colour, many tests also assert what a call leaves behind for the next
 * one. Sprite tests send a painted pattern through an integer buffer and back, checking both the
 * buffer's layout and the resulting pixels. Refused calls are expected to throw a PlatformError.
 */
#include "runtime/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "base/error.h"

namespace naj {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// The surface is 300 KB, too big for the stack of a test.
class SurfaceTest : public ::testing::Test {
  protected:
    SurfaceTest() : surface_(std::make_unique<ScreenSurface>()) { SetGraphicsMode(*surface_); }

    ScreenSurface& s() { return *surface_; }

    // Every pixel whose colour is not 0.
    PixelSet Lit() const {
        // The complete surface is scanned, not just the area a test draws in, so a stray pixel
        // anywhere makes a set comparison fail.
        PixelSet lit;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (surface_->at(x, y) != 0) lit.insert({x, y});
            }
        }
        return lit;
    }

    // Writes row-major storage directly, bypassing the functions under test: no clipping, no
    // colour reduction and no change of the last point. The coordinates must therefore lie on the
    // surface.
    void Paint(int x, int y, uint8_t colour) {
        surface_->pixels[static_cast<size_t>(y * kScreenWidth + x)] = colour;
    }

    // Fills the whole surface with one colour, so that drawing in another shows.
    void PaintAll(uint8_t colour) { surface_->pixels.fill(colour); }

    std::unique_ptr<ScreenSurface> surface_;
};

// Passes only if the call throws PlatformError with code 5. Any other exception type is not caught
// here and fails the test through the framework.
void ExpectIllegalCall(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "the call was not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), 5) << e.what();
    }
}

// ---- Palette and colours ----------------------------------------------------------------------

TEST(PaletteRgb, DefaultPaletteShowsTheClassicSixteenColours) {
    // Indexed by colour number. Entries 8 to 15 are entries 0 to 7 with 0x55 added to each
    // channel, except that colour 6 has its green at 0x55 instead of 0xAA, so 14 does not follow
    // from it.
    const Rgb expected[16] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(PaletteRgb(kDefaultPalette[static_cast<size_t>(k)]), expected[k]) << k;
    }
}

TEST_F(SurfaceTest, GraphicsModeResetsPixelsPaletteAndState) {
    // Pixels, one palette entry and the state fields are first moved away from their defaults, so
    // that a field the reset skips shows up below.
    PaintAll(7);
    s().palette[3] = 40;
    s().state = {.drawColour = 1,
                 .textColour = 2,
                 .penColour = 3,
                 .lastPoint = {5, 6},
                 .textRow = 7,
                 .textColumn = 8};
    SetGraphicsMode(s());
    EXPECT_TRUE(Lit().empty());
    EXPECT_EQ(s().palette, kDefaultPalette);
    EXPECT_EQ(s().state.drawColour, 15);
    EXPECT_EQ(s().state.textColour, 15);
    EXPECT_EQ(s().state.penColour, 15);
    EXPECT_EQ(s().state.lastPoint, (Point{320, 240}));
    EXPECT_EQ(s().state.textRow, 1);
    EXPECT_EQ(s().state.textColumn, 1);
}

TEST_F(SurfaceTest, PaletteEntryTakesLowSixBitsAndMinusOneKeepsIt) {
    // 73 is reduced modulo 64 to 9. The -1 in the next call must be recognised before that
    // reduction, which would otherwise store 63.
    SetPaletteEntry(s(), 4, 64 + 9);
    EXPECT_EQ(s().palette[4], 9);
    SetPaletteEntry(s(), 4, -1);
    EXPECT_EQ(s().palette[4], 9);
    PlotPoint(s(), 0, 0, 4);
    SetPaletteEntry(s(), 4, 1);
    EXPECT_EQ(s().at(0, 0), 4);  // the pixel keeps its number, only its look changes
}

TEST_F(SurfaceTest, SetColoursAppliesForegroundThenBackgroundThenText) {
    SetColours(s(), 14, 0, 6);
    EXPECT_EQ(s().state.drawColour, 14);
    EXPECT_EQ(s().state.textColour, 6);
    EXPECT_EQ(s().palette[0], 0);
    DrawLine(s(), Point{0, 0}, {3, 0});
    EXPECT_EQ(s().at(3, 0), 14);  // yellow line

    // The foreground also sets the text colour, which is why an explicit text colour has to be
    // applied after it: in the call above, 14 would otherwise overwrite the 6.
    SetColours(s(), 9, std::nullopt, std::nullopt);  // foreground alone sets both
    EXPECT_EQ(s().state.drawColour, 9);
    EXPECT_EQ(s().state.textColour, 9);

    // The background goes into palette entry 0, reduced to six bits (84 becomes 20), whereas the
    // draw and text colours below are reduced to four (19 becomes 3, 37 becomes 5).
    SetColours(s(), std::nullopt, 64 + 20, std::nullopt);
    EXPECT_EQ(s().palette[0], 20);
    EXPECT_EQ(s().state.drawColour, 9);

    SetColours(s(), 16 + 3, std::nullopt, 32 + 5);
    EXPECT_EQ(s().state.drawColour, 3);
    EXPECT_EQ(s().state.textColour, 5);
}

TEST_F(SurfaceTest, ColourNumbersAreReducedToTheirLowFourBits) {
    // A ground other than 0 is needed because colour 16 reduces to 0, and plotting that on a
    // cleared surface would leave no visible trace.
    PaintAll(7);
    PlotPoint(s(), 1, 1, 16);
    EXPECT_EQ(s().at(1, 1), 0);
    DrawLine(s(), Point{10, 10}, {12, 12}, 49, LineForm::FilledBox);
    EXPECT_EQ(s().at(11, 11), 1);
    DrawCircle(s(), 100, 100, 1, 18);
    EXPECT_EQ(s().at(101, 100), 2);
    // With no border given, the fill colour serves as the border. Nothing drawn so far has colour
    // 4, so the fill reaches its starting pixel's whole surroundings.
    FloodFill(s(), 300, 300, 16 + 4);
    EXPECT_EQ(s().at(300, 300), 4);
}

TEST_F(SurfaceTest, ClearScreenKeepsColoursAndPalette) {
    // Values that differ from the graphics mode defaults separate the two resets: clearing
    // restores the last point and text cursor but must leave these colours and palette entry 0
    // alone.
    SetColours(s(), 14, 3, 6);
    PlotPoint(s(), 5, 5);
    SetTextCursor(s(), 12, 40);
    ClearScreen(s());
    EXPECT_TRUE(Lit().empty());
    EXPECT_EQ(s().state.lastPoint, (Point{320, 240}));
    EXPECT_EQ(s().state.textRow, 1);
    EXPECT_EQ(s().state.textColumn, 1);
    EXPECT_EQ(s().state.drawColour, 14);
    EXPECT_EQ(s().state.textColour, 6);
    EXPECT_EQ(s().palette[0], 3);
}

// ---- Lines ------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    Point a, b;
    PixelSet pixels;
};

TEST_F(SurfaceTest, LinePixelsFollowTheRuleWhicheverEndComesFirst) {
    // In the first case the exact height at x = 1 is 0.5 and the pixel is at y = 1; in the rising
    // case the exact x at y = 2 is 1.5 and the pixel is at x = 2. Both ties go to the step leading
    // away from the left end.
    const LineCase cases[] = {
        {"x-major", {0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"y-major", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {"rising y-major", {0, 4}, {3, 0}, {{0, 4}, {1, 3}, {2, 2}, {2, 1}, {3, 0}}},
        {"vertical", {5, 0}, {5, 3}, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {"horizontal", {2, 7}, {6, 7}, {{2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}},
        {"point to itself", {7, 7}, {7, 7}, {{7, 7}}},
    };
    for (const LineCase& c : cases) {
        // A rasteriser that simply started from its first argument could resolve those ties
        // differently when the ends are exchanged, so both orders must give the same set.
        for (bool swapped : {false, true}) {
            ClearScreen(s());
            if (swapped) {
                PlotLine(s(), c.b, c.a, 9);
            } else {
                PlotLine(s(), c.a, c.b, 9);
            }
            EXPECT_EQ(Lit(), c.pixels) << c.name << (swapped ? ", ends swapped" : "");
        }
    }
}

TEST_F(SurfaceTest, StyleBitsGoFromBitFifteenAndRepeatEverySixteenPixels) {
    // Over colour 3, a clear style bit can be told from a pixel painted black: it must leave the
    // ground as it was.
    PaintAll(3);
    // 0xA500 is 1010 0101 followed by eight zeros, so pixels 0, 2, 5 and 7 are set.
    PlotLine(s(), {0, 0}, {7, 0}, 12, 0xA500);
    for (int x = 0; x < 8; ++x) {
        const bool set = x == 0 || x == 2 || x == 5 || x == 7;
        EXPECT_EQ(s().at(x, 0), set ? 12 : 3) << x;
    }
    ClearScreen(s());
    PlotLine(s(), {0, 1}, {40, 1}, 12, 0x8000);
    EXPECT_EQ(Lit(), (PixelSet{{0, 1}, {16, 1}, {32, 1}}));
}

TEST_F(SurfaceTest, StyledVerticalLineStartsAtItsSecondPoint) {
    PlotLine(s(), {4, 2}, {4, 9}, 12, 0x8000);
    // Only bit 15 is set and the line is shorter than sixteen pixels, so the single lit pixel
    // marks where the style began.
    EXPECT_EQ(Lit(), (PixelSet{{4, 9}}));
}

TEST_F(SurfaceTest, DrawLineStartsAtTheLastPointAndLeavesItAtTo) {
    PlotPoint(s(), 10, 10, 1);
    // Without a first point the line begins at (10,10), left there by the plot above, and repaints
    // that pixel from colour 1 to 2.
    DrawLine(s(), std::nullopt, {14, 10}, 2);
    EXPECT_EQ(Lit(), (PixelSet{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}));
    EXPECT_EQ(s().at(10, 10), 2);
    EXPECT_EQ(s().state.lastPoint, (Point{14, 10}));

    DrawLine(s(), Point{9, 9}, {1, 1});  // ends swapped for drawing, not for the last point
    EXPECT_EQ(s().state.lastPoint, (Point{1, 1}));
    EXPECT_EQ(s().at(5, 5), 15);  // the draw colour
}

TEST_F(SurfaceTest, PointOffTheSurfaceDrawsNothingButMovesTheLastPoint) {
    PlotPoint(s(), -5, 700);
    EXPECT_TRUE(Lit().empty());
    EXPECT_EQ(s().state.lastPoint, (Point{-5, 700}));
    PlotPoint(s(), 639, 479);
    EXPECT_EQ(Lit(), (PixelSet{{639, 479}}));
}

TEST_F(SurfaceTest, LinesAreClippedToTheSurface) {
    // One line lies wholly beyond the top left corner and the other wholly to the right, so
    // neither may leave a pixel on an edge. The next one crosses the left edge and must keep its
    // visible part.
    PlotLine(s(), {-100, -100}, {-1, -50}, 4);
    PlotLine(s(), {700, 5}, {900, 400}, 4);
    EXPECT_TRUE(Lit().empty());
    PlotLine(s(), {-3, 2}, {2, 2}, 4);
    EXPECT_EQ(Lit(), (PixelSet{{0, 2}, {1, 2}, {2, 2}}));
}

// A glyph in one call is its lines' halves drawn as styled 8-pixel lines one by one, blank halves
// left out: the same pixels, clipped the same way, and the same last point.
TEST(DrawGlyph, IsItsRowsDrawnAsStyledHalfLines) {
    struct Case {
        const char* name;
        // `repeat` is the number of surface lines drawn for each entry of `rows`. The high byte of
        // an entry is the glyph's left half, with bit 15 leftmost.
        int x, y, repeat;
        std::vector<uint16_t> rows;
    };
    // The last row's right half blank, then its whole line blank: the point stays on the line
    // drawn before.
    const std::vector<uint16_t> glyph = {0x0000, 0x8001, 0x3CF0, 0xFF00, 0x0000};
    const std::vector<uint16_t> leftOnly = {0x1800, 0x3C00, 0xA500, 0x0000};
    const Case cases[] = {
        {"inside", 100, 50, 1, glyph},
        {"three lines a row", 100, 50, 3, glyph},
        {"left half only", 300, 200, 1, leftOnly},
        {"right half last", 40, 40, 2, {0xF000, 0x000F}},
        {"past the left edge", -5, 10, 3, glyph},
        {"past the right edge", 630, 10, 3, glyph},
        {"at the right edge", 624, 10, 1, glyph},
        {"over the top", 200, -4, 3, glyph},
        {"over the bottom", 200, 472, 3, glyph},
        {"wholly off", -40, 600, 2, glyph},
        {"no bit set", 100, 50, 3, {0, 0, 0}},
        {"no rows", 100, 50, 1, {}},
    };
    auto glyphSurface = std::make_unique<ScreenSurface>();
    auto lineSurface = std::make_unique<ScreenSurface>();
    for (const Case& c : cases) {
        for (ScreenSurface* s : {glyphSurface.get(), lineSurface.get()}) {
            // The ground uses colours 0 to 6 and the glyph is drawn in 0x1C, which reduces to 12,
            // so each drawn pixel differs from what it covers. Since 640 is not a multiple of 7,
            // the pattern also shifts from row to row.
            for (size_t i = 0; i < s->pixels.size(); ++i)
                s->pixels[i] = static_cast<uint8_t>(i % 7);
            // A point no case draws to, so a glyph with no bits or no rows shows whether it
            // wrongly moves the last point.
            s->state.lastPoint = {1, 2};
        }
        DrawGlyph(*glyphSurface, c.x, c.y, c.rows, c.repeat, 0x1C);
        for (size_t r = 0; r < c.rows.size(); ++r) {
            for (int i = 0; i < c.repeat; ++i) {
                const int line = c.y + static_cast<int>(r) * c.repeat + i;
                for (int half = 0; half < 2; ++half) {
                    // Moves the wanted half into the high byte, where an eight-pixel line takes
                    // its style. For 0x8001 the left half gives 0x8000 and the right half 0x0100,
                    // whose bit 8 lights the last of the eight pixels.
                    const auto bits = static_cast<uint16_t>((c.rows[r] << (8 * half)) & 0xFF00);
                    // Drawing a blank half would light nothing but would still move the last
                    // point, and the comparison below would then disagree.
                    if (bits == 0) continue;
                    const int left = c.x + 8 * half;
                    DrawLine(*lineSurface, Point{left, line}, {left + 7, line}, 0x1C,
                             LineForm::Line, bits);
                }
            }
        }
        EXPECT_TRUE(glyphSurface->pixels == lineSurface->pixels) << c.name;
        EXPECT_EQ(glyphSurface->state.lastPoint, lineSurface->state.lastPoint) << c.name;
    }
}

// ---- Boxes ------------------------------------------------------------------------------------

TEST_F(SurfaceTest, BoxOutlineIsTheFourEdges) {
    DrawLine(s(), Point{2, 3}, {6, 5}, 5, LineForm::Box);
    PixelSet expected;
    // The horizontal edges already contain the corners, so only row 4 is left for the vertical
    // ones: 5 + 5 + 2 pixels.
    for (int x = 2; x <= 6; ++x) expected.insert({x, 3}), expected.insert({x, 5});
    expected.insert({2, 4});
    expected.insert({6, 4});
    EXPECT_EQ(Lit(), expected);
}

TEST_F(SurfaceTest, BoxEdgesRestartTheStyleInTheirOrder) {
    // With only bit 15 set, each edge shows its first drawn pixel: top from its left end, the
    // right and left edges from their second point, the bottom from its left end.
    struct Case {
        Point from, to;
        // In the first case the left edge and the bottom edge both begin at (2,5), so four edges
        // show three pixels. Exchanging the corners makes the vertical edges begin at y = 3,
        // giving (2,3) and (6,3), while horizontal edges still begin at the left.
        PixelSet firstPixels;
    } cases[] = {
        {{2, 3}, {6, 5}, {{2, 3}, {6, 5}, {2, 5}}},
        {{6, 5}, {2, 3}, {{2, 5}, {2, 3}, {6, 3}}},
    };
    for (const Case& c : cases) {
        ClearScreen(s());
        DrawLine(s(), c.from, c.to, 5, LineForm::Box, 0x8000);
        EXPECT_EQ(Lit(), c.firstPixels);
        EXPECT_EQ(s().state.lastPoint, c.to);
    }
}

TEST_F(SurfaceTest, BoxesWithBothCornersEqualAreOnePixel) {
    for (LineForm form : {LineForm::Box, LineForm::FilledBox}) {
        ClearScreen(s());
        DrawLine(s(), Point{30, 40}, {30, 40}, 6, form);
        EXPECT_EQ(Lit(), (PixelSet{{30, 40}}));
    }
}

TEST_F(SurfaceTest, FilledBoxTakesCornersInEitherOrderAndIsClipped) {
    struct Case {
        Point from, to;
        // For corners (-5,2) and (3,-5) the ordered ranges are x -5 to 3 and y -5 to 2, which
        // clipping reduces to 0 to 3 and 0 to 2.
        int left, top, right, bottom;  // the expected pixels after clipping
    } cases[] = {
        {{10, 20}, {3, 15}, 3, 15, 10, 20},
        {{3, 20}, {10, 15}, 3, 15, 10, 20},
        {{-5, 2}, {3, -5}, 0, 0, 3, 2},
        {{630, 470}, {700, 900}, 630, 470, 639, 479},
        {{-10, -10}, {1000, 1000}, 0, 0, 639, 479},
    };
    for (const Case& c : cases) {
        ClearScreen(s());
        DrawLine(s(), c.from, c.to, 7, LineForm::FilledBox);
        PixelSet expected;
        for (int y = c.top; y <= c.bottom; ++y) {
            for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
        }
        EXPECT_EQ(Lit(), expected) << c.from.x << "," << c.from.y;
        // The last point is the corner as passed, neither reordered nor clipped: (1000,1000) stays
        // as it is.
        EXPECT_EQ(s().state.lastPoint, c.to);
    }
}

TEST_F(SurfaceTest, StyledFilledBoxDrawsEachRowWithTheStyleAfresh) {
    // 0xA000 sets bits 15 and 13, so each row shows its pixels 0 and 2. They count from x = 0
    // although the first corner is at x = 5.
    DrawLine(s(), Point{5, 0}, {0, 2}, 7, LineForm::FilledBox, 0xA000);
    EXPECT_EQ(Lit(), (PixelSet{{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}));
}

TEST_F(SurfaceTest, BoxOutlineIsClippedToTheSurface) {
    DrawLine(s(), Point{630, 470}, {650, 490}, 5, LineForm::Box);
    PixelSet expected;
    // The right edge at x = 650 and the bottom edge at y = 490 lie off the surface and must
    // vanish, not be pulled in to the border.
    for (int x = 630; x < 640; ++x) expected.insert({x, 470});
    for (int y = 470; y < 480; ++y) expected.insert({630, y});
    EXPECT_EQ(Lit(), expected);
}

// ---- Circles ----------------------------------------------------------------------------------

PixelSet Around(int cx, int cy, std::initializer_list<std::pair<int, int>> offsets) {
    PixelSet set;
    for (auto [dx, dy] : offsets) set.insert({cx + dx, cy + dy});
    return set;
}

TEST_F(SurfaceTest, SmallCirclesSetExactlyTheirRing) {
    const PixelSet radius1 = Around(50, 60, {{0, 1}, {0, -1}, {1, 0}, {-1, 0}});
    const PixelSet radius2 = Around(50, 60,
                                    {{0, 2},
                                     {0, -2},
                                     {1, 2},
                                     {-1, 2},
                                     {1, -2},
                                     {-1, -2},
                                     {2, 1},
                                     {-2, 1},
                                     {2, -1},
                                     {-2, -1},
                                     {2, 0},
                                     {-2, 0}});
    struct Case {
        double radius;
        // Refers to one of the sets above, which must outlive the cases. Radii 0 and 0.4 share the
        // ring of 1, so that is the smallest circle; 1.5 and 2.5 both share the ring of 2, so
        // halves go to the even number.
        const PixelSet& ring;
    } cases[] = {
        {1, radius1}, {0, radius1}, {0.4, radius1}, {2, radius2}, {1.5, radius2}, {2.5, radius2},
    };
    for (const Case& c : cases) {
        ClearScreen(s());
        DrawCircle(s(), 50, 60, c.radius, 3);
        EXPECT_EQ(Lit(), c.ring) << "radius " << c.radius;
        EXPECT_EQ(s().state.lastPoint, (Point{50, 60}));
    }
}

TEST_F(SurfaceTest, CircleIsClippedAtTheSurfaceEdge) {
    DrawCircle(s(), 0, 0, 2, 3);
    // Of the twelve pixels in the ring of radius 2, only the four with no negative offset are on
    // the surface.
    EXPECT_EQ(Lit(), (PixelSet{{0, 2}, {1, 2}, {2, 1}, {2, 0}}));
}

TEST_F(SurfaceTest, EqualNegativeAnglesDrawOnlyTheRadius) {
    struct Case {
        double angle;
        PixelSet pixels;
    } cases[] = {
        // Straight up: (100 + [10 cos a], 100 - [10 sin a]) = (100, 90).
        {std::numbers::pi / 2,
         {{100, 90},
          {100, 91},
          {100, 92},
          {100, 93},
          {100, 94},
          {100, 95},
          {100, 96},
          {100, 97},
          {100, 98},
          {100, 99},
          {100, 100}}},
        // The 3-4-5 triangle at radius 5: (104, 97).
        {std::atan2(3.0, 4.0), {{100, 100}, {101, 99}, {102, 98}, {103, 98}, {104, 97}}},
    };
    // Paired with the cases by index: the vertical radius is 10 long, and the triangle's is 5, so
    // that its end falls on whole offsets 4 and 3.
    const double radius[] = {10, 5};
    for (size_t k = 0; k < std::size(cases); ++k) {
        ClearScreen(s());
        DrawCircle(s(), 100, 100, radius[k], 11, -cases[k].angle, -cases[k].angle);
        EXPECT_EQ(Lit(), cases[k].pixels) << cases[k].angle;
        EXPECT_EQ(s().state.lastPoint, (Point{100, 100}));
    }
}

// ---- Flood fill -------------------------------------------------------------------------------

TEST_F(SurfaceTest, FillInsideACircleColoursTheDiscOnly) {
    DrawCircle(s(), 200, 200, 20, 4);
    // The disc is every pixel between the leftmost and rightmost ring pixels of its row.
    std::vector<std::pair<int, int>> extent(480, {1000, -1});
    // Each row's extent shrinks from an impossible pair (left 1000, right -1) to its ring pixels.
    // Rows without ring pixels keep that pair, so the test below finds no disc pixel there.
    for (auto [x, y] : Lit()) {
        extent[y].first = std::min(extent[y].first, x);
        extent[y].second = std::max(extent[y].second, x);
    }
    FloodFill(s(), 200, 200, 4);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool inDisc = x >= extent[y].first && x <= extent[y].second;
            ASSERT_EQ(s().at(x, y), inDisc ? 4 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(s().state.lastPoint, (Point{200, 200}));
}

TEST_F(SurfaceTest, FillStopsAtTheBorderColourOnlyAndCrossesOtherColours) {
    DrawLine(s(), Point{10, 10}, {30, 20}, 2, LineForm::Box);
    // A wall of the fill colour itself and a stray pixel of another colour inside: both belong to
    // the region, which is every pixel that is not of the border colour.
    DrawLine(s(), Point{20, 11}, {20, 19}, 5);
    PlotPoint(s(), 25, 15, 9);
    // Here the border, 2, differs from the fill colour, 5. A fill that also stopped at its own
    // colour would never get past the wall at x = 20.
    FloodFill(s(), 12, 12, 5, 2);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x > 10 && x < 30 && y > 10 && y < 20;
            const bool edge = !inside && x >= 10 && x <= 30 && y >= 10 && y <= 20;
            ASSERT_EQ(s().at(x, y), inside ? 5 : edge ? 2 : 0) << x << "," << y;
        }
    }
}

TEST_F(SurfaceTest, FillFollowsAWindingCorridor) {
    // A comb of teeth hanging from the top and rising from the bottom in turn: the region is one
    // serpentine corridor that turns back on itself in both directions.
    DrawLine(s(), Point{100, 100}, {200, 150}, 6, LineForm::Box);
    // The tooth at x = 104 spans rows 101 to 147 and leaves a gap of two rows at the bottom; the
    // one at 108 spans 103 to 149 and leaves it at the top. Between teeth the corridor is three
    // pixels wide.
    for (int x = 104; x < 200; x += 4) {
        const bool fromTop = (x / 4) % 2 == 0;
        DrawLine(s(), Point{x, fromTop ? 101 : 103}, {x, fromTop ? 147 : 149}, 6);
    }
    // The cell narrows the corridor between the teeth at 148 and 152 to the single column 149,
    // which is the only way on to the left part.
    DrawLine(s(), Point{150, 120}, {152, 122}, 6, LineForm::Box);  // a closed cell, not reached
    // Copied after the walls are drawn, so that pixels outside the region can be compared with
    // what was there before.
    const ScreenSurface before = s();
    // Starts in the bottom right corner, so reaching the left end means going through the entire
    // corridor. Walls and fill share colour 6, so the whole interior except the closed cell must
    // end up as 6.
    FloodFill(s(), 198, 148, 6);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool boxInside = x > 100 && x < 200 && y > 100 && y < 150;
            const bool closedCell = x == 151 && y == 121;
            const uint8_t want = boxInside && !closedCell ? 6 : before.at(x, y);
            ASSERT_EQ(s().at(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(SurfaceTest, FillOfTheWholeScreenStopsAtTheSurfaceEdges) {
    // A recursive fill would overflow the stack long before 307200 pixels.
    FloodFill(s(), 0, 0, 3);
    EXPECT_EQ(std::count(s().pixels.begin(), s().pixels.end(), 3), kScreenWidth * kScreenHeight);
    // The surface is all colour 3 by now and holds no pixel of the border colour 9, so only the
    // surface edges bound this fill.
    FloodFill(s(), 320, 240, 6, 9);
    EXPECT_EQ(std::count(s().pixels.begin(), s().pixels.end(), 6), kScreenWidth * kScreenHeight);
}

TEST_F(SurfaceTest, FillOnTheBorderColourOrOffTheSurfaceChangesNothing) {
    DrawLine(s(), Point{0, 5}, {639, 5}, 4);
    const ScreenSurface before = s();
    // Starts on the line itself. Here the fill colour doubles as the border, while the next call
    // names the border explicitly; both must stop at once.
    FloodFill(s(), 10, 5, 4);
    FloodFill(s(), 10, 5, 7, 4);
    FloodFill(s(), -1, 10, 7);
    FloodFill(s(), 10, 480, 7);
    EXPECT_EQ(s().pixels, before.pixels);
    // Even a fill that starts off the surface moves the last point: row 480 is one past the
    // bottom.
    EXPECT_EQ(s().state.lastPoint, (Point{10, 480}));
}

// ---- Capture and put --------------------------------------------------------------------------

// A pattern in which neighbouring pixels differ, so that shifted or mirrored bits show.
uint8_t Pattern(int i, int j) {
    // The product term makes the step between columns depend on the row. Pixel (2,1) gets 14 + 3 +
    // 2 = 19, reduced to 3, which keeps values within the sixteen colours.
    return static_cast<uint8_t>((i * 7 + j * 3 + i * j) % 16);
}

// Writes the storage directly, so the rectangle must lie wholly on the surface: nothing is clipped
// here.
void PaintPattern(ScreenSurface& s, int left, int top, int w, int h) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            s.pixels[static_cast<size_t>((top + j) * kScreenWidth + left + i)] = Pattern(i, j);
        }
    }
}

TEST_F(SurfaceTest, CaptureUsesTheFixedByteCountsAndLeavesTheRestOfTheBuffer) {
    struct Case {
        // The counts are 4 bytes for the size plus, for each row, four planes of the width rounded
        // up to whole bytes. For 29 by 7 that is 4 + 7 * 4 * 4 = 116; for 73 by 21 it is 4 + 21 *
        // 4 * 10 = 844.
        int w, h, bytes;
    } cases[] = {{7, 37, 152}, {29, 7, 116}, {45, 45, 1084}, {49, 49, 1376}, {73, 21, 844}};
    for (const Case& c : cases) {
        EXPECT_EQ(SpriteBytes(c.w, c.h), c.bytes);
        ClearScreen(s());
        PaintPattern(s(), 101, 50, c.w, c.h);
        // Ten elements more than the image needs, prefilled with a marker, reveal any write past
        // the image's end.
        std::vector<int16_t> buffer(static_cast<size_t>(c.bytes / 2 + 10), 0x5A5A);
        // Corners given bottom-right first: the rectangle is the same.
        CaptureSprite(s(), 101 + c.w - 1, 50 + c.h - 1, 101, 50, buffer);
        EXPECT_EQ(buffer[0], c.w);
        EXPECT_EQ(buffer[1], c.h);
        for (size_t k = static_cast<size_t>(c.bytes / 2); k < buffer.size(); ++k) {
            ASSERT_EQ(buffer[k], 0x5A5A) << c.w << "x" << c.h << " element " << k;
        }
        // The last point is the second corner as passed, which here is the top left one.
        EXPECT_EQ(s().state.lastPoint, (Point{101, 50}));

        ClearScreen(s());
        PutSprite(s(), 3, 400 - c.h, buffer, PutAction::Copy);
        for (int j = 0; j < c.h; ++j) {
            for (int i = 0; i < c.w; ++i) {
                ASSERT_EQ(s().at(3 + i, 400 - c.h + j), Pattern(i, j)) << c.w << "x" << c.h;
            }
        }
        EXPECT_EQ(s().state.lastPoint, (Point{3, 400 - c.h}));
    }
}

TEST_F(SurfaceTest, CapturedPixelLandsInItsPlaneByteAndBit) {
    // Pixel (13, 4) of a 29x7 image, colour 10 = planes 3 and 1. Four bytes a plane row, so
    // plane p sits in byte 4 + 4 * (4 * 4 + 3 - p) + 13 / 8, bit 7 - 13 % 8 = 2: bytes 69 and 77,
    // the high halves of elements 34 and 38.
    Paint(200 + 13, 100 + 4, 10);
    std::vector<int16_t> buffer(58, 0x5A5A);
    CaptureSprite(s(), 200, 100, 228, 106, buffer);
    // Elements 0 and 1 hold the width and height, so the plane data starts at element 2.
    for (size_t k = 2; k < buffer.size(); ++k) {
        const int16_t want = (k == 34 || k == 38) ? int16_t{1 << (8 + 2)} : int16_t{0};
        EXPECT_EQ(buffer[k], want) << "element " << k;
    }
}

TEST_F(SurfaceTest, PaddingBitsPastTheLastPixelAreZero) {
    // Pixels to the right of the captured rectangle are 15 as well, so a capture that took in
    // whole groups of eight would show ones in the padding bits.
    PaintAll(15);
    std::vector<int16_t> buffer(76);
    CaptureSprite(s(), 0, 0, 6, 36, buffer);
    // 7 pixels a plane row of one byte: 0xFE in every byte, two bytes an element.
    for (size_t k = 2; k < buffer.size(); ++k) {
        ASSERT_EQ(static_cast<uint16_t>(buffer[k]), 0xFEFE) << "element " << k;
    }
}

TEST_F(SurfaceTest, PutActionsCombineImageAndSurfacePixels) {
    struct Case {
        PutAction action;
        // Gives the expected colour from the surface pixel `d` and the image pixel `src`. For the
        // inverse copy, 15 - src flips all four colour bits.
        std::function<int(int d, int src)> result;
    } cases[] = {
        {PutAction::Xor, [](int d, int src) { return d ^ src; }},
        {PutAction::Or, [](int d, int src) { return d | src; }},
        {PutAction::And, [](int d, int src) { return d & src; }},
        {PutAction::Copy, [](int, int src) { return src; }},
        {PutAction::InverseCopy, [](int, int src) { return 15 - src; }},
    };
    constexpr int kW = 29, kH = 7, kX = 301, kY = 33;
    auto background = [](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11) % 16); };
    for (const Case& c : cases) {
        ClearScreen(s());
        PaintPattern(s(), 0, 0, kW, kH);
        std::vector<int16_t> buffer(static_cast<size_t>(SpriteBytes(kW, kH) / 2));
        CaptureSprite(s(), 0, 0, kW - 1, kH - 1, buffer);
        // Repaints the entire surface after the capture, so the image now exists only in the
        // buffer and each pixel has a known value to combine with.
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) Paint(x, y, background(x, y));
        }
        PutSprite(s(), kX, kY, buffer, c.action);
        // Looks two rows and nine columns beyond the image. A width of 29 leaves three padding
        // bits in each plane row, and any of them reaching the surface, for instance inverted to
        // ones, would show in this margin.
        for (int y = kY - 2; y < kY + kH + 2; ++y) {
            for (int x = kX - 9; x < kX + kW + 9; ++x) {
                const bool inImage = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
                const int want = inImage ? c.result(background(x, y), Pattern(x - kX, y - kY))
                                         : background(x, y);
                ASSERT_EQ(s().at(x, y), want)
                    << "action " << static_cast<int>(c.action) << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(SurfaceTest, XorPutTwiceRestoresTheSurfaceAndCopyOverwritesBlack) {
    constexpr int kW = 45, kH = 45;
    DrawCircle(s(), 22, 22, 20, 14);
    FloodFill(s(), 22, 22, 14);
    std::vector<int16_t> image(static_cast<size_t>(SpriteBytes(kW, kH) / 2));
    CaptureSprite(s(), 0, 0, kW - 1, kH - 1, image);

    ClearScreen(s());
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) Paint(x, y, static_cast<uint8_t>((x ^ y) & 15));
    }
    const ScreenSurface before = s();
    // At (595,435) a 45 by 45 image ends exactly at (639,479). Its centre (22,22), filled with 14,
    // lands on (617,457), the pixel checked below.
    PutSprite(s(), 595, 435, image, PutAction::Xor);
    EXPECT_EQ(s().at(595, 435), before.at(595, 435));  // black image pixel leaves it alone
    EXPECT_NE(s().at(617, 457), before.at(617, 457));
    PutSprite(s(), 595, 435, image, PutAction::Xor);
    // Combining with the same image twice cancels out, since (d ^ src) ^ src is d.
    EXPECT_EQ(s().pixels, before.pixels);

    PutSprite(s(), 595, 435, image, PutAction::Copy);
    EXPECT_EQ(s().at(595, 435), 0);  // black image pixel copied too
    EXPECT_EQ(s().at(617, 457), 14);
}

TEST_F(SurfaceTest, PutReadsItsSizeFromWhateverArrayItIsGiven) {
    PaintPattern(s(), 0, 0, 9, 3);
    std::vector<int16_t> original(static_cast<size_t>(SpriteBytes(9, 3) / 2) + 5, 77);
    CaptureSprite(s(), 0, 0, 8, 2, original);
    // The image takes 28 bytes, or 14 elements, but this array has 59. The put has to rely on the
    // size stored at the front, not on the array's length.
    std::vector<int16_t> copy(original.size() + 40, -1);  // longer, with junk past the image
    std::copy(original.begin(), original.end(), copy.begin());
    ClearScreen(s());
    PutSprite(s(), 50, 60, copy, PutAction::Copy);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(s().at(50 + i, 60 + j), Pattern(i, j));
    }
    // Column 59 is the first one past the nine-pixel image. Each plane row takes two bytes, so
    // seven padding bits follow the last pixel and must not be drawn.
    EXPECT_EQ(s().at(59, 60), 0);
}

TEST_F(SurfaceTest, CapturesAndPutsOffTheSurfaceOrPastTheirBufferAreRefused) {
    std::vector<int16_t> buffer(static_cast<size_t>(SpriteBytes(49, 49) / 2));
    // This and the next two rectangles are 49 by 49, matching the buffer, so only their position
    // is at fault: x reaches 648, x starts at -1, and y reaches 488.
    ExpectIllegalCall([&] { CaptureSprite(s(), 600, 10, 648, 58, buffer); });
    ExpectIllegalCall([&] { CaptureSprite(s(), -1, 10, 47, 58, buffer); });
    ExpectIllegalCall([&] { CaptureSprite(s(), 10, 440, 58, 488, buffer); });
    // The position is fine here, but the span is one element short of the 688 the image needs.
    ExpectIllegalCall(
        [&] { CaptureSprite(s(), 0, 0, 48, 48, std::span(buffer).first(buffer.size() - 1)); });
    CaptureSprite(s(), 591, 431, 639, 479, buffer);  // flush with the corner is fine

    // Relies on the capture just above having stored 49 by 49 in the buffer. From (591,431) the
    // image ends at (639,479); one pixel further right or down, as in the next two calls, goes
    // past the edge.
    PutSprite(s(), 591, 431, buffer, PutAction::Xor);
    ExpectIllegalCall([&] { PutSprite(s(), 592, 431, buffer, PutAction::Xor); });
    ExpectIllegalCall([&] { PutSprite(s(), 591, 432, buffer, PutAction::Copy); });
    ExpectIllegalCall([&] { PutSprite(s(), -1, 0, buffer, PutAction::Copy); });
    ExpectIllegalCall(
        [&] { PutSprite(s(), 0, 0, std::span(buffer).first(buffer.size() - 1), PutAction::Copy); });
}

}  // namespace
}  // namespace naj
