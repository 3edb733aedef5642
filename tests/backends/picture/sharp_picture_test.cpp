#include "backends/picture/sharp_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace naj {
namespace {

// How many screen pixels each picture pixel is shown by: its own (weight 0) and half of each it
// shares with a neighbour, counted in 256ths.
std::vector<int> ShownSizes(const SharpAxis& a, int size) {
    std::vector<int> sizes(size, 0);
    for (size_t i = 0; i < a.at.size(); i++) {
        sizes[a.at[i]] += 256 - a.weight[i];
        if (a.weight[i]) sizes[a.at[i] + 1] += a.weight[i];
    }
    return sizes;
}

// At sizes where no whole factor fits, each picture pixel comes out the same size within a few
// tenths of a screen pixel (where the nearest pixel would make some a whole pixel wider than
// others); and at a whole factor, all of them exactly that many pixels, unblended.
TEST(SharpPicture, EveryPicturePixelIsShownTheSameSize) {
    const struct {
        int size, out;
    } cases[] = {{640, 1024}, {640, 1366}, {480, 768},  {640, 1500}, {480, 1125},
                 {480, 1080}, {640, 560},  {640, 1280}, {480, 1440}, {640, 641}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " to " << c.out);
        const int factor = std::max(1, (c.out + c.size - 1) / c.size);
        const SharpAxis a = MakeSharpAxis(c.size, factor, c.out);
        const std::vector<int> sizes = ShownSizes(a, c.size);
        const auto [least, most] = std::minmax_element(sizes.begin(), sizes.end());
        EXPECT_LE(*most - *least, 96) << *least << " to " << *most << " 256ths";
        if (c.out % c.size == 0) {
            EXPECT_EQ(*least, 256 * (c.out / c.size));
            EXPECT_EQ(*most, *least);
        }
        // Each screen pixel blends neighbours only, and in order.
        for (size_t i = 1; i < a.at.size(); i++) EXPECT_LE(a.at[i - 1], a.at[i]);
        EXPECT_EQ(a.at.front(), 0);
        EXPECT_EQ(a.at.back() + (a.weight.back() ? 1 : 0), c.size - 1);
    }
}

// Each picture pixel reaches exactly the screen pixels that take something of it, and one that
// no screen pixel takes (the picture made smaller) reaches those of its neighbour.
TEST(SharpPicture, EachPicturePixelReachesTheScreenPixelsThatTakeIt) {
    for (const auto& [size, out] : std::map<int, int>{{640, 1366}, {640, 560}}) {
        SCOPED_TRACE(out);
        const SharpAxis a = MakeSharpAxis(size, std::max(1, (out + size - 1) / size), out);
        for (int p = 0; p < size; p++) {
            ASSERT_LE(a.first[p], a.last[p]) << p;
            for (int i = 0; i < out; i++) {
                const bool takes = a.at[i] == p || (a.weight[i] && a.at[i] + 1 == p);
                if (takes) {
                    EXPECT_TRUE(a.first[p] <= i && i <= a.last[p]) << p << " " << i;
                }
            }
        }
    }
}

// A picture of two colours for the tests below, changed where `seed` says.
std::vector<uint32_t> Picture(int seed) {
    std::vector<uint32_t> p(kScreenWidth * kScreenHeight, 0xFF000000u);
    std::srand(static_cast<unsigned>(seed));
    for (int n = 0; n < 40; n++) {
        const int x = std::rand() % 600, y = std::rand() % 440, w = 1 + std::rand() % 40;
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(std::rand() & 0xFFFFFF);
        for (int r = y; r < y + 1 + std::rand() % 40; r++) {
            std::fill_n(p.begin() + r * kScreenWidth + x, w, colour);
        }
    }
    return p;
}

