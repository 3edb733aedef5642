/*
 * Draws on a surface of one byte a pixel: points, lines, boxes, circles, flood fills, glyphs,
 * sprites and a text grid, with a palette kept beside the pixels. Colours are cut to four bits
 * before they are stored, and an omitted one falls back to the current drawing colour. Shapes are
 * clipped at the edges, while sprites and cursor positions that do not fit are refused through
 * IllegalCall. Points, lines, circles, fills, glyphs and sprites leave a last point in the drawing
 * state, and DrawLine starts there when it is given no start. Text keeps its own cursor and
 * scrolls the whole surface at the bottom. Sprites and glyphs go through the eight-pixel word
 * helpers, the other shapes mostly through clipped rows and single pixels.
 */
#include "runtime/surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "runtime/cp437_font.h"
#include "runtime/numeric.h"

namespace naj {
namespace {

// Puts, captures and glyphs move eight pixels at a time as one word, pixel i in byte i.
static_assert(std::endian::native == std::endian::little);

// A one in every byte: multiplying a value below 256 by it copies that value into all eight
// pixels, and masking with it keeps the lowest bit of each.
constexpr uint64_t kLanes = 0x0101010101010101ULL;

// Keeping only the low four bits means a colour out of range wraps instead of failing: 17 becomes
// 1, and -1 becomes 15.
uint8_t Reduce(int colour) {
    return static_cast<uint8_t>(colour & 15);
}

uint8_t ColourOr(const ScreenSurface& s, std::optional<int> colour) {
    return colour ? Reduce(*colour) : s.state.drawColour;
}

// Does no clipping: y must already be on the surface, as the callers see to before they index or
// copy through the pointer.
uint8_t* Row(ScreenSurface& s, int y) {
    return s.pixels.data() + y * kScreenWidth;
}

// Takes 64-bit coordinates so that a centre plus a large offset can be tested without overflowing,
// and drops pixels off the surface silently.
void Set(ScreenSurface& s, int64_t x, int64_t y, uint8_t colour) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
        s.pixels[static_cast<size_t>(y * kScreenWidth + x)] = colour;
    }
}

// One bit of each of eight pixels (bit 0 of every byte) into one byte, the first pixel in bit 7.
uint8_t Gather(uint64_t pixels) {
    // The multiplier has bits at 0, 9, 18 and so on to 63, so pixel i, at bit 8i, is carried to
    // bit 63 - i of the product. The shift then leaves only that top byte. With pixel 0 alone set
    // the result is 0x80, with pixel 7 alone it is 0x01.
    return static_cast<uint8_t>(((pixels & kLanes) * 0x8040201008040201ULL) >> 56);
}

// The reverse: bit 7 - i of the byte becomes 0 or 1 in byte i. Looked up, for puts and glyphs.
constexpr std::array<uint64_t, 256> kSpread = [] {
    std::array<uint64_t, 256> table{};
    for (uint64_t bits = 0; bits < 256; ++bits) {
        // Every byte first receives a copy of the whole index, then byte i keeps only bit 7 - i of
        // it.
        const uint64_t picked = (bits * kLanes) & 0x0102040810204080ULL;
        // Adding 0x7F sets the top bit of a byte exactly when the byte was not zero, and at most
        // reaches 0xFF, so nothing carries into the neighbouring pixel. Index 0x80 gives a 1 in
        // byte 0 and zeros elsewhere.
        table[static_cast<size_t>(bits)] = ((picked + 0x7F7F7F7F7F7F7F7FULL) >> 7) & kLanes;
    }
    return table;
}();

