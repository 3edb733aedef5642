// A libretro frontend's key events on the PC keyboard: the frontend names a key by the code of
// its own table (the character for a key of the typing block, as the player's layout prints it;
// a number of its own for every other key) and its modifier bits, and the PC keyboard table gives
// the rest. A pure function of the event, so the map can be checked without a frontend.
#pragma once

#include <cstdint>

#include "platform/input/key_press.h"

namespace naj::libretro {

KeyPress RetroKeyPress(unsigned keycode, uint16_t modifiers);

}  // namespace naj::libretro
