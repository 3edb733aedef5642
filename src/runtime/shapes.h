// Shape strings: relative pen moves from the last point, drawn in the pen colour.
#pragma once

#include <string_view>

#include "runtime/surface.h"

namespace naj {

// C n, U D L R E F G H n at scale 4 and no rotation; unknown commands are refused (error 5).
void RunShapeString(ScreenSurface& s, std::string_view text);

}  // namespace naj
