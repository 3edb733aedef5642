// The sprites built at start-up, read pixel by pixel straight from their buffers, so that the
// buffer layout the play loop copies around is checked along with the images.
#include "assets/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "backends/headless/headless_backend.h"
#include "runtime/platform.h"

namespace naj {
namespace {

// Colour of pixel (i, j): plane p in bit 7 - i%8 of byte ceil(w/8) * (4j + 3 - p) + i/8 after the
// four header bytes; bytes are the low and high halves of the elements.
int PixelOf(std::span<const int16_t> buffer, int i, int j) {
    const int w = buffer[0];
    const int rowBytes = (w + 7) / 8;
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
        const int byte = 4 + rowBytes * (4 * j + (3 - plane)) + i / 8;
        const auto element = static_cast<uint16_t>(buffer[static_cast<size_t>(byte / 2)]);
        const int value = byte % 2 == 0 ? element & 0xFF : element >> 8;
        if ((value >> (7 - i % 8)) & 1) colour |= 1 << plane;
    }
    return colour;
}

constexpr int16_t kUntouched = 0x5A5A;

class SpritesTest : public ::testing::Test {
  protected:
    SpritesTest() : platform_(backend_, ::testing::TempDir() + "najcas-sprites-NAJ.CAS") {
        // Marks every element, so that what the captures leave alone shows.
        for (auto* b : Balls()) b->fill(kUntouched);
        for (auto* f : Faces()) f->fill(kUntouched);
        sprites_.SegmentHorizontal.fill(kUntouched);
        sprites_.SegmentVertical.fill(kUntouched);
        BuildSprites(platform_, sprites_);
    }

    std::array<BallBuffer*, 8> Balls() {
        return {&sprites_.BallRed,    &sprites_.FallingBall,   &sprites_.BallMagenta,
                &sprites_.BallGreen,  &sprites_.BallLightBlue, &sprites_.BallBrown,
                &sprites_.BallYellow, &sprites_.BallLightRed};
    }
    std::array<FaceBuffer*, 3> Faces() {
        return {&sprites_.FaceLookRight, &sprites_.FaceLookLeft, &sprites_.FaceLookUp};
    }

    HeadlessBackend backend_;
    Platform platform_;
    Sprites sprites_;
};

template <size_t N>
void ExpectHeaderAndExtent(const std::array<int16_t, N>& buffer, int w, int h, size_t elements,
                           const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(buffer[0], w);
    EXPECT_EQ(buffer[1], h);
    // The last used element lies in the image's black bottom-right corner, so it is written as 0.
    EXPECT_EQ(buffer[elements - 1], 0);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<ptrdiff_t>(elements), buffer.end(),
                            [](int16_t e) { return e == kUntouched; }))
        << "elements from " << elements << " on must be left alone";
}

TEST_F(SpritesTest, HeadersAndSizesFitTheBuffers) {
    for (auto* ball : Balls()) ExpectHeaderAndExtent(*ball, 45, 45, 542, "ball");
    for (auto* face : Faces()) ExpectHeaderAndExtent(*face, 49, 49, 688, "face");
    ExpectHeaderAndExtent(sprites_.SegmentHorizontal, 29, 7, 58, "SegmentHorizontal");
    ExpectHeaderAndExtent(sprites_.SegmentVertical, 7, 37, 76, "SegmentVertical");
}

TEST_F(SpritesTest, BallsAreSolidDiscsOfTheirColours) {
    const std::pair<const BallBuffer*, int> balls[] = {
        {&sprites_.BallRed, 4},     {&sprites_.FallingBall, 4},   {&sprites_.BallMagenta, 5},
        {&sprites_.BallGreen, 2},   {&sprites_.BallLightBlue, 9}, {&sprites_.BallBrown, 6},
        {&sprites_.BallYellow, 14}, {&sprites_.BallLightRed, 12}};
    for (const auto& [ball, c] : balls) {
        SCOPED_TRACE("colour " + std::to_string(c));
        for (int j = 0; j < 45; ++j) {
            for (int i = 0; i < 45; ++i) {
                const int d2 = (i - 22) * (i - 22) + (j - 22) * (j - 22);
                const int pixel = PixelOf(*ball, i, j);
                if (d2 <= 21 * 21) {
                    ASSERT_EQ(pixel, c) << "inside at " << i << "," << j;
                } else if (d2 > 23 * 23) {
                    ASSERT_EQ(pixel, 0) << "outside at " << i << "," << j;
                } else {
                    ASSERT_TRUE(pixel == 0 || pixel == c) << "edge at " << i << "," << j;
                }
            }
        }
        for (auto [i, j] : {std::pair{22, 0}, {0, 22}, {44, 22}, {22, 44}}) {
            EXPECT_EQ(PixelOf(*ball, i, j), c) << "rim at " << i << "," << j;
        }
        for (auto [i, j] : {std::pair{0, 0}, {44, 0}, {0, 44}, {44, 44}}) {
            EXPECT_EQ(PixelOf(*ball, i, j), 0) << "corner at " << i << "," << j;
        }
    }
    EXPECT_EQ(sprites_.BallRed, sprites_.FallingBall);
}

struct FaceCase {
    const char* name;
    FaceBuffer Sprites::*buffer;
    Point pupils[2];
};

const FaceCase kFaces[] = {
    {"FaceLookRight", &Sprites::FaceLookRight, {{14, 14}, {36, 14}}},
    {"FaceLookLeft", &Sprites::FaceLookLeft, {{10, 14}, {32, 14}}},
    {"FaceLookUp", &Sprites::FaceLookUp, {{12, 13}, {34, 13}}},
};

