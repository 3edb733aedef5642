// SDL hands a changed title to X in the character locale's encoding, which in the C locale the
// game runs in cannot carry "Č" or a dash: the window would keep its first title. On X the
// window's UTF-8 names are set here as well, through the X library SDL has loaded; elsewhere this
// does nothing.
#pragma once

#include <SDL_video.h>

#include <string>

namespace naj {

void SetX11Title(SDL_Window* window, const std::string& title);

}  // namespace naj
