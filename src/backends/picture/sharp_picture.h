// The picture as large as it fits and still sharp, as the window shows it: enlarged by whole
// pixels to the next factor and that drawn smoothly (bilinear) at the size on screen, so that
// every picture pixel comes out the same size, give or take one screen pixel. It is kept at that
// size and brought up to date only where the picture changed, for a page that puts those parts
// on its canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/picture/true_colour.h"

namespace naj {

// One axis of the sharp picture, `size` picture pixels enlarged `factor` times and drawn as
// `out` screen pixels: each screen pixel blends picture pixel `at` with the next, which has
// `weight` (of 256) of it; each picture pixel reaches screen pixels `first` to `last`.
struct SharpAxis {
    std::vector<uint16_t> at, weight;  // of each screen pixel
    std::vector<int32_t> first, last;  // of each picture pixel
};
SharpAxis MakeSharpAxis(int size, int factor, int out);

// The picture's rows that changed (`rows`, 480 of them) as the parts to draw again: rows next to
// each other as one, from the first to the last column that changed in any of them, unless a
// row changed somewhere else (another ball's edge) and would widen the part by more than a few
// columns. Clears `rows` as it goes.
std::vector<PictureChange> ChangedParts(RowChange* rows);

// Joins each part of the screen (from the top down) to one of the few before it where their
// joint rectangle holds at most `spare` pixels more than the two of them hold alone: a page that
// puts each part on its canvas pays a good deal for each put, and little for a few more pixels
// in one. What the joint rectangles cover more is as it was, and put again as it is.
void JoinNearParts(std::vector<PictureChange>& parts, int spare);

// The 640x480 picture, one word a pixel, shown at `width` x `height` (the words as the picture's).
class SharpPicture {
  public:
    SharpPicture(int factor, int width, int height);

    // Brings the part of the screen that picture `part` reaches up to date from `picture`, and
    // says which part of the screen that was. The first time, all of it is made.
    PictureChange Update(const uint32_t* picture, PictureChange part);

    int width() const { return width_; }
    int height() const { return height_; }
    const uint32_t* pixels() const { return screen_.data(); }

  private:
    int width_, height_;
    SharpAxis columns_, rows_;
    std::vector<uint32_t> across_;  // each picture row made as wide as the screen
    std::vector<uint32_t> screen_;
    bool made_ = false;
};

}  // namespace naj
