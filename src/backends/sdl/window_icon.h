// The window's icon: the game's face, its pixels made from the face sprite when the game is built.
#pragma once

namespace naj {

extern const int kWindowIconSize;
// kWindowIconSize x kWindowIconSize pixels, rows from the top, bytes R, G, B, A.
extern const unsigned char kWindowIconRgba[];

}  // namespace naj
