/*
 * Scales by the integer quotient of window and picture size, and falls back to a proportional
 * shrink only when that quotient is zero.
 */
#include "platform/sdl/viewport.h"

#include <algorithm>

#include "platform/surface.h"

namespace naj {

PictureRect FitPicture(int outputWidth, int outputHeight) {
    PictureRect r;
    const int k = std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
    if (k >= 1) {
        // Whole pixels: every screen pixel becomes a k x k block.
        r.w = kScreenWidth * k;
        r.h = kScreenHeight * k;
    } else if (outputWidth * kScreenHeight <= outputHeight * kScreenWidth) {
        // A 320x400 window is limited by its width: 320x240, with y = 80. The floor of 1 keeps a
        // collapsed window from giving an empty rectangle.
        r.w = std::max(outputWidth, 1);
        r.h = std::max(outputWidth * kScreenHeight / kScreenWidth, 1);
    } else {
        r.h = std::max(outputHeight, 1);
        r.w = std::max(outputHeight * kScreenWidth / kScreenHeight, 1);
    }
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

}  // namespace naj
