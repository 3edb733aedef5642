// The surface as true-colour pixels for a display: every colour number looked up in the palette,
// as the words a window's texture takes (0xAARRGGBB) or the bytes a canvas takes (red, green,
// blue, alpha: on a little-endian machine the word 0xAABBGGRR).
#pragma once

#include <cstdint>

#include "runtime/surface.h"

namespace naj {

// The packed words of a 6-bit palette value, alpha 0xFF.
uint32_t PaletteArgb(uint8_t value);
uint32_t PaletteAbgr(uint8_t value);

// Writes the 640x480 pixels row by row into `out`, one word per pixel.
void SurfaceToArgb(const ScreenSurface& s, uint32_t* out);
void SurfaceToAbgr(const ScreenSurface& s, uint32_t* out);

// The part of the picture that changed: columns x to x + width - 1 of rows y to y + height - 1;
// width 0 when nothing did.
struct PictureChange {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureChange&) const = default;
};

// What changed in one row: its columns from to to - 1 (to 0 when nothing did).
struct RowChange {
    uint16_t from = 0, to = 0;
    bool operator==(const RowChange&) const = default;
};

// A picture kept up to date: `out` holds the ARGB (ABGR) words of `shown`; this brings both to
// `now`, converting only the runs of eight pixels that changed (all of them when the palette
// did), and says where that was, and with `rows` (480 of them) where in each row. A picture of
// which a little changes costs little more than the comparison; with `drawn`, where `now` has
// been drawn on since `shown` was brought up to date, only that part is compared.
PictureChange UpdateArgb(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out,
                         RowChange* rows = nullptr, const DrawnArea* drawn = nullptr);
PictureChange UpdateAbgr(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out,
                         RowChange* rows = nullptr, const DrawnArea* drawn = nullptr);

}  // namespace naj
