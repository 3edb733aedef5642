// Draws texts with the game's two fonts. Every glyph row is drawn as 8-pixel lines that change
// only the glyph's set pixels, a whole glyph in one drawing call.
#include "assets/text_renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "assets/fonts.h"
#include "runtime/platform.h"

namespace naj {

namespace {

// Č Ć Š Đ Ž č ć š đ ž in code page 852, and the same letters at their 7-bit YUSCII places.
constexpr std::string_view kCp852Letters = "\xAC\x8F\xE6\xD1\xA6\x9F\x86\xE7\xD0\xA7";
constexpr std::string_view kYusciiLetters = "^][\\@~}{|`";

// Widens 4 bits to 8 by doubling each one: the large sizes draw each glyph pixel two wide.
constexpr std::array<uint8_t, 16> kNibbleDoubling = {
    0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F, 0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};

void ApplySize(TextSettings& settings, int sizeCode) {
    if (sizeCode < 17) {
        settings.charAdvance = 8;
        settings.boxRows = sizeCode;
        settings.glyphRows = sizeCode;
        settings.rowRepeat = 0;
    } else if (sizeCode == 32) {
        settings.charAdvance = 16;
        settings.boxRows = 16;
        settings.glyphRows = 16;
        settings.rowRepeat = 3;
    } else if (sizeCode == 64) {
        settings.charAdvance = 16;
        settings.boxRows = 24;
        settings.glyphRows = 16;
        settings.rowRepeat = 3;
    } else {
        settings.charAdvance = 24;
        settings.boxRows = 24;
        settings.glyphRows = 16;
        settings.rowRepeat = 4;
    }
    settings.sizeCode = sizeCode;
}

// The glyph number of a character: its place in the fonts' order, 0 (blank) when it has none.
int GlyphOf(const Fonts& fonts, char ch) {
    const size_t letter = kCp852Letters.find(ch);
    if (letter != std::string_view::npos) ch = kYusciiLetters[letter];
    const size_t k = fonts.characterOrder.find(ch);
    return k == std::string::npos ? 0 : static_cast<int>(k) + 1;
}

}  // namespace

void DrawText(Platform& p, const Fonts& fonts, TextSettings& settings, std::string_view text,
              int16_t& x, int y, int colourCode, int sizeCode) {
    if (text.empty()) return;
    if (sizeCode != settings.sizeCode) ApplySize(settings, sizeCode);
    const int c = colourCode & 15;
    const int b = colourCode / 16;

    // A row with no bit set changes no pixel, only the last point: it is left out, and `skipped`
    // remembers it so that the text's very last row still leaves the last point where it belongs.
    bool skipped = false;
    Point lastRow{};
    for (const char ch : text) {
        const int k = GlyphOf(fonts, ch);
        if (b != 0) {
            const int bottom = settings.rowRepeat == 0
                                   ? y + settings.boxRows - 1
                                   : y + (settings.boxRows - 1) * settings.glyphRows / 8;
            p.DrawLine(Point{x, y - 2}, Point{x + settings.charAdvance - 1, bottom}, b,
                       LineForm::FilledBox);
        }
        // Each row as 16 pixels, bit 15 leftmost: the small sizes use the left 8 only, the large
        // ones draw each glyph pixel two wide and every row rowRepeat lines high.
        std::array<uint16_t, 16> rows{};
        const int n = std::clamp(settings.glyphRows, 0, static_cast<int>(rows.size()));
        uint16_t anyBit = 0;
        for (int r = 0; r < n; ++r) {
            const int v = (sizeCode <= 8 ? fonts.smallFont[k][r] : fonts.largeFont[k][r]) & 0xFF;
            const int bits = settings.rowRepeat == 0
                                 ? v << 8
                                 : kNibbleDoubling[v / 16] << 8 | kNibbleDoubling[v & 15];
            rows[r] = static_cast<uint16_t>(bits);
            anyBit = static_cast<uint16_t>(anyBit | bits);
        }
        const int repeat = std::max(settings.rowRepeat, 1);
        if (anyBit != 0) p.DrawGlyph(x, y, std::span(rows.data(), n), repeat, c);
        if (n > 0) {
            // The last row drawn is its right half at the large sizes.
            const uint16_t last = rows[n - 1];
            const bool large = settings.rowRepeat != 0;
            skipped = (large ? last & 0xFF : last >> 8) == 0;
            lastRow = {large ? x + 8 : x, y + n * repeat - 1};
        }
        x = static_cast<int16_t>(x + settings.charAdvance);
    }
    if (skipped) {
        p.DrawLine(lastRow, Point{lastRow.x + 7, lastRow.y}, c, LineForm::Line, 0);
    }
}

}  // namespace naj
