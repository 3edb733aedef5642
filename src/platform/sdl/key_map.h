// Window key events as the PC keyboard delivers them: one byte for a key with a character, the
// byte 0 and a scan code for a key without one. Pure functions of the key and its modifiers, so
// the table can be checked without a window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>

namespace naj {

// Keys the window takes for itself; they never reach the game's key queue.
enum class Hotkey {
    None,
    ToggleFullscreen,  // Alt+Enter
    Screenshot,        // PrintScreen
    Break,             // Ctrl+Break (Ctrl+Pause): the game's own break, at its next key read
    Quit,              // Ctrl+C in the window: ends the program at once, as SIGINT does
};

Hotkey PlatformHotkey(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod);

// The PC key code of a key press (repeats included), or nothing for a key that gives none on a
// PC (a modifier alone, Pause, the hotkeys).
std::optional<std::string> PcKeyCode(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod);

}  // namespace naj
