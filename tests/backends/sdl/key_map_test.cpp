// Builds without the window back end leave this file empty.
#ifdef NAJCAS_HAVE_SDL

#include "backends/sdl/key_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/key_codes.h"

namespace naj {
namespace {

using testing::Byte;
using testing::kNothing;
using testing::Scan;

// What the window's key event means to the game, as the back end classifies it.
PressMeaning Meaning(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    // SdlKeyPress packs the three event fields into one key press and ClassifyPress judges it. The
    // answer has two parts, code and hotkey, and the tests below read both for each row, so a key
    // that gives the right code but also sets off a hotkey still fails.
    return ClassifyPress(SdlKeyPress(sym, sc, mod));
}

// One key event and the code it must give. The hotkey has no field because both tables of this
// type hold only keys that must yield Hotkey::None, which their loops check for each row.
struct KeyCase {
    const char* what;
    // What the layout makes of the key. It can disagree with sc, and the layout test below depends
    // on such rows.
    SDL_Keycode sym;
    // Where the key sits on the keyboard, whatever is printed on it.
    SDL_Scancode sc;
    // KMOD bits joined with |. Lock states count as well as held keys, so NumLock can change the
    // expected code.
    uint16_t mod;
    // A string rather than a character, since an extended key takes two bytes, a zero and then its
    // number. kNothing stands for a key that gives the game no code at all.
    std::optional<std::string> code;
};

// In these rows the keycode and the place mostly agree, so what varies is the modifiers. Shift and
// a lock cancel each other: z with Caps Lock and Shift is 'z' again, and keypad 4 with NumLock and
// Shift is the left arrow again.
TEST(PcKeyCode, KeysGiveTheCodesOfThePcKeyboard) {
    // Scan('K') and Scan(75) expect the same code, because 'K' is 75 in ASCII; 'M' and 77 pair up
    // likewise. A modifier can change the number altogether: the left arrow is 75 alone and 115
    // with Ctrl, F1 is 59 alone and 84 with Shift.
    const KeyCase cases[] = {
        {"letter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, Byte('a')},
        {"shifted letter", SDLK_q, SDL_SCANCODE_Q, KMOD_LSHIFT, Byte('Q')},
        {"letter with Caps Lock", SDLK_z, SDL_SCANCODE_Z, KMOD_CAPS, Byte('Z')},
        {"shifted letter with Caps Lock", SDLK_z, SDL_SCANCODE_Z, KMOD_CAPS | KMOD_RSHIFT,
         Byte('z')},
        {"letter with NumLock", SDLK_m, SDL_SCANCODE_M, KMOD_NUM, Byte('m')},
        {"digit", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, Byte('7')},
        {"shifted digit", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, Byte('!')},
        {"punctuation", SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, Byte('.')},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, Byte(27)},
        {"Esc with NumLock", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NUM, Byte(27)},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, Byte(13)},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, Byte(13)},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, Byte(9)},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, Byte(8)},
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, Byte(32)},
        {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, Byte(1)},
        {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, Scan(45)},
        // The arrows that steer the face: 0 and "K", 0 and "M".
        {"left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, Scan('K')},
        {"right arrow", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, Scan('M')},
        {"right arrow with NumLock", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NUM, Scan(77)},
        {"shifted left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT, Scan(75)},
        {"up arrow", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, Scan(72)},
        {"down arrow", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, Scan(80)},
        {"Ctrl+left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, Scan(115)},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, Scan(71)},
        {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, Scan(79)},
        {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, Scan(73)},
        {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Scan(81)},
        {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, Scan(82)},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, Scan(83)},
        // The keypad's arrows give the arrow codes without NumLock, its digits with it.
        {"keypad 4", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, Scan('K')},
        {"keypad 6", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, Scan('M')},
        {"keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, Scan(72)},
        {"keypad 2", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, Scan(80)},
        {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, Scan(71)},
        {"keypad period", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, Scan(83)},
        {"keypad 4 with NumLock", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM, Byte('4')},
        {"keypad 6 with NumLock", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NUM, Byte('6')},
        {"keypad 0 with NumLock", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, Byte('0')},
        {"keypad period with NumLock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, Byte('.')},
        {"shifted keypad 4 with NumLock", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM | KMOD_LSHIFT,
         Scan(75)},
        {"keypad minus", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, Byte('-')},
        // Function keys.
        {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, Scan(59)},
        {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, Scan(63)},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, Scan(68)},
        {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, Scan(133)},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, Scan(134)},
        {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, Scan(84)},
        {"Alt+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_LALT, Scan(140)},
        // Keys a PC keyboard does not deliver on their own.
        {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kNothing},
        {"Ctrl alone", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, kNothing},
        {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, kNothing},
        {"NumLock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, kNothing},
        // A letter of another layout still counts as a key: the scan code of where it sits.
        {"layout letter", static_cast<SDL_Keycode>(0x10D), SDL_SCANCODE_SEMICOLON, KMOD_NONE,
         Scan(39)},  // č on a Slovenian keyboard
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).code, c.code);
        // Guards the keys that lie close to a hotkey: plain Enter, plain F5 and Ctrl+A must stay
        // ordinary keys although Alt+Enter, Ctrl+F5 and Ctrl+C do not.
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).hotkey, Hotkey::None);
    }
}

