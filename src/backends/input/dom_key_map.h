// A browser's keys on the PC keyboard: the physical key a DOM KeyboardEvent.code names ("KeyA",
// "ArrowLeft", "Numpad4", ...), and the press of a KeyboardEvent, for the PC keyboard table to
// give the meaning of.
#pragma once

#include <cstdint>
#include <string_view>

#include "backends/input/key_press.h"
#include "backends/input/pc_keyboard.h"

namespace naj {

// PcKey::None for a code the PC keyboard has no key for (or one that is not a code at all).
PcKey PcKeyFromDomCode(std::string_view code);

// The press of a KeyboardEvent: the physical key `code`, the text `key` it gives, the modifiers
// held. The lock states are not in the event; the text tells them where they matter (a keypad
// digit with NumLock, a letter with Caps Lock). `layoutCharacter` is what the player's layout
// prints on the key unshifted (0: nothing), as the page finds it, or -1 where the browser does not
// say; it counts for the keys of the typing block only.
KeyPress DomKeyPress(std::string_view code, std::string_view key, bool shift, bool ctrl, bool alt,
                     int32_t layoutCharacter);

}  // namespace naj
