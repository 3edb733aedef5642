// The renderer leaves out rows with no pixel, but the last point must still end where drawing
// every row leaves it: at the right end of the last character's last row.
#include <gtest/gtest.h>

#include "assets/fonts.h"
#include "assets/text_renderer.h"
#include "backends/headless/headless_backend.h"
#include "runtime/platform.h"

namespace naj {
namespace {

TEST(TextRendererLastPoint, IsTheEndOfTheLastRowOfTheLastCharacter) {
    HeadlessBackend backend;
    Platform p(backend, "/nonexistent/NAJ.CAS");
    Fonts fonts;
    LoadFonts(p, fonts);
    p.SetGraphicsMode();
    TextSettings settings;
    struct Case {
        const char* text;
        int sizeCode;
        Point last;  // x starts at 100, y at 50
    };
    // "0" has blank bottom rows, so its last row is left out and the point is set at the end.
    const Case cases[] = {
        {"10", 16, {100 + 8 + 7, 50 + 15}}, {"10", 32, {100 + 16 + 15, 50 + 47}},
        {"AB", 8, {100 + 8 + 7, 50 + 7}},   {" ", 12, {100 + 7, 50 + 11}},
        {"g", 64, {100 + 15, 50 + 47}},     {"gj", 20, {100 + 24 + 15, 50 + 63}},
    };
    for (const Case& c : cases) {
        int16_t x = 100;
        DrawText(p, fonts, settings, c.text, x, 50, 14, c.sizeCode);
        EXPECT_EQ(p.surface().state.lastPoint, c.last) << c.text << " " << c.sizeCode;
    }
}

}  // namespace
}  // namespace naj
