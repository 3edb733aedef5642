// Where the 640x480 picture goes in a window or a screen of any size, and how it is scaled there.
//
// The picture takes the largest 4:3 area that fits, centred, black around it. Where a whole
// factor fills that area every screen pixel becomes a k x k block. Elsewhere the picture is
// scaled sharply: by whole pixels to the next factor up (nearest neighbour), then smoothly down to
// the exact size, so that pixels stay crisp and of even size with only their edges blended. With
// whole factors only, the picture keeps the largest whole factor that fits, with wider borders.
#pragma once

namespace naj {

struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PictureRect&) const = default;
};

struct Viewport {
    PictureRect picture;  // where the picture goes in the output
    // The size of the whole-pixel picture, as a factor of 640x480, that is scaled smoothly to
    // `picture`; 0 when `picture` itself is drawn by whole pixels (or shrunk from 1x).
    int sharpFactor = 0;
    bool operator==(const Viewport&) const = default;
};

// `wholeFactorsOnly`: black borders rather than smooth scaling. An output smaller than the
// picture gets it shrunk to fit either way.
Viewport FitViewport(int outputWidth, int outputHeight, bool wholeFactorsOnly = false);

// The largest whole window scale whose window fits in a usable desktop area of `usableWidth` x
// `usableHeight` (its title bar included); at least 1.
int LargestFittingScale(int usableWidth, int usableHeight);

}  // namespace naj
