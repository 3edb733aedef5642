/*
 * Checks how RunShapeString turns drawing strings into pixels on a ScreenSurface. A test places
 * the pen through the surface state, runs a string, then reads the pixels back as a set and
 * compares it with a literal set or with one walked by Outline. Position and colour live in that
 * state, so tests also assert where the pen ends and which colour it keeps for the next string.
 * The last tests cover strings that must be refused with a PlatformError, by their text or by
 * where they would drive the pen.
 */
#include "runtime/shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace naj {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

class ShapeString : public ::testing::Test {
  protected:
    void SetUp() override { SetGraphicsMode(s); }

    // Every pixel that is not colour 0.
    PixelSet Drawn() const {
        PixelSet set;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (s.at(x, y) != 0) set.insert({x, y});
            }
        }
        return set;
    }

    void ExpectAllColour(const PixelSet& set, uint8_t colour) const {
        for (auto [x, y] : set) EXPECT_EQ(s.at(x, y), colour) << x << "," << y;
    }

    std::unique_ptr<ScreenSurface> owned = std::make_unique<ScreenSurface>();
    // Must stay declared after `owned`: members are initialised in declaration order, and this
    // reference is bound by dereferencing that pointer.
    ScreenSurface& s = *owned;
};

// The pixels of a closed outline through `corners`, walking one pixel at a time along the
// horizontal, vertical and diagonal sides (such sides have only one pixel rendering).
PixelSet Outline(Point start, const std::vector<Point>& offsets) {
    PixelSet set;
    Point at = start;
    std::vector<Point> corners;
    for (Point o : offsets) corners.push_back({start.x + o.x, start.y + o.y});
    corners.push_back(start);
    set.insert({at.x, at.y});
    for (Point c : corners) {
        while (!(at == c)) {
            // Each difference of comparisons gives -1, 0 or 1, so one pass moves at most one pixel
            // on each axis. From (0,3) towards (3,0) the walk visits (1,2), (2,1) and (3,0).
            at.x += (c.x > at.x) - (c.x < at.x);
            at.y += (c.y > at.y) - (c.y < at.y);
            set.insert({at.x, at.y});
        }
    }
    return set;
}

TEST_F(ShapeString, TickMarkSetsExactlyItsSixPixels) {
    s.state.lastPoint = {561, 462};
    s.state.drawColour = 14;  // the draw colour does not apply to shapes
    RunShapeString(s, "C15F2E3");
    // F2 goes from (561,462) to (563,464) and E3 on to (566,461). The turning pixel belongs to
    // both strokes, which leaves six pixels.
    const PixelSet expected = {{561, 462}, {562, 463}, {563, 464},
                               {564, 463}, {565, 462}, {566, 461}};
    EXPECT_EQ(Drawn(), expected);
    ExpectAllColour(expected, 15);
    EXPECT_EQ(s.state.lastPoint, (Point{566, 461}));
    EXPECT_EQ(s.state.penColour, 15);
}

TEST_F(ShapeString, SegmentOutlinesCloseOnTheirStart) {
    struct Case {
        const char* text;
        Point start;
        std::vector<Point> corners;  // from the start, as the sprite construction lists them
        int width, height;
    };
    // In the first case, the pen starts at (0,3) and passes (3,0), (25,0), (28,3), (25,6) and
    // (3,6) before returning. Columns 0 to 28 and rows 0 to 6 give the 29 by 7 extent.
    const Case cases[] = {
        {"C12E3R22F3G3L22H3", {0, 3}, {{3, -3}, {25, -3}, {28, 0}, {25, 3}, {3, 3}}, 29, 7},
        {"C12F3D30G3H3U30E3", {3, 0}, {{3, 3}, {3, 33}, {0, 36}, {-3, 33}, {-3, 3}}, 7, 37},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so without this reset the second outline would be
        // compared together with the first one's pixels.
        SetGraphicsMode(s);
        s.state.lastPoint = c.start;
        RunShapeString(s, c.text);
        const PixelSet drawn = Drawn();
        EXPECT_EQ(drawn, Outline(c.start, c.corners)) << c.text;
        ExpectAllColour(drawn, 12);
        EXPECT_EQ(s.state.lastPoint, c.start) << c.text;
        EXPECT_EQ(s.state.penColour, 12) << c.text;
        ASSERT_FALSE(drawn.empty());
        // The minima start just past the far edges and the maxima below zero, so the first pixel
        // replaces all four.
        int minX = 640, maxX = -1, minY = 480, maxY = -1;
        for (auto [x, y] : drawn) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        EXPECT_EQ(maxX - minX + 1, c.width) << c.text;
        EXPECT_EQ(maxY - minY + 1, c.height) << c.text;
    }
}

TEST_F(ShapeString, PenColourCarriesOverAndTakesTheLowFourBits) {
    s.state.lastPoint = {10, 10};
    RunShapeString(s, "C28");  // 28 is colour 12
    EXPECT_EQ(s.state.penColour, 12);
    RunShapeString(s, "R2");
    EXPECT_EQ(Drawn(), (PixelSet{{10, 10}, {11, 10}, {12, 10}}));
    ExpectAllColour(Drawn(), 12);
}

TEST_F(ShapeString, MovesWithoutNumberLowerCaseAndBlanks) {
    s.state.lastPoint = {100, 100};
    RunShapeString(s, "c9 u d l r e f g h");
    // Each of the eight moves covers one pixel and the pen comes back where it started.
    EXPECT_EQ(s.state.lastPoint, (Point{100, 100}));
    // The pen goes to (100,99), back, to (99,100), back, then to (101,99), (102,100), (101,101)
    // and home. Revisited pixels collapse in the set, leaving six.
    EXPECT_EQ(Drawn(),
              (PixelSet{{100, 100}, {100, 99}, {99, 100}, {101, 99}, {102, 100}, {101, 101}}));
    ExpectAllColour(Drawn(), 9);
}

TEST_F(ShapeString, StrokesAreClippedAndThePenMayLeaveTheSurface) {
    s.state.lastPoint = {637, 1};
    RunShapeString(s, "R5U3");
    EXPECT_EQ(s.state.lastPoint, (Point{642, -2}));
    EXPECT_EQ(Drawn(), (PixelSet{{637, 1}, {638, 1}, {639, 1}}));
}

TEST_F(ShapeString, RefusesUnknownCommandsAndMalformedNumbers) {
    const char* refused[] = {"X", "C", "B5", "U1Q", "R99999", "TA90", "C15F2E3;", "M10,10", "-3"};
    for (const char* text : refused) {
        try {
            RunShapeString(s, text);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining strings are still tried.
            ADD_FAILURE() << text << " was accepted";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kIllegalCall) << text;
            EXPECT_EQ(std::string(e.what()), "illegal function call (error 5) in RunShapeString(" +
                                                 std::string(text) + ")");
        }
    }
}

}  // namespace
}  // namespace naj

namespace naj {
namespace {

TEST(ShapeStringRange, APenDrivenPastTheGameIntegersIsRefused) {
    ScreenSurface s;
    SetGraphicsMode(s);
    s.state.lastPoint = {32000, 0};
    RunShapeString(s, "R767");  // to 32767, the last game integer
    EXPECT_EQ(s.state.lastPoint, (Point{32767, 0}));
    EXPECT_THROW(RunShapeString(s, "R1"), PlatformError);
    s.state.lastPoint = {0, -32000};
    // -32000 - 769 is -32769, one below the smallest 16-bit integer, so the lower end is held as
    // tightly as the upper one.
    EXPECT_THROW(RunShapeString(s, "U769"), PlatformError);
}

}  // namespace
}  // namespace naj