// The mirror of the test above: each row must name its hotkey and give no code. The modifier often
// decides, as F5 alone gives Scan(63) but with Ctrl takes a screenshot, and Pause alone pauses but
// with Ctrl breaks.
TEST(PcKeyCode, TheWindowsHotkeysNeverReachTheGame) {
    // Holds the expected hotkey in place of a code, since the code must be kNothing for each row.
    struct HotkeyCase {
        const char* what;
        SDL_Keycode sym;
        SDL_Scancode sc;
        uint16_t mod;
        Hotkey hotkey;
    };
    // The left and right modifier keys both appear, and some rows add a bit that must not hide the
    // hotkey: NumLock with Alt+keypad Enter, Shift with Ctrl+C.
    const HotkeyCase cases[] = {
        {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, Hotkey::ToggleFullscreen},
        {"AltGr+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, Hotkey::ToggleFullscreen},
        {"Alt+keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT | KMOD_NUM,
         Hotkey::ToggleFullscreen},
        {"PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, Hotkey::Screenshot},
        {"Alt+PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT,
         Hotkey::Screenshot},
        {"Ctrl+Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, Hotkey::Break},
        {"Break", SDLK_CANCEL, SDL_SCANCODE_CANCEL, KMOD_RCTRL, Hotkey::Break},
        {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, Hotkey::Pause},
        {"Ctrl+F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_RCTRL, Hotkey::Screenshot},
        {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, Hotkey::Quit},
        {"Ctrl+Shift+C", SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL | KMOD_LSHIFT, Hotkey::Quit},
    };
    for (const HotkeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).hotkey, c.hotkey);
        // A hotkey that also left a code would act on the window and type into the game with one
        // press.
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).code, kNothing);
    }
}

// The window's keys reach the table by what the layout makes of them: the keypad by its place,
// the keys without a character by their keycode, the rest by their place and character.
TEST(PcKeyCode, TheLayoutDecidesWhatAKeyIs) {
    // Here sym and sc disagree, so each row shows which one wins. Esc on the Caps Lock key gives
    // 27 by its keycode, while keypad 4 reported as the left arrow gives '4' by its place. A
    // French a on the Q key gives 'a' by its character, but with Alt it gives Scan(16), the number
    // of the place. That is why Alt+4 still gives Scan(123) when the layout has no character for
    // it, while the grave key without one gives nothing.
    const KeyCase cases[] = {
        {"Esc moved to Caps Lock", SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, Byte(27)},
        {"Backspace moved to Caps Lock", SDLK_BACKSPACE, SDL_SCANCODE_CAPSLOCK, KMOD_LCTRL,
         Byte(127)},
        {"keypad 4 reported as the left arrow", SDLK_LEFT, SDL_SCANCODE_KP_4, KMOD_NUM, Byte('4')},
        {"French a on Q", SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, Byte('a')},
        {"French Alt+a on Q", SDLK_a, SDL_SCANCODE_Q, KMOD_LALT, Scan(16)},
        {"French Alt+& on 1", SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_LALT, Scan(120)},
        {"Dvorak Ctrl+J on C", SDLK_j, SDL_SCANCODE_C, KMOD_LCTRL, Byte(10)},
        {"Slovenian ž on the ISO key beside Enter", static_cast<SDL_Keycode>(0x17E),
         SDL_SCANCODE_NONUSHASH, KMOD_NONE, Scan(43)},
        {"Slovenian ž beside Enter, on the ANSI keyboard", static_cast<SDL_Keycode>(0x17E),
         SDL_SCANCODE_BACKSLASH, KMOD_NONE, Scan(43)},
        {"Alt+ISO < key", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_LALT, kNothing},
        {"a key the layout gives no character", SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_GRAVE),
         SDL_SCANCODE_GRAVE, KMOD_NONE, kNothing},
        {"Alt+digit the layout gives no character", SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_4),
         SDL_SCANCODE_4, KMOD_LALT, Scan(123)},
        {"a letter on a key of no known place", SDLK_x, SDL_SCANCODE_INTERNATIONAL1, KMOD_NONE,
         Byte('x')},
        {"F13", SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, kNothing},
        {"Windows key", SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI, kNothing},
        {"letter with the Windows key", SDLK_a, SDL_SCANCODE_A, KMOD_LGUI, Byte('a')},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).code, c.code);
        // Matters most for Dvorak Ctrl+J, which sits on the C key: matching Ctrl+C by place would
        // quit the program there instead of giving byte 10.
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).hotkey, Hotkey::None);
    }
    // Declared again because the struct of the same name above is local to its own test.
    struct HotkeyCase {
        const char* what;
        SDL_Keycode sym;
        SDL_Scancode sc;
        uint16_t mod;
        Hotkey hotkey;
    };
    // PrintScreen is known here by its place although the keycode says SysRq. SDLK_CANCEL means
    // Break even with no Ctrl bit, whereas SDLK_PAUSE without Ctrl is only a pause. Ctrl+C follows
    // the character, so on Dvorak it quits from the key at I.
    const HotkeyCase hotkeys[] = {
        {"Alt+PrintScreen reported as SysRq", SDLK_SYSREQ, SDL_SCANCODE_PRINTSCREEN, KMOD_LALT,
         Hotkey::Screenshot},
        {"Ctrl+Pause reported as Break", SDLK_CANCEL, SDL_SCANCODE_PAUSE, KMOD_LCTRL,
         Hotkey::Break},
        {"Break with Ctrl already let go", SDLK_CANCEL, SDL_SCANCODE_CANCEL, KMOD_NONE,
         Hotkey::Break},
        {"Dvorak Ctrl+C on I", SDLK_c, SDL_SCANCODE_I, KMOD_LCTRL, Hotkey::Quit},
    };
    for (const HotkeyCase& c : hotkeys) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).hotkey, c.hotkey);
        // Ctrl with a letter can give a control code, as Ctrl+J does in the table above, so Ctrl+C
        // has to be held back from the game explicitly.
        EXPECT_EQ(Meaning(c.sym, c.sc, c.mod).code, kNothing);
    }
}

}  // namespace
}  // namespace naj

#endif  // NAJCAS_HAVE_SDL
