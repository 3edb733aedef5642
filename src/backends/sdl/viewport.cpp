#include "backends/sdl/viewport.h"

#include <algorithm>

#include "runtime/surface.h"

namespace naj {

namespace {

// Room a window manager takes for a title bar above a window.
constexpr int kTitleBarHeight = 30;
// How many pixels short of the 4:3 area a whole-pixel picture may be and still count as filling it.
constexpr int kWholeSlack = 2;

PictureRect Centred(int outputWidth, int outputHeight, int w, int h) {
    return PictureRect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

}  // namespace

Viewport FitViewport(int outputWidth, int outputHeight, bool wholeFactorsOnly) {
    outputWidth = std::max(outputWidth, 1);
    outputHeight = std::max(outputHeight, 1);
    const int whole = std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
    if (wholeFactorsOnly && whole >= 1) {
        return Viewport{
            Centred(outputWidth, outputHeight, kScreenWidth * whole, kScreenHeight * whole), 0};
    }
    // The largest 4:3 area: the width decides where the output is narrower than 4:3.
    int w = outputWidth;
    int h = outputHeight;
    if (static_cast<int64_t>(outputWidth) * kScreenHeight <=
        static_cast<int64_t>(outputHeight) * kScreenWidth) {
        h = std::max(outputWidth * kScreenHeight / kScreenWidth, 1);
    } else {
        w = std::max(outputHeight * kScreenWidth / kScreenHeight, 1);
    }
    // Whole pixels where they fill the area, give or take the pixel a border of odd width has.
    if (whole >= 1 && w - kScreenWidth * whole <= kWholeSlack &&
        h - kScreenHeight * whole <= kWholeSlack) {
        return Viewport{
            Centred(outputWidth, outputHeight, kScreenWidth * whole, kScreenHeight * whole), 0};
    }
    Viewport v{Centred(outputWidth, outputHeight, w, h), 0};
    if (w < kScreenWidth) return v;  // shrunk: the 1x picture is scaled down smoothly
    v.sharpFactor = (w + kScreenWidth - 1) / kScreenWidth;
    return v;
}

int LargestFittingScale(int usableWidth, int usableHeight) {
    const int scale =
        std::min(usableWidth / kScreenWidth, (usableHeight - kTitleBarHeight) / kScreenHeight);
    return std::max(scale, 1);
}

}  // namespace naj
