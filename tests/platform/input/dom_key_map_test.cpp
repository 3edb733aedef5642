/*
 * Checks the way from a browser's key names to the keys of the PC, and on to the codes the game
 * reads. One table pairs browser codes with PcKey values and is checked in both directions: each
 * code gives its key, and no key in the enum's range is left without a code. Other tests feed in
 * near misses that must give PcKey::None, follow a few keys through PcKeyCode, and check the
 * complete KeyPress that DomKeyPress builds from a code, the text of the key, the modifiers and
 * the layout's character.
 */
#include "platform/input/dom_key_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace naj {
namespace {

// One row of the table: the browser's name for a physical key and the PcKey that PcKeyFromDomCode
// must give for it.
struct DomCase {
    std::string_view code;
    PcKey key;
};

// Every key of the table under the name a browser gives it.
constexpr DomCase kDomCodes[] = {
    {"KeyA", PcKey::A},
    {"KeyB", PcKey::B},
    {"KeyC", PcKey::C},
    {"KeyD", PcKey::D},
    {"KeyE", PcKey::E},
    {"KeyF", PcKey::F},
    {"KeyG", PcKey::G},
    {"KeyH", PcKey::H},
    {"KeyI", PcKey::I},
    {"KeyJ", PcKey::J},
    {"KeyK", PcKey::K},
    {"KeyL", PcKey::L},
    {"KeyM", PcKey::M},
    {"KeyN", PcKey::N},
    {"KeyO", PcKey::O},
    {"KeyP", PcKey::P},
    {"KeyQ", PcKey::Q},
    {"KeyR", PcKey::R},
    {"KeyS", PcKey::S},
    {"KeyT", PcKey::T},
    {"KeyU", PcKey::U},
    {"KeyV", PcKey::V},
    {"KeyW", PcKey::W},
    {"KeyX", PcKey::X},
    {"KeyY", PcKey::Y},
    {"KeyZ", PcKey::Z},
    {"Digit1", PcKey::Digit1},
    {"Digit2", PcKey::Digit2},
    {"Digit3", PcKey::Digit3},
    {"Digit4", PcKey::Digit4},
    {"Digit5", PcKey::Digit5},
    {"Digit6", PcKey::Digit6},
    {"Digit7", PcKey::Digit7},
    {"Digit8", PcKey::Digit8},
    {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0},
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"Backslash", PcKey::Backslash},
    {"Semicolon", PcKey::Semicolon},
    {"Quote", PcKey::Apostrophe},
    {"Backquote", PcKey::Grave},
    {"Comma", PcKey::Comma},
    {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},
    {"IntlBackslash", PcKey::Iso102},
    {"Escape", PcKey::Esc},
    {"Enter", PcKey::Enter},
    {"Tab", PcKey::Tab},
    {"Backspace", PcKey::Backspace},
    {"Space", PcKey::Space},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"F11", PcKey::F11},
    {"F12", PcKey::F12},
    {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},
    {"Home", PcKey::Home},
    {"End", PcKey::End},
    {"PageUp", PcKey::PageUp},
    {"PageDown", PcKey::PageDown},
    {"ArrowUp", PcKey::Up},
    {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"Numpad0", PcKey::Keypad0},
    {"Numpad1", PcKey::Keypad1},
    {"Numpad2", PcKey::Keypad2},
    {"Numpad3", PcKey::Keypad3},
    {"Numpad4", PcKey::Keypad4},
    {"Numpad5", PcKey::Keypad5},
    {"Numpad6", PcKey::Keypad6},
    {"Numpad7", PcKey::Keypad7},
    {"Numpad8", PcKey::Keypad8},
    {"Numpad9", PcKey::Keypad9},
    {"NumpadDecimal", PcKey::KeypadPeriod},
    {"NumpadEnter", PcKey::KeypadEnter},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"NumpadMultiply", PcKey::KeypadMultiply},
    {"NumpadDivide", PcKey::KeypadDivide},
    {"Pause", PcKey::Pause},
    {"PrintScreen", PcKey::PrintScreen},
    {"ShiftLeft", PcKey::LeftShift},
    {"ShiftRight", PcKey::RightShift},
    {"ControlLeft", PcKey::LeftCtrl},
    {"ControlRight", PcKey::RightCtrl},
    {"AltLeft", PcKey::LeftAlt},
    {"AltRight", PcKey::RightAlt},
    {"CapsLock", PcKey::CapsLock},
    {"NumLock", PcKey::NumLock},
    {"ScrollLock", PcKey::ScrollLock},
};

// Collects the keys while checking the codes, then walks the enum to find keys the table left out.
// The walk relies on PcKey values being consecutive from None to ScrollLock. A key added behind
// ScrollLock would escape it, so the upper bound has to move with the enum.
TEST(DomKeyMap, EveryPcKeyHasItsBrowserCode) {
    std::set<PcKey> seen;
    for (const DomCase& c : kDomCodes) {
        SCOPED_TRACE(std::string(c.code));
        EXPECT_EQ(PcKeyFromDomCode(c.code), c.key);
        // insert reports false for a key that is already in the set, which catches a row copied
        // without changing its key.
        EXPECT_TRUE(seen.insert(c.key).second) << "two codes for one key";
    }
    // The list above names every key of the table.
    for (int k = static_cast<int>(PcKey::None) + 1; k <= static_cast<int>(PcKey::ScrollLock); ++k) {
        EXPECT_TRUE(seen.contains(static_cast<PcKey>(k))) << "no code for key " << k;
    }
}

