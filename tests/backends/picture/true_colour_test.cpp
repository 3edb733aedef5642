#include "backends/picture/true_colour.h"

#include <gtest/gtest.h>

#include <map>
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

// A picture kept up to date is the whole conversion of the surface, whatever changed: a pixel, a
// run, the palette; and what it keeps becomes the surface.
TEST(TrueColour, APictureKeptUpToDateIsTheWholeConversion) {
    auto now = std::make_unique<ScreenSurface>();
    auto shown = std::make_unique<ScreenSurface>();
    SetGraphicsMode(*now);
    SetGraphicsMode(*shown);
    auto shownForCanvas = std::make_unique<ScreenSurface>(*shown);
    std::vector<uint32_t> kept(now->pixels.size()), keptForCanvas(now->pixels.size());
    SurfaceToArgb(*shown, kept.data());
    SurfaceToAbgr(*shown, keptForCanvas.data());
    const RowChange all{0, 640};
    const struct {
        const char* name;
        void (*change)(ScreenSurface&);
        PictureChange changed;          // whole runs of eight
        std::map<int, RowChange> rows;  // the rows that changed, and where
    } cases[] = {
        {"nothing", [](ScreenSurface&) {}, {}, {}},
        {"the last pixel",
         [](ScreenSurface& s) { PlotPoint(s, 639, 479, 14); },
         {632, 479, 8, 1},
         {{479, {632, 640}}}},
        {"three runs of a row",
         [](ScreenSurface& s) {
             DrawLine(s, Point{3, 7}, Point{20, 7}, 9);
         },
         {0, 7, 24, 1},
         {{7, {0, 24}}}},
        {"two corners and a run between them",
         [](ScreenSurface& s) {
             PlotPoint(s, 17, 100, 3);
             PlotPoint(s, 600, 30, 3);
             PlotPoint(s, 41, 30, 3);
         },
         {16, 30, 592, 71},
         {{30, {40, 608}}, {100, {16, 24}}}},
        {"the palette", [](ScreenSurface& s) { SetPaletteEntry(s, 0, 36); }, {0, 0, 640, 480}, {}},
        {"every pixel",
         [](ScreenSurface& s) {
             for (size_t i = 0; i < s.pixels.size(); ++i)
                 s.pixels[i] = static_cast<uint8_t>(i % 16);
         },
         {0, 0, 640, 480},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*now);
        std::vector<RowChange> rows(480, RowChange{1, 2});
        EXPECT_EQ(UpdateArgb(*now, *shown, kept.data(), rows.data()), c.changed);
        EXPECT_EQ(UpdateAbgr(*now, *shownForCanvas, keptForCanvas.data()), c.changed);
        // Every row in a change of the whole; else those said, and the rest none.
        for (int y = 0; y < 480; ++y) {
            const bool whole = c.changed == PictureChange{0, 0, 640, 480};
            const auto said = c.rows.find(y);
            EXPECT_EQ(rows[y], whole                  ? all
                               : said != c.rows.end() ? said->second
                                                      : RowChange{})
                << "row " << y;
        }
        std::vector<uint32_t> whole(now->pixels.size()), wholeForCanvas(now->pixels.size());
        SurfaceToArgb(*now, whole.data());
        SurfaceToAbgr(*now, wholeForCanvas.data());
        EXPECT_EQ(kept, whole);
        EXPECT_EQ(keptForCanvas, wholeForCanvas);
        EXPECT_EQ(shown->pixels, now->pixels);
        EXPECT_EQ(shown->palette, now->palette);
    }
}

}  // namespace
}  // namespace naj