// Eight pixels, or the n < 8 left of a row's end (the others read as 0 and are not stored).
uint64_t Load(const uint8_t* p, int n) {
    uint64_t v = 0;
    if (n == 8) {
        std::memcpy(&v, p, 8);
    } else {
        // Reading byte by byte keeps a short row end from touching memory beyond it; at the last
        // row that would lie outside the pixel array.
        for (int i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
    }
    return v;
}

void Store(uint8_t* p, uint64_t v, int n) {
    if (n == 8) {
        std::memcpy(p, &v, 8);
    } else {
        // Writes just the n pixels asked for, so whatever the word holds above them, such as a
        // sprite's padding, never reaches the surface.
        for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The straight-line steps, calling plot for every pixel from a to b (a.x < b.x, or equal).
template <typename Plot>
void Trace(Point a, Point b, Plot plot) {
    // The differences are taken in 64 bits because two int coordinates can lie further apart than
    // an int can hold.
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = std::abs(int64_t{b.y} - a.y);
    const int sy = b.y > a.y ? 1 : -1;
    int x = a.x;
    int y = a.y;
    plot(x, y);
    if (dx >= dy) {
        // The error term is doubled to stay in whole numbers, and a tie (e = 0) steps sideways at
        // once. From (0,0) to (4,2) it starts at 0 and the pixels are (0,0), (1,1), (2,1), (3,2),
        // (4,2).
        int64_t e = 2 * dy - dx;
        for (int64_t n = dx; n > 0; --n) {
            if (e >= 0) {
                y += sy;
                e += 2 * dy - 2 * dx;
            } else {
                e += 2 * dy;
            }
            ++x;
            plot(x, y);
        }
    } else {
        // Steep lines step in y for each pixel and in x only when the error calls for it, so no
        // row between the ends is skipped.
        int64_t e = 2 * dx - dy;
        for (int64_t n = dy; n > 0; --n) {
            if (e >= 0) {
                ++x;
                e += 2 * dx - 2 * dy;
            } else {
                e += 2 * dx;
            }
            y += sy;
            plot(x, y);
        }
    }
}

// A solid row from x1 to x2 (x1 <= x2), clipped.
void FillRow(ScreenSurface& s, int y, int x1, int x2, uint8_t colour) {
    if (y < 0 || y >= kScreenHeight) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    // After clipping, a row wholly off one side has its ends crossed; without this test the length
    // below would turn into a huge unsigned count.
    if (x1 > x2) return;
    std::memset(Row(s, y) + x1, colour, static_cast<size_t>(x2 - x1 + 1));
}

// The midpoint circle, calling plot with each of the eight symmetric offsets of every step.
template <typename Plot>
void CircleOffsets(int64_t r, Plot plot) {
    // Walks one eighth of the circle, from (0, r) until x passes y, and mirrors it. Offsets on the
    // axes and the diagonal come up more than once, so plot must give the same result when
    // repeated. A negative r plots nothing; r = 1 gives the four neighbours of the centre.
    int64_t x = 0;
    int64_t y = r;
    int64_t d = 1 - r;
    while (x <= y) {
        plot(x, y), plot(-x, y), plot(x, -y), plot(-x, -y);
        plot(y, x), plot(-y, x), plot(y, -x), plot(-y, -x);
        // A negative d means the midpoint between the two candidate pixels lies inside the circle,
        // so y stays; otherwise y moves in by one as well.
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// An angle brought into 0..2pi, counting counter-clockwise from the positive x direction.
double NormalAngle(double a) {
    constexpr double kTurn = 2 * std::numbers::pi;
    a = std::fmod(a, kTurn);
    // fmod keeps the sign of its argument, so a negative remainder needs one more turn: -pi/2
    // becomes 3pi/2.
    return a < 0 ? a + kTurn : a;
}

// Joins the arguments of a refused call with commas for the error text.
std::string Args(std::initializer_list<int64_t> values) {
    std::string text;
    for (int64_t v : values) {
        if (!text.empty()) text += ", ";
        text += std::to_string(v);
    }
    return text;
}

// The action is a template argument, so the choice is made when compiling and the loop over a
// sprite's words has no branch for it. All eight pixels are combined at once, which works because
// none of the operations carries from one byte to the next.
template <PutAction action>
uint64_t Combine(uint64_t d, uint64_t src) {
    if constexpr (action == PutAction::Xor) return d ^ src;
    if constexpr (action == PutAction::Or) return d | src;
    if constexpr (action == PutAction::And) return d & src;
    if constexpr (action == PutAction::Copy) return src;
    if constexpr (action == PutAction::InverseCopy) return src ^ (15 * kLanes);  // 15 - s
}

// Does no checks of its own: CheckPut must have accepted the position and buffer first. The image
// starts after a four-byte width and height, and each row holds four planes, the one for colour
// bit 3 first. An image 10 wide has 2 bytes a plane and 8 bytes a row, so row j starts at byte 4 +
// 8j.
template <PutAction action>
void PutRows(ScreenSurface& s, int x, int y, int w, int h, ConstSpriteBuffer buffer) {
    const int perPlane = (w + 7) / 8;
    // On a little-endian machine the elements' bytes in memory are the buffer's bytes in order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    for (int j = 0; j < h; ++j) {
        const uint8_t* planes = bytes + 4 + 4 * perPlane * j;
        uint8_t* dst = Row(s, y + j) + x;
        for (int k = 0; k < perPlane; ++k) {
            // Each plane supplies one bit of the colour: leading bits 1, 0, 1, 0 in the four
            // planes make the first pixel 8 + 2 = 10.
            const uint64_t src = kSpread[planes[k]] << 3 | kSpread[planes[perPlane + k]] << 2 |
                                 kSpread[planes[2 * perPlane + k]] << 1 |
                                 kSpread[planes[3 * perPlane + k]];
            // The last word of a row may be partial: for width 10 it covers 2 pixels, and the
            // padding bits are left out.
            const int n = std::min(8, w - 8 * k);
            Store(dst + 8 * k, Combine<action>(Load(dst + 8 * k, n), src), n);
        }
    }
}

// Row and column count from 1 and must lie on the text grid. The cell is opaque: unlit glyph
// pixels are written as colour 0 and cover what was there.
void DrawCell(ScreenSurface& s, int row, int column, uint8_t byte) {
    const uint8_t* glyph = kCp437Font[byte];
    uint8_t* dst = Row(s, 16 * (row - 1)) + 8 * (column - 1);
    const uint8_t colour = Reduce(s.state.textColour);
    for (int r = 0; r < 16; ++r) Store(dst + r * kScreenWidth, kSpread[glyph[r]] * colour, 8);
}

// Moves the cursor to the next row, scrolling the whole surface when it leaves row 30.
void NextRow(ScreenSurface& s) {
    s.state.textColumn = 1;
    if (s.state.textRow < kTextRows) {
        ++s.state.textRow;
        return;
    }
    constexpr size_t kCellRow = 16 * kScreenWidth;
    // Source and destination overlap, which memmove allows and memcpy does not. The bottom cell
    // row still holds its old text afterwards and has to be cleared separately.
    std::memmove(s.pixels.data(), s.pixels.data() + kCellRow, s.pixels.size() - kCellRow);
    std::memset(s.pixels.data() + s.pixels.size() - kCellRow, 0, kCellRow);
    s.state.textRow = kTextRows;
}

// Span filling over an inside test that is false off the surface; set must make a pixel fail it.
template <typename Inside, typename SetPixel>
void FillSpans(std::vector<FillScratch::Run>& pending, int x, int y, Inside inside, SetPixel set) {
    // A run asks for x1..x2 of a row to be examined, having come from row y - dy. Clearing keeps
    // the vector's storage, so a reused scratch need not grow again.
    pending.clear();
    auto push = [&pending](int x1, int x2, int row, int dy) {
        pending.push_back({static_cast<int16_t>(x1), static_cast<int16_t>(x2),
                           static_cast<int16_t>(row), static_cast<int16_t>(dy)});
    };
    // The seed row is entered going down and the row above it going up, so both directions are
    // covered from the start.
    push(x, x, y, 1);
    push(x, x, y - 1, -1);
    while (!pending.empty()) {
        const FillScratch::Run run = pending.back();
        pending.pop_back();
        int x1 = run.x1;
        const int x2 = run.x2;
        const int row = run.y;
        const int dy = run.dy;
        // Runs are pushed without checking the row, so those past the top or bottom edge end here.
        if (row < 0 || row >= kScreenHeight) continue;
        int left = x1;
        if (inside(left, row)) {
            while (inside(left - 1, row)) set(--left, row);
            // The part left of the parent run was not reached from row - dy, so that row must be
            // looked at again above or below it, in the opposite direction.
            if (left < x1) push(left, x1 - 1, row - dy, -dy);
        }
        while (x1 <= x2) {
            while (inside(x1, row)) set(x1++, row);
            // The whole stretch just filled is handed on to the next row in the same direction.
            if (x1 > left) push(left, x1 - 1, row + dy, dy);
            // The overhang on the right goes back the same way. For a run 5..8 on row 10 going
            // down, with 3..11 open, this pushes 9..11 on row 9, after 3..4 on row 9 and 3..11 on
            // row 11.
            if (x1 - 1 > x2) push(x2 + 1, x1 - 1, row - dy, -dy);
            // x1 stands on a pixel that has just failed the test, so it is stepped over before
            // looking for the next open stretch under the parent run.
            ++x1;
            while (x1 < x2 && !inside(x1, row)) ++x1;
            left = x1;
        }
    }
}

}  // namespace

// Takes two opposite corners in any order, both included, and adds the blocks they touch to what
// is already marked; a rectangle wholly off the surface adds nothing.
void DrawnArea::Mark(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, kScreenWidth - 1);
    y2 = std::min<int64_t>(y2, kScreenHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    // Sets the bits from the first block to the last: blocks 2 to 4 give 32 - 4 = 28, bits 2, 3
    // and 4. Should the last block be 31, the left term wraps to 0 and the unsigned subtraction
    // still gives the right bits.
    const uint32_t blocks =
        (uint32_t{2} << (x2 / kBlockColumns)) - (uint32_t{1} << (x1 / kBlockColumns));
    for (int64_t b = y1 / kBandRows; b <= y2 / kBandRows; ++b)
        bands[static_cast<size_t>(b)] |= blocks;
}

// Expands a six-bit palette value, where each of red, green and blue has a two-thirds bit and a
// one-third bit. Value 20 has bits 2 and 4 set, giving red 0xAA, green 0x55 and blue 0.
Rgb PaletteRgb(uint8_t value) {
    auto component = [value](int twoThirds, int oneThird) {
        return static_cast<uint8_t>(0xAA * ((value >> twoThirds) & 1) +
                                    0x55 * ((value >> oneThird) & 1));
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// Resets everything, palette, colours, last point and cursor included, whereas ClearScreen keeps
// the palette and the colours.
void SetGraphicsMode(ScreenSurface& s) {
    s.pixels.fill(0);
    s.palette = kDefaultPalette;
    s.state = DrawingState{};
}

// A value of -1 leaves the entry as it is; other values keep their low six bits, so 64 is stored
// as 0. Pixels hold entry numbers and are not touched.
void SetPaletteEntry(ScreenSurface& s, int entry, int value) {
    if (entry < 0 || entry > 15) IllegalCall("SetPaletteEntry", Args({entry, value}));
    // Entry 0 is also the border colour, which a window does not have.
    if (value != -1) s.palette[static_cast<size_t>(entry)] = static_cast<uint8_t>(value & 63);
}

void SetColours(ScreenSurface& s, std::optional<int> foreground, std::optional<int> background,
                std::optional<int> text) {
    // The foreground sets the text colour too, so an explicit text colour has to be applied after
    // it: foreground 14 with text 7 draws in 14 and prints in 7.
    if (foreground) s.state.drawColour = s.state.textColour = Reduce(*foreground);
    if (background) s.palette[0] = static_cast<uint8_t>(*background & 63);
    if (text) s.state.textColour = Reduce(*text);
}

void ClearScreen(ScreenSurface& s) {
    s.pixels.fill(0);
    s.state.lastPoint = {320, 240};
    s.state.textRow = 1;
    s.state.textColumn = 1;
}

// The last point moves even when the point is off the surface and nothing is drawn.
void PlotPoint(ScreenSurface& s, int x, int y, std::optional<int> colour) {
    Set(s, x, y, ColourOr(s, colour));
    s.state.lastPoint = {x, y};
}

// Leaves the last point alone; callers set it. Four cases are split off for speed or exact
// clipping, and the general trace handles the rest.
void PlotLine(ScreenSurface& s, Point a, Point b, uint8_t colour, uint16_t style) {
    colour = Reduce(colour);
    // Trace needs its start at the left. The swap also happens for equal x, so a styled column
    // takes its pattern from b towards a.
    if (a.x >= b.x) std::swap(a, b);
    if (a.y == b.y) {
        if (style == 0xFFFF) {
            FillRow(s, a.y, a.x, b.x, colour);
            return;
        }
        // A styled row (the glyph rows of the text renderer): pixel k from the left uses bit
        // 15 - k of the style, pixels off the surface included.
        if (a.y < 0 || a.y >= kScreenHeight) return;
        uint8_t* row = Row(s, a.y);
        for (int x = a.x, k = 0; x <= b.x; ++x, k = (k + 1) & 15) {
            if ((style << k) & 0x8000 && x >= 0 && x < kScreenWidth) row[x] = colour;
        }
        return;
    }
    if (style == 0xFFFF && a.x == b.x) {
        // A solid column: every pixel between the ends, clipped.
        if (a.x < 0 || a.x >= kScreenWidth) return;
        const int y1 = std::max(std::min(a.y, b.y), 0);
        const int y2 = std::min(std::max(a.y, b.y), kScreenHeight - 1);
        uint8_t* p = s.pixels.data() + a.x;
        for (int y = y1; y <= y2; ++y) p[y * kScreenWidth] = colour;
        return;
    }
    // With both ends on the surface every pixel between them is too, so the bounds test can be
    // dropped.
    if (style == 0xFFFF && ScreenSurface::OnSurface(a.x, a.y) &&
        ScreenSurface::OnSurface(b.x, b.y)) {
        uint8_t* pixels = s.pixels.data();
        Trace(a, b, [pixels, colour](int x, int y) { pixels[y * kScreenWidth + x] = colour; });
        return;
    }
    Trace(a, b, [&s, colour, &style](int x, int y) {
        const bool on = style & 0x8000;
        // The pattern advances for clipped pixels as well, so the visible part of a line looks the
        // same however much of it lies outside.
        style = std::rotl(style, 1);
        if (on) Set(s, x, y, colour);
    });
}

void DrawLine(ScreenSurface& s, std::optional<Point> from, Point to, std::optional<int> colour,
              LineForm form, uint16_t style) {
    const Point a = from.value_or(s.state.lastPoint);
    const uint8_t c = ColourOr(s, colour);
    switch (form) {
        case LineForm::Line:
            PlotLine(s, a, to, c, style);
            break;
        // Each side starts the style afresh, and corners belong to two sides, so a corner is drawn
        // if either side's pattern lights it.
        case LineForm::Box:
            PlotLine(s, {a.x, a.y}, {to.x, a.y}, c, style);
            PlotLine(s, {to.x, a.y}, {to.x, to.y}, c, style);
            PlotLine(s, {a.x, to.y}, {to.x, to.y}, c, style);
            PlotLine(s, {a.x, a.y}, {a.x, to.y}, c, style);
            break;
        case LineForm::FilledBox: {
            const int x1 = std::min(a.x, to.x);
            const int x2 = std::max(a.x, to.x);
            // Rows off the surface have nothing to draw, styled or not.
            const int y1 = std::max(std::min(a.y, to.y), 0);
            const int y2 = std::min(std::max(a.y, to.y), kScreenHeight - 1);
            for (int y = y1; y <= y2; ++y) {
                if (style == 0xFFFF) {
                    FillRow(s, y, x1, x2, c);
                } else {
                    // The ends are passed unclipped so that the pattern is counted from the box's
                    // true left edge; as each row restarts it, the style shows as vertical
                    // stripes.
                    PlotLine(s, {x1, y}, {x2, y}, c, style);
                }
            }
            break;
        }
    }
    s.state.lastPoint = to;
}

// Draws only the lit pixels of a glyph 16 columns wide, bit 15 leftmost, with each row repeated
// downwards; the rest of the background shows through.
void DrawGlyph(ScreenSurface& s, int x, int y, std::span<const uint16_t> rows, int repeat,
               uint8_t colour) {
    colour = Reduce(colour);
    const uint64_t paint = colour * kLanes;
    // Both halves of a line as two words, when the glyph's 16 columns are all on the surface.
    const bool whole = x >= 0 && x + 16 <= kScreenWidth;
    int lastRow = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const uint16_t bits = rows[static_cast<size_t>(r)];
        if (bits == 0) continue;
        lastRow = r;
        // Multiplying the 0 or 1 in each byte by 0xFF makes a mask that picks paint for lit pixels
        // and the old contents for the others.
        const uint64_t left = kSpread[bits >> 8] * 0xFF;
        const uint64_t right = kSpread[bits & 0xFF] * 0xFF;
        const int top = y + r * repeat;
        for (int line = std::max(top, 0); line < std::min(top + repeat, kScreenHeight); ++line) {
            uint8_t* row = Row(s, line);
            if (whole) {
                uint8_t* p = row + x;
                Store(p, (Load(p, 8) & ~left) | (paint & left), 8);
                Store(p + 8, (Load(p + 8, 8) & ~right) | (paint & right), 8);
                continue;
            }
            for (int j = 0; j < 16; ++j) {
                if ((bits << j) & 0x8000 && x + j >= 0 && x + j < kScreenWidth) row[x + j] = colour;
            }
        }
    }
    // Dereferencing is sound because some row was not blank. A blank glyph leaves the last point
    // unchanged, while a clipped one moves it as if it were fully visible.
    if (lastRow >= 0) s.state.lastPoint = *GlyphLastPoint(x, y, rows, repeat);
}

std::optional<Point> GlyphLastPoint(int x, int y, std::span<const uint16_t> rows, int repeat) {
    // Finds the lowest row that is not blank and takes the right edge of its last used half, not
    // the last lit pixel. Rows 0x8000, 0x0001, 0 at (10, 20) with repeat 2 give (25, 23).
    for (size_t r = rows.size(); r-- > 0;) {
        if (rows[r] == 0) continue;
        const bool rightHalf = (rows[r] & 0xFF) != 0;
        return Point{rightHalf ? x + 15 : x + 7, y + static_cast<int>(r) * repeat + repeat - 1};
    }
    return std::nullopt;
}

void DrawCircle(ScreenSurface& s, int cx, int cy, double radius, std::optional<int> colour,
                std::optional<double> startAngle, std::optional<double> endAngle) {
    const uint8_t c = ColourOr(s, colour);
    int64_t r = RoundHalfEven(radius);
    // A radius that rounds to 0 is drawn as 1, so a tiny circle shows four pixels around its
    // centre.
    if (r == 0) r = 1;
    s.state.lastPoint = {cx, cy};
    auto plot = [&s, cx, cy, c](int64_t dx, int64_t dy) { Set(s, cx + dx, cy + dy, c); };
    if (!startAngle && !endAngle) {
        CircleOffsets(r, plot);
        return;
    }
    // A negative angle draws the radius to that angle; equal negative angles draw only the radius.
    auto radiusTo = [&s, cx, cy, r, c](double a) {
        const auto rd = static_cast<double>(r);
        // Screen rows grow downwards while angles turn counter-clockwise, hence the minus on the
        // sine here and the negated dy in the arc test below.
        const Point end{cx + static_cast<int>(RoundHalfEven(rd * std::cos(a))),
                        cy - static_cast<int>(RoundHalfEven(rd * std::sin(a)))};
        PlotLine(s, {cx, cy}, end, c);
    };
    const double start = startAngle.value_or(0.0);
    const double end = endAngle.value_or(2 * std::numbers::pi);
    if (start < 0) radiusTo(-start);
    if (end < 0 && end != start) radiusTo(-end);
    if (start < 0 && start == end) return;
    const double from = NormalAngle(std::fabs(start));
    // A full turn must stay 2pi: normalised it would become 0, and an arc from 0 to 2pi would
    // shrink to a single direction.
    const double to =
        std::fabs(end) >= 2 * std::numbers::pi ? 2 * std::numbers::pi : NormalAngle(std::fabs(end));
    CircleOffsets(r, [&](int64_t dx, int64_t dy) {
        const double a = NormalAngle(std::atan2(static_cast<double>(-dy), static_cast<double>(dx)));
        // When from is greater than to, the arc runs through angle 0: from 3pi/2 to pi/2 keeps the
        // right half.
        const bool between = from <= to ? (a >= from && a <= to) : (a >= from || a <= to);
        if (between) plot(dx, dy);
    });
}

FillScratch::FillScratch() {
    pending.reserve(4096);
}

// Builds a scratch for a single fill; callers that fill often or want the changed rectangle use
// the overload that takes one.
void FloodFill(ScreenSurface& s, int x, int y, std::optional<int> fillColour,
               std::optional<int> borderColour) {
    FillScratch scratch;
    FloodFill(s, scratch, x, y, fillColour, borderColour);
}

void FloodFill(ScreenSurface& s, FillScratch& scratch, int x, int y, std::optional<int> fillColour,
               std::optional<int> borderColour) {
    s.state.lastPoint = {x, y};
    scratch.x1 = scratch.y1 = 0;
    // An end before its start marks the rectangle as empty, which is what the caller sees when the
    // seed is off the surface or on the border.
    scratch.x2 = scratch.y2 = -1;
    const uint8_t fill = ColourOr(s, fillColour);
    const uint8_t border = borderColour ? Reduce(*borderColour) : fill;
    if (!ScreenSurface::OnSurface(x, y) || s.at(x, y) == border) return;
    scratch.x1 = scratch.x2 = x;
    scratch.y1 = scratch.y2 = y;
    auto widen = [&scratch](int px, int py) {
        scratch.x1 = std::min(scratch.x1, px);
        scratch.x2 = std::max(scratch.x2, px);
        scratch.y1 = std::min(scratch.y1, py);
        scratch.y2 = std::max(scratch.y2, py);
    };
    uint8_t* pixels = s.pixels.data();
    auto index = [](int px, int py) { return static_cast<size_t>(py * kScreenWidth + px); };
    auto onSurface = [](int px, int py) { return ScreenSurface::OnSurface(px, py); };
    if (fill == border) {
        // Filled pixels take the border colour, so they stop the fill by themselves.
        FillSpans(
            scratch.pending, x, y,
            [&](int px, int py) { return onSurface(px, py) && pixels[index(px, py)] != border; },
            [&](int px, int py) {
                pixels[index(px, py)] = fill;
                widen(px, py);
            });
        return;
    }
    // A fill in another colour than its border marks what it has filled, a bit a pixel.
    std::fill(scratch.marks.begin(), scratch.marks.end(), uint64_t{0});
    // The marks are needed because filled pixels do not match the border here, so the colour test
    // alone would visit them again without end. They had to be cleared first: marks left from an
    // earlier fill would stop this one.
    uint64_t* mark = scratch.marks.data();
    constexpr size_t kWord = FillScratch::kMarksAWord;
    auto marked = [mark](size_t i) { return (mark[i / kWord] >> (i % kWord)) & 1; };
    FillSpans(
        scratch.pending, x, y,
        [&](int px, int py) {
            return onSurface(px, py) && pixels[index(px, py)] != border && !marked(index(px, py));
        },
        [&](int px, int py) {
            const size_t i = index(px, py);
            pixels[i] = fill;
            mark[i / kWord] |= uint64_t{1} << (i % kWord);
            widen(px, py);
        });
}

void CaptureSprite(ScreenSurface& s, int x1, int y1, int x2, int y2, SpriteBuffer buffer) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    auto refuse = [&] {
        IllegalCall("CaptureSprite", Args({x1, y1, x2, y2}) + ", buffer of " +
                                         std::to_string(buffer.size()) + " elements");
    };
    // The corners are sorted, so testing these two covers the whole rectangle. Nothing is written
    // to the buffer until both checks have passed.
    if (!ScreenSurface::OnSurface(left, top) || !ScreenSurface::OnSurface(right, bottom)) refuse();
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    if (buffer.size() * 2 < static_cast<size_t>(SpriteBytes(w, h))) refuse();
    buffer[0] = static_cast<int16_t>(w);
    buffer[1] = static_cast<int16_t>(h);
    const int perPlane = (w + 7) / 8;
    // The bytes are written straight into the elements' memory, low half first (little-endian).
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    for (int j = 0; j < h; ++j) {
        const uint8_t* src = s.pixels.data() + (top + j) * kScreenWidth + left;
        uint8_t* planes = bytes + 4 + 4 * perPlane * j;
        for (int k = 0; k < perPlane; ++k) {
            // Pixels past the right edge load as 0, which gives the zero padding bits.
            const uint64_t eight = Load(src + 8 * k, std::min(8, w - 8 * k));
            // Plane p's bit is shifted down to bit 0 of each pixel before gathering. Bit 3 goes to
            // the first plane, the order in which PutRows reads them back.
            for (int p = 0; p < 4; ++p) planes[(3 - p) * perPlane + k] = Gather(eight >> p);
        }
    }
    // The second corner as given, not the sorted bottom right one.
    s.state.lastPoint = {x2, y2};
}

void CheckPut(int x, int y, ConstSpriteBuffer buffer, PutAction action) {
    // A buffer too short for its header counts as a 0 by 0 image and is refused below. The sizes
    // are tested before SpriteBytes is called, so it only sees positive ones.
    const int w = buffer.size() >= 2 ? buffer[0] : 0;
    const int h = buffer.size() >= 2 ? buffer[1] : 0;
    const bool fits = w >= 1 && h >= 1 && x >= 0 && y >= 0 && x + w <= kScreenWidth &&
                      y + h <= kScreenHeight &&
                      buffer.size() * 2 >= static_cast<size_t>(SpriteBytes(w, h));
    if (!fits || static_cast<int>(action) < 0 || static_cast<int>(action) > 4) {
        IllegalCall("PutSprite", Args({x, y}) + ", " + std::to_string(w) + "x" + std::to_string(h) +
                                     " image, action " + std::to_string(static_cast<int>(action)));
    }
}

// An image is drawn whole or not at all, since the check comes before the first pixel is changed.
void PutSprite(ScreenSurface& s, int x, int y, ConstSpriteBuffer buffer, PutAction action) {
    CheckPut(x, y, buffer, action);
    const int w = buffer[0];
    const int h = buffer[1];
    switch (action) {
        case PutAction::Xor:
            PutRows<PutAction::Xor>(s, x, y, w, h, buffer);
            break;
        case PutAction::Or:
            PutRows<PutAction::Or>(s, x, y, w, h, buffer);
            break;
        case PutAction::And:
            PutRows<PutAction::And>(s, x, y, w, h, buffer);
            break;
        case PutAction::Copy:
            PutRows<PutAction::Copy>(s, x, y, w, h, buffer);
            break;
        case PutAction::InverseCopy:
            PutRows<PutAction::InverseCopy>(s, x, y, w, h, buffer);
            break;
    }
    s.state.lastPoint = {x, y};
}

void SetTextCursor(ScreenSurface& s, std::optional<int> row, std::optional<int> column) {
    // Both coordinates are checked before either is stored, so a refused call leaves the cursor
    // where it was; an omitted one keeps its value.
    const bool rowOk = !row || (*row >= 1 && *row <= kTextRows);
    const bool columnOk = !column || (*column >= 1 && *column <= kTextColumns);
    if (!rowOk || !columnOk) {
        IllegalCall("SetTextCursor", (row ? std::to_string(*row) : std::string()) + ", " +
                                         (column ? std::to_string(*column) : std::string()));
    }
    if (row) s.state.textRow = *row;
    if (column) s.state.textColumn = *column;
}

void PrintText(ScreenSurface& s, std::string_view text) {
    for (char ch : text) {
        // Bytes are drawn as glyphs with no control codes, a line feed included. The cast matters
        // because char may be signed, and bytes above 127 would then index before the font.
        DrawCell(s, s.state.textRow, s.state.textColumn, static_cast<uint8_t>(ch));
        if (s.state.textColumn < kTextColumns) {
            ++s.state.textColumn;
        } else {
            // Wrapping happens as soon as the last column is filled, so a character in the last
            // cell of the bottom row scrolls the surface at once.
            NextRow(s);
        }
    }
}

void PrintNewline(ScreenSurface& s) {
    NextRow(s);
}

}  // namespace naj
