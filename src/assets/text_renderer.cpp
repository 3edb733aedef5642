// Draws texts with the game's two fonts. Every glyph row is an 8-pixel line whose style carries
// the row's bits, so only the set pixels of a glyph change the screen.
#include "assets/text_renderer.h"

#include <array>
#include <cstdint>

#include "assets/fonts.h"
#include "platform/platform.h"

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

// Eight pixels from (x, y) to the right, set where the pattern's bit is 1, bit 7 leftmost.
// A row with no bit set changes no pixel, only the last point; it is left out, and `skipped`
// remembers it so the text's very last row can still leave the last point where it belongs.
void DrawRow(Platform& p, int x, int y, int pattern, int colour, bool& skipped) {
    skipped = (pattern & 0xFF) == 0;
    if (skipped) return;
    p.DrawLine(Point{x, y}, Point{x + 7, y}, colour, LineForm::Line,
               static_cast<uint16_t>((pattern & 0xFF) << 8));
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

    bool skipped = false;
    Point lastRow{};
    for (const char ch : text) {
        int yy = y;
        const int k = GlyphOf(fonts, ch);
        if (b != 0) {
            const int bottom = settings.rowRepeat == 0
                                   ? y + settings.boxRows - 1
                                   : y + (settings.boxRows - 1) * settings.glyphRows / 8;
            p.DrawLine(Point{x, y - 2}, Point{x + settings.charAdvance - 1, bottom}, b,
                       LineForm::FilledBox);
        }
        for (int r = 0; r < settings.glyphRows; ++r) {
            const int v = sizeCode <= 8 ? fonts.smallFont[k][r] : fonts.largeFont[k][r];
            if (settings.rowRepeat == 0) {
                DrawRow(p, x, yy, v, c, skipped);
                lastRow = {x, yy};
                ++yy;
            } else {
                const int hi = kNibbleDoubling[(v & 0xFF) / 16];
                const int lo = kNibbleDoubling[v & 15];
                for (int i = 0; i < settings.rowRepeat; ++i) {
                    DrawRow(p, x, yy, hi, c, skipped);
                    DrawRow(p, x + 8, yy, lo, c, skipped);
                    lastRow = {x + 8, yy};
                    ++yy;
                }
            }
        }
        x = static_cast<int16_t>(x + settings.charAdvance);
    }
    if (skipped) {
        p.DrawLine(lastRow, Point{lastRow.x + 7, lastRow.y}, c, LineForm::Line, 0);
    }
}

}  // namespace naj
