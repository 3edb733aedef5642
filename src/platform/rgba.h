// The surface as true-colour pixels for a display: every colour number looked up in the palette.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace naj {

// The packed 0xAARRGGBB word of a 6-bit palette value, alpha 0xFF (SDL's ARGB8888).
uint32_t PaletteWord(uint8_t value);

// Writes the 640x480 pixels row by row into out, one PaletteWord per pixel.
void SurfaceToRgba(const ScreenSurface& s, uint32_t* out);

}  // namespace naj
