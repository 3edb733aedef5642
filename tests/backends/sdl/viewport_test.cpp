// Where the picture goes in outputs of every size, and how it is scaled there. Builds without the
// window back end leave this file empty.
#ifdef NAJCAS_HAVE_SDL

#include "backends/sdl/viewport.h"

#include <gtest/gtest.h>

#include <string>

namespace naj {
namespace {

struct FitCase {
    int w, h;
    PictureRect picture;
    int sharpFactor;  // 0: whole pixels (or shrunk from 1x)
};

void ExpectFits(const FitCase* begin, const FitCase* end, bool wholeFactorsOnly) {
    for (const FitCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::to_string(c->w) + "x" + std::to_string(c->h));
        EXPECT_EQ(FitViewport(c->w, c->h, wholeFactorsOnly),
                  (Viewport{c->picture, c->sharpFactor}));
    }
}

TEST(FitViewport, TheLargestFourByThreeAreaWholePixelsWhereTheyFillItElseSharp) {
    const FitCase cases[] = {
        // A whole factor fills the area: whole pixels.
        {640, 480, {0, 0, 640, 480}, 0},
        {1280, 960, {0, 0, 1280, 960}, 0},
        {2560, 1440, {320, 0, 1920, 1440}, 0},  // 3x, borders left and right
        {1280, 1400, {0, 220, 1280, 960}, 0},   // tall window: borders above and below
        // Odd sizes a pixel off a whole factor keep whole pixels, the pixel as border.
        {641, 481, {0, 0, 640, 480}, 0},
        {1281, 961, {0, 0, 1280, 960}, 0},
        // Desktops in full screen: the height decides, sharp from the next whole factor up.
        {1366, 768, {171, 0, 1024, 768}, 2},
        {1024, 768, {0, 0, 1024, 768}, 2},
        {1920, 1080, {240, 0, 1440, 1080}, 3},
        {3840, 2160, {480, 0, 2880, 2160}, 5},
        {800, 600, {0, 0, 800, 600}, 2},
        // Windows of any size.
        {1100, 800, {17, 0, 1066, 800}, 2},
        {1000, 700, {33, 0, 933, 700}, 2},
        {1080, 1920, {0, 555, 1080, 810}, 2},  // a screen on its side: the width decides
        // Smaller than the picture: shrunk from 1x, still 4:3.
        {320, 480, {0, 120, 320, 240}, 0},
        {800, 300, {200, 0, 400, 300}, 0},
        {1, 1, {0, 0, 1, 1}, 0},
    };
    ExpectFits(std::begin(cases), std::end(cases), false);
}

TEST(FitViewport, WholeFactorsOnlyKeepTheLargestThatFitsWithBlackBorders) {
    const FitCase cases[] = {
        {640, 480, {0, 0, 640, 480}, 0},
        {1366, 768, {363, 144, 640, 480}, 0},
        {1100, 800, {230, 160, 640, 480}, 0},
        {1920, 1080, {320, 60, 1280, 960}, 0},
        {3840, 2160, {640, 120, 2560, 1920}, 0},
        {2560, 1440, {320, 0, 1920, 1440}, 0},
        // No whole factor fits: shrunk all the same.
        {320, 480, {0, 120, 320, 240}, 0},
    };
    ExpectFits(std::begin(cases), std::end(cases), true);
}

TEST(LargestFittingScale, AWindowAndItsTitleBarFitTheDesktop) {
    struct ScaleCase {
        int w, h, scale;
    };
    const ScaleCase cases[] = {
        {1920, 1050, 2}, {1920, 1440, 2},  // 3x needs 1440 lines and a title bar
        {1920, 1470, 3}, {1366, 738, 1},
        {3840, 2130, 4}, {640, 400, 1},  // not even 1x fits: 1x all the same
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(LargestFittingScale(c.w, c.h), c.scale);
    }
}

}  // namespace
}  // namespace naj

#endif  // NAJCAS_HAVE_SDL
