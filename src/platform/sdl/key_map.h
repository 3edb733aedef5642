// Window key events on the PC keyboard: the map from SDL's key and scan codes and its modifier
// bits to the keys of the PC keyboard table, which gives the codes. Pure functions of the key and
// its modifiers, so the map can be checked without a window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/input/pc_keyboard.h"

namespace naj {

Hotkey PlatformHotkey(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod);

// The PC key code of a key press (repeats included), or nothing for a key that gives none on a
// PC (a modifier alone, Pause, the hotkeys).
std::optional<std::string> PcKeyCode(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod);

}  // namespace naj
