// A screenshot the player asks for: the picture shown as an indexed PNG in the current
// directory, named najcas-YYYYMMDD-HHMMSS.png (with -2, -3, ... when the name is taken), its path
// said on standard output, a failure on standard error. The game goes on either way.
#pragma once

#include <optional>
#include <string>

#include "runtime/surface.h"

namespace naj {

// The file's name, or nothing when it could not be written.
std::optional<std::string> SaveScreenshot(const ScreenSurface& shown);

}  // namespace naj
