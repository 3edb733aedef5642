// Window key events on the PC keyboard: the map from SDL's key and scan codes and its modifier
// bits to a key press of the PC keyboard table, which ClassifyPress gives the meaning of. A pure
// function of the key and its modifiers, so the map can be checked without a window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "backends/input/key_press.h"

namespace naj {

// The press of a key event (repeats included): the key the layout makes of it, its modifiers and,
// for a character key, the character the layout prints on it.
KeyPress SdlKeyPress(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod);

}  // namespace naj