// The screen brought up to date part by part, wherever the parts are, is the screen made anew;
// and the part it says it drew holds all that changed.
TEST(SharpPicture, UpdatedWhereItChangedIsTheWholePictureMadeAnew) {
    const struct {
        int factor, width, height;
    } sizes[] = {{2, 1024, 768}, {3, 1500, 1125}, {1, 560, 420}, {2, 1280, 960}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        SharpPicture kept(size.factor, size.width, size.height);
        std::vector<uint32_t> picture = Picture(0);
        kept.Update(picture.data(), {0, 0, 1, 1});  // the first time, all of it
        for (int step = 1; step <= 6; step++) {
            const std::vector<uint32_t> next = Picture(step);
            std::array<RowChange, kScreenHeight> rows{};
            for (int y = 0; y < kScreenHeight; y++) {
                int from = kScreenWidth, to = 0;
                for (int x = 0; x < kScreenWidth; x++) {
                    if (picture[y * kScreenWidth + x] != next[y * kScreenWidth + x]) {
                        from = std::min(from, x);
                        to = x + 1;
                    }
                }
                if (to > 0) rows[y] = {static_cast<uint16_t>(from), static_cast<uint16_t>(to)};
            }
            picture = next;
            std::vector<uint32_t> before(kept.pixels(), kept.pixels() + size.width * size.height);
            std::vector<PictureChange> drawn;
            for (const PictureChange& part : ChangedParts(rows.data())) {
                drawn.push_back(kept.Update(picture.data(), part));
            }
            SharpPicture anew(size.factor, size.width, size.height);
            anew.Update(picture.data(), {});
            for (int y = 0; y < size.height; y++) {
                for (int x = 0; x < size.width; x++) {
                    const size_t at = static_cast<size_t>(y) * size.width + x;
                    ASSERT_EQ(kept.pixels()[at], anew.pixels()[at]) << x << "," << y;
                    if (before[at] == anew.pixels()[at]) continue;
                    const bool inside = std::any_of(drawn.begin(), drawn.end(), [&](auto r) {
                        return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
                    });
                    ASSERT_TRUE(inside) << x << "," << y;
                }
            }
        }
    }
}

// Where two picture pixels meet, the screen pixel between them is their blend by its weight, each
// of the four bytes on its own; elsewhere a screen pixel is its picture pixel.
TEST(SharpPicture, ScreenPixelsBetweenTwoPicturePixelsBlendThem) {
    std::vector<uint32_t> picture(kScreenWidth * kScreenHeight, 0xFF000000u);
    for (int y = 0; y < kScreenHeight; y++) {
        for (int x = 1; x < kScreenWidth; x += 2) picture[y * kScreenWidth + x] = 0xFFFF8040u;
    }
    SharpPicture s(2, 1024, 480 * 2);
    s.Update(picture.data(), {});
    const SharpAxis a = MakeSharpAxis(kScreenWidth, 2, 1024);
    for (int i = 0; i < 1024; i++) {
        const uint32_t left = picture[a.at[i]], w = a.weight[i];
        uint32_t want = left;
        if (w) {
            const uint32_t right = picture[a.at[i] + 1];
            want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t l = (left >> shift) & 0xFF, r = (right >> shift) & 0xFF;
                want |= ((l * (256 - w) + r * w) >> 8) << shift;
            }
        }
        ASSERT_EQ(s.pixels()[5 * 1024 + i], want) << i;
    }
}

// What changed in rows next to each other is one part, unless a row changed far to the side of
// the rows above it.
TEST(SharpPicture, ChangedRowsMakeFewPartsAndLittleOfWhatDidNotChange) {
    std::array<RowChange, kScreenHeight> rows{};
    rows[10] = {100, 140};
    rows[11] = {102, 141};
    rows[12] = {300, 320};  // another ball's edge: a part of its own
    rows[13] = {300, 326};
    rows[479] = {0, 640};
    EXPECT_EQ(ChangedParts(rows.data()),
              (std::vector<PictureChange>{{100, 10, 41, 2}, {300, 12, 26, 2}, {0, 479, 640, 1}}));
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](RowChange r) { return r.to == 0; }));
    EXPECT_TRUE(ChangedParts(rows.data()).empty());
}

// Parts near each other are put as one where that puts few pixels more; parts far apart, or
// that would take in much of what did not change, stay apart.
TEST(SharpPicture, NearPartsAreJoinedForOnePut) {
    const struct {
        const char* name;
        std::vector<PictureChange> parts, joined;
    } cases[] = {
        {"none", {}, {}},
        {"a ball's bands, one above the other",
         {{100, 10, 40, 3}, {98, 13, 44, 2}, {100, 15, 40, 3}},
         {{98, 10, 44, 8}}},
        {"two balls far apart",
         {{0, 0, 40, 40}, {600, 400, 40, 40}},
         {{0, 0, 40, 40}, {600, 400, 40, 40}}},
        {"each of two balls' bands in turn",
         {{10, 0, 40, 4}, {500, 1, 40, 4}, {10, 4, 40, 4}, {500, 5, 40, 4}},
         {{10, 0, 40, 8}, {500, 1, 40, 8}}},
        {"a line across the picture and a ball below it",
         {{0, 100, 640, 1}, {300, 130, 40, 40}},
         {{0, 100, 640, 1}, {300, 130, 40, 40}}},
        {"one within another", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PictureChange> parts = c.parts;
        JoinNearParts(parts, 256);
        EXPECT_EQ(parts, c.joined);
        // Every pixel of a part is in one put.
        for (const PictureChange& p : c.parts) {
            EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const PictureChange& q) {
                return q.x <= p.x && q.y <= p.y && p.x + p.width <= q.x + q.width &&
                       p.y + p.height <= q.y + q.height;
            }));
        }
    }
}

}  // namespace
}  // namespace naj
