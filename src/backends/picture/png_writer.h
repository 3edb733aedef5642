// Screenshots: the surface as an indexed-colour PNG whose palette is the surface's palette, so the
// picture keeps the colour numbers as well as the look. ReadPng reads such a file back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/surface.h"

namespace naj {

// Writes 640x480 pixels of 4 bits, palette entry k the displayed colour of colour number k.
// Throws PlatformError (kFileFailure) when the file cannot be written.
void WritePng(const std::string& path, const ScreenSurface& s);

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // row-major palette indices, one byte a pixel
    std::vector<Rgb> palette;
};

// Reads an indexed-colour PNG of any bit depth. Throws PlatformError (kFileFailure) on failure.
PngImage ReadPng(const std::string& path);

}  // namespace naj
