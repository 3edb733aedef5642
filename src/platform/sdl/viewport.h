// Where the 640x480 picture goes in a window of any size: the largest whole-number scale that
// fits, centred with black borders; a window smaller than the picture gets it shrunk to fit,
// still 4:3.
#pragma once

namespace naj {

struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PictureRect&) const = default;
};

PictureRect FitPicture(int outputWidth, int outputHeight);

}  // namespace naj
