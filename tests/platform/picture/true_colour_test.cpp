#include "platform/picture/true_colour.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace naj {
namespace {

// Both orders show each pixel through the palette as it stands: a window's texture words and a
// canvas's bytes.
TEST(TrueColour, EachPixelIsShownThroughThePaletteInEitherOrder) {
    auto s = std::make_unique<ScreenSurface>();
    SetGraphicsMode(*s);
    PlotPoint(*s, 0, 0, 6);
    PlotPoint(*s, 1, 0, 9);
    PlotPoint(*s, 639, 479, 14);
    SetPaletteEntry(*s, 9, 36);  // both red bits: FF 00 00
    struct Case {
        const char* name;
        void (*convert)(const ScreenSurface&, uint32_t*);
        std::vector<uint32_t> want;  // pixels 0, 1, 2 and the last
    };
    const Case cases[] = {
        {"ARGB", SurfaceToArgb, {0xFFAA5500u, 0xFFFF0000u, 0xFF000000u, 0xFFFFFF55u}},
        {"ABGR", SurfaceToAbgr, {0xFF0055AAu, 0xFF0000FFu, 0xFF000000u, 0xFF55FFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out(s->pixels.size());
        c.convert(*s, out.data());
        EXPECT_EQ((std::vector<uint32_t>{out[0], out[1], out[2], out.back()}), c.want);
    }
}

}  // namespace
}  // namespace naj
