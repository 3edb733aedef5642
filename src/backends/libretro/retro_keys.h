// A libretro frontend's keys and pad on the PC keyboard. The frontend names a key by the code of
// its own table (the character for a key of the typing block, as the player's layout prints it;
// a number of its own for every other key) and its modifier bits, and the PC keyboard table gives
// the rest: a pure function of the event, so the map can be checked without a frontend. The
// RetroPad's buttons are named by where they sit, and Gamepad says what they give.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/input/gamepad.h"
#include "backends/input/key_press.h"

namespace naj::libretro {

KeyPress RetroKeyPress(unsigned keycode, uint16_t modifiers);

// The RetroPad of the first port as `input` reports it now, run time `now`, told to `pad`; the
// codes it gives are appended to `codes`.
void ReadRetroPad(retro_input_state_t input, Gamepad& pad, int64_t now,
                  std::vector<std::string>& codes);

}  // namespace naj::libretro