// A pupil is a radius-2 ring with its inside: the 5 x 5 square without its corners.
bool InPupil(Point centre, int x, int y) {
    const int dx = std::abs(x - centre.x);
    const int dy = std::abs(y - centre.y);
    return dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2);
}

TEST_F(SpritesTest, EachFaceHasExactlyItsTwoBlackPupils) {
    for (const auto& face : kFaces) {
        SCOPED_TRACE(face.name);
        const auto& buffer = sprites_.*face.buffer;
        int black = 0;
        for (int y = 0; y < 49; ++y) {
            for (int x = 0; x < 49; ++x) {
                // Inside the rim the head is never black but for the pupils.
                if ((x - 24) * (x - 24) + (y - 24) * (y - 24) > 22 * 22) continue;
                const bool pupil = InPupil(face.pupils[0], x, y) || InPupil(face.pupils[1], x, y);
                const int pixel = PixelOf(buffer, x, y);
                EXPECT_EQ(pixel == 0, pupil) << "at " << x << "," << y << " colour " << pixel;
                black += pixel == 0;
            }
        }
        EXPECT_EQ(black, 2 * 21);
        // Below the pupils of every view the eyes are yellow.
        EXPECT_EQ(PixelOf(buffer, 12, 19), 14);
        EXPECT_EQ(PixelOf(buffer, 34, 19), 14);
    }
    // The first face's pupils were painted over for the second.
    EXPECT_EQ(PixelOf(sprites_.FaceLookLeft, 14, 14), 14);
    EXPECT_EQ(PixelOf(sprites_.FaceLookLeft, 36, 14), 14);
}

TEST_F(SpritesTest, FacesHaveGreyRimBlueInsideRedMouthAndNose) {
    for (const auto& face : kFaces) {
        SCOPED_TRACE(face.name);
        const auto& buffer = sprites_.*face.buffer;
        // Each row meets the rim first from either side, then the blue inside.
        for (int y = 0; y < 49; ++y) {
            int left = 0;
            while (left < 49 && PixelOf(buffer, left, y) == 0) ++left;
            int right = 48;
            while (right >= 0 && PixelOf(buffer, right, y) == 0) --right;
            ASSERT_LT(left, 49) << "row " << y << " is empty";
            EXPECT_EQ(PixelOf(buffer, left, y), 7) << "row " << y;
            EXPECT_EQ(PixelOf(buffer, right, y), 7) << "row " << y;
            while (left < right && PixelOf(buffer, left, y) == 7) ++left;
            while (right > left && PixelOf(buffer, right, y) == 7) --right;
            if (left < right) {
                EXPECT_EQ(PixelOf(buffer, left, y), 1) << "row " << y;
                EXPECT_EQ(PixelOf(buffer, right, y), 1) << "row " << y;
            }
        }
        for (auto [x, y] : {std::pair{24, 4}, {4, 24}, {44, 24}, {24, 44}, {24, 32}}) {
            EXPECT_EQ(PixelOf(buffer, x, y), 1) << "inside at " << x << "," << y;
        }
        // The mouth, 15 x 2 pixels, with blue around it.
        for (int y = 34; y <= 37; ++y) {
            for (int x = 15; x <= 31; ++x) {
                const bool mouth = (y == 35 || y == 36) && x >= 16 && x <= 30;
                EXPECT_EQ(PixelOf(buffer, x, y), mouth ? 12 : 1) << "at " << x << "," << y;
            }
        }
        // The nose: a yellow stroke from (24,20) down to the white base from (21,28) to (25,28),
        // one pixel a row, moving left.
        int lastX = 24;
        for (int y = 20; y <= 27; ++y) {
            int count = 0;
            int at = -1;
            for (int x = 18; x <= 27; ++x) {
                if (PixelOf(buffer, x, y) == 14) {
                    ++count;
                    at = x;
                }
            }
            EXPECT_EQ(count, 1) << "row " << y;
            EXPECT_TRUE(at <= lastX && at >= 21) << "row " << y << " at " << at;
            lastX = at;
        }
        EXPECT_EQ(PixelOf(buffer, 24, 20), 14);
        for (int x = 19; x <= 27; ++x) {
            EXPECT_EQ(PixelOf(buffer, x, 28), x >= 21 && x <= 25 ? 15 : 1) << "base at " << x;
        }
    }
}

TEST_F(SpritesTest, SegmentsAreTheirHexagons) {
    const auto& h = sprites_.SegmentHorizontal;
    for (int r = 0; r < 7; ++r) {
        for (int x = 0; x < 29; ++x) {
            const bool set = x >= std::abs(3 - r) && x <= 28 - std::abs(3 - r);
            EXPECT_EQ(PixelOf(h, x, r), set ? 12 : 0) << "horizontal at " << x << "," << r;
        }
    }
    const auto& v = sprites_.SegmentVertical;
    for (int y = 0; y < 37; ++y) {
        const int from = y <= 2 ? 3 - y : y <= 33 ? 0 : y - 33;
        const int to = y <= 2 ? 3 + y : y <= 33 ? 6 : 39 - y;
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(PixelOf(v, x, y), x >= from && x <= to ? 12 : 0)
                << "vertical at " << x << "," << y;
        }
    }
}

TEST_F(SpritesTest, LeavesOnlyTheVerticalSegmentOnScreenInDrawColourWhite) {
    const ScreenSurface& s = platform_.surface();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int expected = x < 7 && y < 37 ? PixelOf(sprites_.SegmentVertical, x, y) : 0;
            ASSERT_EQ(s.at(x, y), expected) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(s.state.drawColour, 15);
}

}  // namespace
}  // namespace naj
