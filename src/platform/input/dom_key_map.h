// A browser's keys on the PC keyboard: the physical key a DOM KeyboardEvent.code names ("KeyA",
// "ArrowLeft", "Numpad4", ...), for the PC keyboard table to give the code of.
#pragma once

#include <string_view>

#include "platform/input/pc_keyboard.h"

namespace naj {

// PcKey::None for a code the PC keyboard has no key for (or one that is not a code at all).
PcKey PcKeyFromDomCode(std::string_view code);

}  // namespace naj
