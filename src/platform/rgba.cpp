#include "platform/rgba.h"

#include <array>

namespace naj {

uint32_t PaletteWord(uint8_t value) {
    const Rgb c = PaletteRgb(value);
    return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

void SurfaceToRgba(const ScreenSurface& s, uint32_t* out) {
    // Sixteen words once, then one look-up a pixel; the colour number is masked so that a stray
    // value above 15 still reads inside the table.
    std::array<uint32_t, 16> words;
    for (size_t k = 0; k < words.size(); ++k) words[k] = PaletteWord(s.palette[k]);
    const uint8_t* pixels = s.pixels.data();
    for (size_t i = 0; i < s.pixels.size(); ++i) out[i] = words[pixels[i] & 15];
}

}  // namespace naj
