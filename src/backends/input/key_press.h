// What a key press means, the same for every back end: a back end names the key its device
// reports (and, where the device says, what the player's layout prints on it), and the PC
// keyboard table decides whether it is one of the hotkeys the back end keeps for itself or a key
// code for the game.
#pragma once

#include <optional>
#include <string>

#include "backends/input/pc_keyboard.h"

namespace naj {

// A key press as a device reports it.
struct KeyPress {
    PcKey key = PcKey::None;  // where the key sits (PcKey::None: a key of no known place)
    PcModifiers mods;
    // What the player's layout prints on a character key, unshifted (0: nothing), where the
    // device says; the character then decides the code, as that layout's keyboard tables would.
    // Without it the key is what it is on the US layout.
    std::optional<char32_t> character;
};

// A hotkey, or the PC key code the game gets; never both. Neither for a key that gives nothing
// on a PC (a modifier alone, a key the table does not know).
struct PressMeaning {
    Hotkey hotkey = Hotkey::None;
    std::optional<std::string> code;
};

PressMeaning ClassifyPress(const KeyPress& press);

}  // namespace naj
