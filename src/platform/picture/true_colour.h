// The surface as true-colour pixels for a display: every colour number looked up in the palette,
// as the words a window's texture takes (0xAARRGGBB) or the bytes a canvas takes (red, green,
// blue, alpha: on a little-endian machine the word 0xAABBGGRR).
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace naj {

// The packed words of a 6-bit palette value, alpha 0xFF.
uint32_t PaletteArgb(uint8_t value);
uint32_t PaletteAbgr(uint8_t value);

// Writes the 640x480 pixels row by row into `out`, one word per pixel.
void SurfaceToArgb(const ScreenSurface& s, uint32_t* out);
void SurfaceToAbgr(const ScreenSurface& s, uint32_t* out);

// A picture kept up to date: `out` holds the ARGB words of `shown`; this brings both to `now`,
// converting only the runs of eight pixels that changed (all of them when the palette did). A
// picture of which a little changes costs little more than the comparison.
void UpdateArgb(const ScreenSurface& now, ScreenSurface& shown, uint32_t* out);

}  // namespace naj
