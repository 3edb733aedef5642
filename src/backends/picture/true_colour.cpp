/*
 * Turns a surface of colour numbers into 32-bit words, either all of it or only where it differs
 * from a picture kept earlier. Both ways look pixels up two at a time in a table built from the
 * surface's palette. The public functions only choose the word order, given as a template
 * argument. Updating relies on `out` already holding the words of `shown`: pixels that compare
 * equal are not written again, so the two must be kept together from one call to the next.
 */
#include "backends/picture/true_colour.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace naj {

namespace {

template <uint32_t (*Word)(uint8_t)>
void Convert(const ScreenSurface& s, uint32_t* out) {
    // Sixteen words, then every pair of neighbouring pixels in one look-up of the 256 pairs; the
    // colour numbers are masked so that a stray value above 15 still reads inside the table.
    std::array<uint32_t, 16> words;
    for (size_t k = 0; k < words.size(); ++k) words[k] = Word(s.palette[k]);
    std::array<uint64_t, 256> pairs;
    for (size_t k = 0; k < pairs.size(); ++k) {
        // The low four bits of the index are the left pixel, the high four the right: index 0x21
        // holds word 1 in its low half and word 2 in its high half.
        pairs[k] = uint64_t{words[k & 15]} | uint64_t{words[k >> 4]} << 32;
    }
    const uint8_t* pixels = s.pixels.data();
    // Taking two pixels a step needs an even number of them, or the last step would read and write
    // past the end.
    for (size_t i = 0; i < s.pixels.size(); i += 2) {
        const uint64_t two = pairs[(pixels[i] & 15) | (pixels[i + 1] & 15) << 4];
        std::memcpy(out + i, &two, sizeof two);  // the left pixel in the low word
    }
}

template <uint32_t (*Word)(uint8_t)>
PictureChange Update(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out, RowChange* rows,
                     const DrawnArea* drawn) {
    // A new palette changes the words of pixels whose numbers stayed the same, which comparing
    // numbers can't find, so everything is converted and `drawn` is not consulted.
    if (now.palette != shown.palette) {
        Convert<Word>(now, out);
        shown.pixels = now.pixels;
        shown.palette = now.palette;
        if (rows) std::fill(rows, rows + kScreenHeight, RowChange{0, kScreenWidth});
        return PictureChange{0, 0, kScreenWidth, kScreenHeight};
    }
    // Cleared first, since a `to` of 0 marks a row in which no change has been found yet.
    if (rows) std::fill(rows, rows + kScreenHeight, RowChange{});
    std::array<uint32_t, 16> words;
    for (size_t k = 0; k < words.size(); ++k) words[k] = Word(now.palette[k]);
    std::array<uint64_t, 256> pairs;
    for (size_t k = 0; k < pairs.size(); ++k) {
        pairs[k] = uint64_t{words[k & 15]} | uint64_t{words[k >> 4]} << 32;
    }
    // Only the blocks drawn on are looked at (every one without `drawn`), 32 pixels of a row
    // together, and only where they changed each run of eight on its own.
    constexpr size_t kRun = 8, kBlock = DrawnArea::kBlockColumns, kWidth = kScreenWidth;
    static_assert(kBlock % kRun == 0 && kBlock == 4 * kRun);
    // The bounds start inside out, so that the first changed run sets them all.
    size_t left = kWidth, right = 0, top = kScreenHeight, bottom = 0;
    const uint8_t* from = now.pixels.data();
    uint8_t* to = shown.pixels.data();
    for (size_t band = 0; band < kScreenHeight / DrawnArea::kBandRows; ++band) {
        const uint32_t blocks = drawn ? drawn->bands[band] : DrawnArea::kAllBlocks;
        if (blocks == 0) continue;
        for (size_t y = band * DrawnArea::kBandRows; y < (band + 1) * DrawnArea::kBandRows; ++y) {
            // Takes the set bits from the lowest up, clearing one each time: blocks 0b10100 give
            // columns 64 and then 128.
            for (uint32_t rest = blocks; rest != 0; rest &= rest - 1) {
                const size_t start =
                    y * kWidth + static_cast<size_t>(std::countr_zero(rest)) * kBlock;
                uint64_t a[4], b[4];
                std::memcpy(a, from + start, kBlock);
                std::memcpy(b, to + start, kBlock);
                if (((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0) continue;
                for (size_t i = start; i < start + kBlock; i += kRun) {
                    if (a[(i - start) / kRun] == b[(i - start) / kRun]) continue;
                    // `shown` follows along with `out`, so that the next call compares against
                    // what was converted here.
                    std::memcpy(to + i, from + i, kRun);
                    for (size_t j = 0; j < kRun; j += 2) {
                        const uint64_t two =
                            pairs[(from[i + j] & 15) | (from[i + j + 1] & 15) << 4];
                        std::memcpy(out + i + j, &two, sizeof two);
                    }
                    const size_t x = i % kWidth;
                    if (rows) {
                        // Runs come from left to right, so the first sets `from` and each later
                        // one just moves `to`: changes at columns 8 and 40 give 8 to 48.
                        if (rows[y].to == 0) rows[y].from = static_cast<uint16_t>(x);
                        rows[y].to = static_cast<uint16_t>(x + kRun);
                    }
                    left = std::min(left, x);
                    right = std::max(right, x + kRun);
                    top = std::min(top, y);
                    // Rows are visited downwards, so the latest one is the lowest and needs no
                    // comparison.
                    bottom = y + 1;
                }
            }
        }
    }
    if (bottom == 0) return PictureChange{};
    return PictureChange{static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

}  // namespace

uint32_t PaletteArgb(uint8_t value) {
    const Rgb c = PaletteRgb(value);
    // Each part is widened before its shift; pure red, 255, gives 0xFFFF0000 here and 0xFF0000FF
    // in PaletteAbgr.
    return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

uint32_t PaletteAbgr(uint8_t value) {
    const Rgb c = PaletteRgb(value);
    return 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
}

void SurfaceToArgb(const ScreenSurface& s, uint32_t* out) {
    Convert<PaletteArgb>(s, out);
}

void SurfaceToAbgr(const ScreenSurface& s, uint32_t* out) {
    Convert<PaletteAbgr>(s, out);
}

PictureChange UpdateArgb(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out,
                         RowChange* rows, const DrawnArea* drawn) {
    return Update<PaletteArgb>(now, shown, out, rows, drawn);
}

PictureChange UpdateAbgr(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out,
                         RowChange* rows, const DrawnArea* drawn) {
    return Update<PaletteAbgr>(now, shown, out, rows, drawn);
}

}  // namespace naj
