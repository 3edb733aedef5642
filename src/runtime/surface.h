// The 640x480 screen of 16 colour numbers, its palette and its drawing state, and every drawing
// operation the game uses. Each operation acts on the surface at once; the platform decides when
// the picture reaches a real display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace naj {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextRows = 30;
constexpr int kTextColumns = 80;

// The classic rgbRGB palette values the graphics mode starts with.
constexpr std::array<uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                     56, 57, 58, 59, 60, 61, 62, 63};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct DrawingState {
    uint8_t drawColour = 15;
    uint8_t textColour = 15;
    uint8_t penColour = 15;  // shape strings only
    Point lastPoint{320, 240};
    int textRow = 1;     // 1..30
    int textColumn = 1;  // 1..80
};

// Where a surface has been drawn on: for each band of 8 rows, a bit for each block of 32 columns
// that an operation's box reached. A display that keeps a copy of the picture compares only
// these parts with it.
struct DrawnArea {
    static constexpr int kBandRows = 8;
    static constexpr int kBlockColumns = 32;
    static_assert(kScreenHeight % kBandRows == 0 && kScreenWidth % kBlockColumns == 0);
    static constexpr uint32_t kAllBlocks = (uint32_t{1} << (kScreenWidth / kBlockColumns)) - 1;
    std::array<uint32_t, kScreenHeight / kBandRows> bands{};

    // The box with corners (x1, y1) and (x2, y2), either way round, where it lies on the surface.
    void Mark(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    void MarkAll() { bands.fill(kAllBlocks); }
    void Add(const DrawnArea& other) {
        for (size_t b = 0; b < bands.size(); ++b) bands[b] |= other.bands[b];
    }
    void Clear() { bands.fill(0); }
    bool empty() const {
        for (const uint32_t b : bands)
            if (b) return false;
        return true;
    }
    bool operator==(const DrawnArea&) const = default;
};

struct ScreenSurface {
    // Row-major colour numbers 0..15, pixels[y * 640 + x].
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
    std::array<uint8_t, 16> palette = kDefaultPalette;  // 6-bit rgbRGB values
    DrawingState state;
    // Drawn on since the platform last presented the surface (kept by the platform, which knows
    // each operation's box; the operations below leave it alone).
    DrawnArea drawn;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * kScreenWidth + x)]; }
    static bool OnSurface(int x, int y) {
        return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
    }
};

// Displayed 8-bit red, green and blue of a 6-bit palette value: 0xAA for the two-thirds bit plus
// 0x55 for the one-third bit of each component.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb PaletteRgb(uint8_t value);

enum class LineForm { Line, Box, FilledBox };
enum class PutAction : int { Xor = 0, Or = 1, And = 2, Copy = 3, InverseCopy = 4 };

// A captured image in its fixed layout: element 0 width, element 1 height, then for each row the
// plane rows 3, 2, 1, 0 of ceil(w/8) bytes each, bit 7 leftmost; bytes are the elements'
// little-endian halves. The caller owns the array.
using SpriteBuffer = std::span<int16_t>;
using ConstSpriteBuffer = std::span<const int16_t>;
// Bytes a w x h capture uses: 4 + h * 4 * ceil(w/8).
constexpr int SpriteBytes(int w, int h) {
    return 4 + h * 4 * ((w + 7) / 8);
}

void SetGraphicsMode(ScreenSurface& s);
// value -1 leaves the entry unchanged; only the low 6 bits are used.
void SetPaletteEntry(ScreenSurface& s, int entry, int value);
void SetColours(ScreenSurface& s, std::optional<int> foreground, std::optional<int> background,
                std::optional<int> text);
void ClearScreen(ScreenSurface& s);
void PlotPoint(ScreenSurface& s, int x, int y, std::optional<int> colour = std::nullopt);
// `from` left out starts at the last point; the last point becomes `to`.
void DrawLine(ScreenSurface& s, std::optional<Point> from, Point to,
              std::optional<int> colour = std::nullopt, LineForm form = LineForm::Line,
              uint16_t style = 0xFFFF);
// A glyph of the game's fonts in `colour`: row i of `rows` covers the `repeat` lines from
// y + i * repeat, its bit 15 - j setting pixel x + j (j from 0 to 15); 0 bits leave their pixels,
// and pixels off the surface are left out. The same as drawing the two halves of every line as
// styled 8-pixel lines, the left one (bits 15 to 8) first, and leaving out the halves with no bit
// set: the last point becomes the right end of the last half drawn, and stays where it was when no
// bit is set. `repeat` is 1 or more.
void DrawGlyph(ScreenSurface& s, int x, int y, std::span<const uint16_t> rows, int repeat,
               uint8_t colour);
// Where DrawGlyph leaves the last point: nothing when no bit is set.
std::optional<Point> GlyphLastPoint(int x, int y, std::span<const uint16_t> rows, int repeat);
// Full circle without angles; equal negative angles -a draw the radius line to angle a.
void DrawCircle(ScreenSurface& s, int cx, int cy, double radius,
                std::optional<int> colour = std::nullopt,
                std::optional<double> startAngle = std::nullopt,
                std::optional<double> endAngle = std::nullopt);
void FloodFill(ScreenSurface& s, int x, int y, std::optional<int> fillColour = std::nullopt,
               std::optional<int> borderColour = std::nullopt);
// The fill's working memory, kept by its owner so that a fill allocates nothing: the runs still to
// scan, and a bit a pixel for what it has filled.
struct FillScratch {
    FillScratch();
    struct Run {
        int16_t x1, x2, y, dy;  // a run x1..x2 of row y whose neighbours in row y + dy are pending
    };
    std::vector<Run> pending;
    static constexpr size_t kMarksAWord = 64;
    std::array<uint64_t, kScreenWidth * kScreenHeight / kMarksAWord> marks{};
    // The box of the pixels the last fill set (x1 > x2 when it set none).
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};
void FloodFill(ScreenSurface& s, FillScratch& scratch, int x, int y,
               std::optional<int> fillColour = std::nullopt,
               std::optional<int> borderColour = std::nullopt);
void CaptureSprite(ScreenSurface& s, int x1, int y1, int x2, int y2, SpriteBuffer buffer);
void PutSprite(ScreenSurface& s, int x, int y, ConstSpriteBuffer buffer, PutAction action);
// PutSprite's refusal (an illegal call) of an image that does not fit or an unknown action.
void CheckPut(int x, int y, ConstSpriteBuffer buffer, PutAction action);
void SetTextCursor(ScreenSurface& s, std::optional<int> row, std::optional<int> column);
// Prints bytes in the display's 8x16 code-page-437 cells: text colour on black, wrapping after
// column 80, scrolling below row 30. No byte is a control code.
void PrintText(ScreenSurface& s, std::string_view text);
void PrintNewline(ScreenSurface& s);

// The straight-line rule shared by lines, box edges, shape strokes and glyph rows: plots from the
// end with the smaller x, style bit 15 first, both ends included, clipped to the surface.
void PlotLine(ScreenSurface& s, Point a, Point b, uint8_t colour, uint16_t style = 0xFFFF);

}  // namespace naj
