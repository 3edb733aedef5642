/*
 * Asks for a hotkey first and for a game code only if there is none.
 */
#include "backends/input/key_press.h"

namespace naj {

PressMeaning ClassifyPress(const KeyPress& press) {
    // Tests whether a character was given, not its value: 0 also takes the layout's path.
    if (press.character) {
        const char32_t c = *press.character;
        const Hotkey hotkey = LayoutHotkey(press.key, c, press.mods);
        if (hotkey != Hotkey::None) return {hotkey, std::nullopt};
        return {Hotkey::None, LayoutKeyCode(press.key, c, press.mods)};
    }
    const Hotkey hotkey = PcHotkey(press.key, press.mods);
    if (hotkey != Hotkey::None) return {hotkey, std::nullopt};
    return {Hotkey::None, PcKeyCode(press.key, press.mods)};
}

}  // namespace naj