// The whole name has to match, including upper and lower case. "KeyAB" and "F1 " have a valid
// start but too much behind it, "F01" has a needless zero, and "F0" and "F13" lie just outside the
// range F1 to F12.
TEST(DomKeyMap, CodesOfNoPcKeyGiveNone) {
    const std::string_view codes[] = {
        "",        "Key",      "KeyAB",       "Keya",     "Key1",        "Digit",
        "Digit10", "DigitA",   "Numpad",      "Numpad10", "NumpadEqual", "F",
        "F0",      "F13",      "F01",         "F1 ",      "f1",          "arrowleft",
        "Arrow",   "MetaLeft", "ContextMenu", "IntlRo",   "Fn",          "Unidentified",
    };
    for (const std::string_view code : codes) {
        SCOPED_TRACE(std::string(code));
        EXPECT_EQ(PcKeyFromDomCode(code), PcKey::None);
    }
}

TEST(DomKeyMap, TheBrowsersArrowsSteerLikeThePcs) {
    // The braces make a string of two characters. A plain literal starting with NUL would be read
    // as an empty C string.
    const std::string left{'\0', 'K'};
    const std::string right{'\0', 'M'};
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("ArrowLeft"), {}), left);
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("Numpad4"), {}), left);
    // NumLock must not change the separate arrow keys; it matters to the keypad alone.
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("ArrowRight"), {.numLock = true}), right);
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("Escape"), {}), std::string(1, '\x1b'));
}

// A browser's press as the back end hands it to the table: the lock states read from the text the
// key gave, and the layout's character for the keys of the typing block only.
TEST(DomKeyMap, APressTakesItsLocksFromItsTextAndTheLayoutsCharacter) {
    // The first members are what the browser reports, the rest is what the KeyPress must hold. The
    // rows are filled by position, so the two neighbouring bools, numLock and then capsLock, are
    // easily swapped.
    struct Case {
        const char* what;
        std::string_view code;
        std::string_view key;
        bool shift;
        // The character as a number: -1 means the layout is not known and leaves
        // KeyPress::character empty, while 0 means that the layout prints nothing there and gives
        // U'\0'. The two must stay apart, because an empty character falls back to the US layout.
        int32_t layoutCharacter;
        PcKey pcKey;
        bool numLock;
        bool capsLock;
        std::optional<char32_t> character;
    };
    // NumLock is taken from the keypad's text: "4" from Numpad4 means on, "ArrowLeft" from the
    // same key means off, and "+" is the same either way, so it counts as off. Caps Lock is on
    // when the case of a letter disagrees with Shift: "A" without Shift, or "a" with it. The arrow
    // and Space rows pass a layout character that has to be dropped.
    const Case cases[] = {
        {"keypad digit: NumLock", "Numpad4", "4", false, -1, PcKey::Keypad4, true, false, {}},
        {"keypad arrow: no NumLock",
         "Numpad4",
         "ArrowLeft",
         false,
         -1,
         PcKey::Keypad4,
         false,
         false,
         {}},
        {"keypad decimal comma: NumLock",
         "NumpadDecimal",
         ",",
         false,
         -1,
         PcKey::KeypadPeriod,
         true,
         false,
         {}},
        {"keypad Delete: no NumLock",
         "NumpadDecimal",
         "Delete",
         false,
         -1,
         PcKey::KeypadPeriod,
         false,
         false,
         {}},
        {"keypad sign tells nothing",
         "NumpadAdd",
         "+",
         false,
         -1,
         PcKey::KeypadPlus,
         false,
         false,
         {}},
        {"small letter", "KeyA", "a", false, 'a', PcKey::A, false, false, U'a'},
        {"capital without Shift: Caps Lock", "KeyA", "A", false, 'a', PcKey::A, false, true, U'a'},
        {"capital with Shift", "KeyA", "A", true, 'a', PcKey::A, false, false, U'a'},
        {"small letter with Shift: Caps Lock", "KeyA", "a", true, 'a', PcKey::A, false, true, U'a'},
        {"a layout's letter that is no ASCII", "Semicolon", "\xc4\x8d", false, 0x10D,
         PcKey::Semicolon, false, false, U'\u010D'},
        {"the layout not known", "KeyQ", "q", false, -1, PcKey::Q, false, false, {}},
        {"a layout that prints nothing there", "Backquote", "Dead", false, 0, PcKey::Grave, false,
         false, U'\0'},
        {"no character for a key outside the typing block",
         "ArrowLeft",
         "ArrowLeft",
         false,
         'x',
         PcKey::Left,
         false,
         false,
         {}},
        {"no character for Space", "Space", " ", false, ' ', PcKey::Space, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ctrl is passed as held and Alt as not held in every row, so the checks below would
        // notice if the two were exchanged.
        const KeyPress press = DomKeyPress(c.code, c.key, c.shift, true, false, c.layoutCharacter);
        EXPECT_EQ(press.key, c.pcKey);
        EXPECT_EQ(press.mods.numLock, c.numLock);
        EXPECT_EQ(press.mods.capsLock, c.capsLock);
        EXPECT_EQ(press.mods.shift, c.shift);
        EXPECT_TRUE(press.mods.ctrl);
        EXPECT_FALSE(press.mods.alt);
        EXPECT_EQ(press.character, c.character);
    }
}

}  // namespace
}  // namespace naj
