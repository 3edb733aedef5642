// What the scenario tests share: demo texts, start times with a chosen fall of the random
// numbers, and checks of glyphs and sprites in shots against the game's own figures.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "backends/picture/png_writer.h"
#include "runtime/clock.h"
#include "support/run_program.h"

namespace naj::testing {

// Rows of the large font for the glyphs the clocks and panels show (the game's glyph table).
using GlyphRows = std::array<uint8_t, 16>;
inline GlyphRows LargeGlyph(char c) {
    switch (c) {
        case '0':
            return {0, 0, 0x7C, 0xC6, 0xC6, 0xCE, 0xD6, 0xD6, 0xE6, 0xC6, 0xC6, 0x7C};
        case '1':
            return {0, 0, 0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E};
        case '2':
            return {0, 0, 0x7C, 0xC6, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0xC6, 0xFE};
        case '5':
            return {0, 0, 0xFE, 0xC0, 0xC0, 0xC0, 0xFC, 0x0E, 0x06, 0x06, 0xC6, 0x7C};
        case '7':
            return {0, 0, 0xFE, 0xC6, 0x06, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x30};
        case '9':
            return {0, 0, 0x7C, 0xC6, 0xC6, 0xC6, 0x7E, 0x06, 0x06, 0x06, 0x0C, 0x78};
        case ':':
            return {0, 0, 0, 0, 0x18, 0x18, 0, 0, 0, 0x18, 0x18};
        case '.':
            return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18};
        case '%':
            return {0, 0, 0, 0, 0xC2, 0xC6, 0x0C, 0x18, 0x30, 0x60, 0xC6, 0x86};
        case '^':
            return {0x36, 0x18, 0, 0x3C, 0x66, 0xC2, 0xC0, 0xC0, 0xC0, 0xC2, 0x66, 0x3C};
        default:
            return {};
    }
}

inline uint8_t Pixel(const PngImage& img, int x, int y) {
    return img.indices[static_cast<size_t>(y * img.width + x)];
}

// Every set pixel of the glyph of `c` drawn at (x, y) has colour `colour`: at size 16 one pixel
// a glyph pixel, at size 32 a block 2 wide and 3 high.
inline ::testing::AssertionResult GlyphAt(const PngImage& img, char c, int x, int y, int colour,
                                          int size) {
    const GlyphRows rows = LargeGlyph(c);
    const int w = size == 32 ? 2 : 1, h = size == 32 ? 3 : 1;
    int lit = 0;
    for (int r = 0; r < 16; ++r) {
        for (int j = 0; j < 8; ++j) {
            if (!(rows[static_cast<size_t>(r)] & (0x80 >> j))) continue;
            for (int dy = 0; dy < h; ++dy) {
                for (int dx = 0; dx < w; ++dx) {
                    const int px = x + j * w + dx, py = y + r * h + dy;
                    if (Pixel(img, px, py) != colour)
                        return ::testing::AssertionFailure()
                               << "glyph '" << c << "' at (" << x << "," << y << "): pixel (" << px
                               << "," << py << ") is " << int(Pixel(img, px, py)) << ", not "
                               << colour;
                    ++lit;
                }
            }
        }
    }
    if (lit == 0) return ::testing::AssertionFailure() << "no glyph rows for '" << c << "'";
    return ::testing::AssertionSuccess();
}

// Each character of `text` drawn from (x, y) with the advance of its size (8 or 16).
inline ::testing::AssertionResult TextAt(const PngImage& img, const std::string& text, int x, int y,
                                         int colour, int size) {
    for (char c : text) {
        if (c != ' ') {
            auto r = GlyphAt(img, c, x, y, colour, size);
            if (!r) return r << " in \"" << text << "\"";
        }
        x += size == 32 ? 16 : 8;
    }
    return ::testing::AssertionSuccess();
}

// A demo text: the header, the start, the record and the items.
inline std::string DemoText(const std::string& start, const std::string& record,
                            const std::string& items) {
    return "najcas-demo 1\nstart " + start + "\nrecord " + record + "\n" + items;
}

// The random numbers after seeding with the clock at start tick k, in the order the game draws
// them: the first ball's column, then three for each launch.
class RandomFall {
  public:
    explicit RandomFall(int64_t startTick) {
        state_ = std::bit_cast<uint32_t>(
            static_cast<float>(static_cast<double>(startTick % kTicksPerDay) * kTickSeconds));
    }
    double Next() {
        state_ = state_ * 134775813u + 1u;
        return static_cast<double>(state_ >> 1) / 2147483648.0;
    }

  private:
    uint32_t state_;
};

// The first start tick from `from` on whose random numbers satisfy `ok`.
inline int64_t FindStart(int64_t from, const std::function<bool(RandomFall&)>& ok) {
    for (int64_t k = from; k < from + 200000; ++k) {
        RandomFall fall(k);
        if (ok(fall)) return k;
    }
    ADD_FAILURE() << "no start tick found";
    return from;
}

}  // namespace naj::testing
