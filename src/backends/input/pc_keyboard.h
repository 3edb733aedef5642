// The PC keyboard as the game knows it: which key code each key gives with which modifiers, and
// which keys the window keeps for itself. No device here: a back end names the physical key and
// the modifiers its device reports, and the table answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace naj {

// The keys of a PC keyboard, by where they sit (the US layout names the typing block).
// clang-format off
enum class PcKey : uint8_t {
    None,  // a key the table does not know
    // The typing block.
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave, Comma,
    Period, Slash,
    Iso102,  // the extra key beside the left Shift of the 102-key keyboard
    Esc, Enter, Tab, Backspace, Space,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // The cursor block.
    Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
    // The numeric keypad.
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadEnter, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide,
    // Keys that give no code of their own.
    Pause,  // with Ctrl: Break
    PrintScreen,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, CapsLock, NumLock, ScrollLock,
};
// clang-format on

// The modifier keys held and the lock states at the press.
struct PcModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool numLock = false;
    bool capsLock = false;
};

// Keys the window takes for itself; they never reach the game's key queue.
enum class Hotkey {
    None,
    ToggleFullscreen,  // Alt+Enter
    Screenshot,        // PrintScreen, or Ctrl+F5 where the desktop takes PrintScreen for itself
    Break,             // Ctrl+Break (Ctrl+Pause): the game's own break, at its next key read
    Pause,             // Pause without Ctrl: the game stands still until the next key
    Quit,              // Ctrl+C in the window: ends the program at once, as SIGINT does
};

// The character a key of the typing block prints on the US layout, unshifted (the layout the PC's
// keyboard tables assume); 0 for Esc, Enter, Tab, Backspace, Space and every key outside the block.
char32_t UsCharacter(PcKey key);

// The hotkey of a press on the US layout, or Hotkey::None.
Hotkey PcHotkey(PcKey key, PcModifiers mods);

// The PC key code of a press (repeats included) on the US layout: one byte for a key with a
// character, the byte 0 and a scan code for a key without one; nothing for a key that gives none
// on a PC (a modifier alone, Pause, the hotkeys).
std::optional<std::string> PcKeyCode(PcKey key, PcModifiers mods);

// The same two for a key that another layout makes a character key: `character` is what the
// layout prints on it unshifted (0: nothing), `key` where it sits. The character decides the
// code, as the layout's keyboard tables would; the place gives the scan codes that Alt and a
// character the PC does not have report. On the US layout, PcHotkey and PcKeyCode of a key of the
// typing block are these with UsCharacter(key).
Hotkey LayoutHotkey(PcKey key, char32_t character, PcModifiers mods);
std::optional<std::string> LayoutKeyCode(PcKey key, char32_t character, PcModifiers mods);

}  // namespace naj
