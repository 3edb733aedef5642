#include "backends/input/dom_key_map.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_codes.h"

namespace naj {
namespace {

using testing::Byte;
using testing::kNothing;
using testing::Scan;

// The values of KeyboardEvent.code a browser may send: the keys of the standard code list, a PC's
// and those around it that a PC does not have (the Windows and menu keys, the keys of Japanese,
// Korean and Brazilian keyboards, keypads of other machines, media keys).
constexpr std::string_view kBrowserCodes[] = {
    "Backquote",
    "Backslash",
    "BracketLeft",
    "BracketRight",
    "Comma",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Equal",
    "IntlBackslash",
    "IntlRo",
    "IntlYen",
    "KeyA",
    "KeyB",
    "KeyC",
    "KeyD",
    "KeyE",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyI",
    "KeyJ",
    "KeyK",
    "KeyL",
    "KeyM",
    "KeyN",
    "KeyO",
    "KeyP",
    "KeyQ",
    "KeyR",
    "KeyS",
    "KeyT",
    "KeyU",
    "KeyV",
    "KeyW",
    "KeyX",
    "KeyY",
    "KeyZ",
    "Minus",
    "Period",
    "Quote",
    "Semicolon",
    "Slash",
    "AltLeft",
    "AltRight",
    "Backspace",
    "CapsLock",
    "ContextMenu",
    "ControlLeft",
    "ControlRight",
    "Enter",
    "MetaLeft",
    "MetaRight",
    "ShiftLeft",
    "ShiftRight",
    "Space",
    "Tab",
    "Convert",
    "KanaMode",
    "Lang1",
    "Lang2",
    "Lang3",
    "Lang4",
    "Lang5",
    "NonConvert",
    "Delete",
    "End",
    "Help",
    "Home",
    "Insert",
    "PageDown",
    "PageUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "NumLock",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadBackspace",
    "NumpadClear",
    "NumpadClearEntry",
    "NumpadComma",
    "NumpadDecimal",
    "NumpadDivide",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadHash",
    "NumpadMemoryAdd",
    "NumpadMemoryClear",
    "NumpadMemoryRecall",
    "NumpadMemoryStore",
    "NumpadMemorySubtract",
    "NumpadMultiply",
    "NumpadParenLeft",
    "NumpadParenRight",
    "NumpadStar",
    "NumpadSubtract",
    "Escape",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "Fn",
    "FnLock",
    "PrintScreen",
    "ScrollLock",
    "Pause",
    "BrowserBack",
    "BrowserHome",
    "LaunchMail",
    "MediaPlayPause",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "Power",
    "Sleep",
    "WakeUp",
    "Copy",
    "Paste",
    "Undo",
    "Unidentified",
};

// Each key of the PC keyboard is the key of exactly one code a browser sends.
TEST(DomKeyMap, EveryPcKeyHasExactlyOneBrowserCode) {
    std::map<PcKey, std::vector<std::string_view>> codes;
    for (const std::string_view code : kBrowserCodes) {
        const PcKey key = PcKeyFromDomCode(code);
        if (key != PcKey::None) codes[key].push_back(code);
    }
    for (int k = static_cast<int>(PcKey::None) + 1; k <= static_cast<int>(PcKey::ScrollLock); ++k) {
        const auto found = codes.find(static_cast<PcKey>(k));
        EXPECT_TRUE(found != codes.end()) << "no code gives key " << k;
        if (found != codes.end()) {
            EXPECT_EQ(found->second.size(), 1u)
                << "key " << k << " has " << found->second.size() << " codes";
        }
    }
}

// The letters and digits of the typing block by the character in their name: the key a US
// keyboard prints it on. The keypad's digits by what they type with NumLock.
TEST(DomKeyMap, NumberedAndLetteredCodesAreTheKeysTheyName) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        const std::string code = std::string("Key") + c;
        EXPECT_EQ(UsCharacter(PcKeyFromDomCode(code)), static_cast<char32_t>(c - 'A' + 'a'))
            << code;
    }
    for (char c = '0'; c <= '9'; ++c) {
        const std::string code = std::string("Digit") + c;
        EXPECT_EQ(UsCharacter(PcKeyFromDomCode(code)), static_cast<char32_t>(c)) << code;
        const std::string keypad = std::string("Numpad") + c;
        EXPECT_EQ(PcKeyCode(PcKeyFromDomCode(keypad), {.numLock = true}), Byte(c)) << keypad;
    }
}

// The other keys of the typing block, by what the US layout prints on them.
TEST(DomKeyMap, NamedCodesOfTheTypingBlockPrintTheirCharacters) {
    const std::pair<std::string_view, char32_t> cases[] = {
        {"Minus", U'-'},      {"Equal", U'='},     {"BracketLeft", U'['}, {"BracketRight", U']'},
        {"Backslash", U'\\'}, {"Semicolon", U';'}, {"Quote", U'\''},      {"Backquote", U'`'},
        {"Comma", U','},      {"Period", U'.'},    {"Slash", U'/'},       {"IntlBackslash", U'\\'},
    };
    for (const auto& [code, character] : cases) {
        SCOPED_TRACE(std::string(code));
        EXPECT_EQ(UsCharacter(PcKeyFromDomCode(code)), character);
    }
    // The ISO key beside the left Shift is a key of its own, not the one left of Enter.
    EXPECT_NE(PcKeyFromDomCode("IntlBackslash"), PcKeyFromDomCode("Backslash"));
}

// The keys outside the letters by the codes a PC gives for them, and the keys that give none
// by what they are.
TEST(DomKeyMap, TheOtherKeysGiveThePcsCodes) {
    const std::pair<std::string_view, std::optional<std::string>> codes[] = {
        {"Escape", Byte(0x1B)},        {"Enter", Byte(0x0D)},         {"Tab", Byte(0x09)},
        {"Backspace", Byte(0x08)},     {"Space", Byte(' ')},          {"F1", Scan(0x3B)},
        {"F10", Scan(0x44)},           {"F11", Scan(0x85)},           {"F12", Scan(0x86)},
        {"Insert", Scan(0x52)},        {"Delete", Scan(0x53)},        {"Home", Scan(0x47)},
        {"End", Scan(0x4F)},           {"PageUp", Scan(0x49)},        {"PageDown", Scan(0x51)},
        {"ArrowUp", Scan(0x48)},       {"ArrowDown", Scan(0x50)},     {"ArrowLeft", Scan(0x4B)},
        {"ArrowRight", Scan(0x4D)},    {"NumpadEnter", Byte(0x0D)},   {"NumpadAdd", Byte('+')},
        {"NumpadSubtract", Byte('-')}, {"NumpadMultiply", Byte('*')}, {"NumpadDivide", Byte('/')},
        {"Numpad4", Scan(0x4B)},       {"CapsLock", kNothing},        {"NumLock", kNothing},
        {"ScrollLock", kNothing},      {"ShiftLeft", kNothing},       {"AltRight", kNothing},
    };
    for (const auto& [code, expected] : codes) {
        SCOPED_TRACE(std::string(code));
        ASSERT_NE(PcKeyFromDomCode(code), PcKey::None);
        EXPECT_EQ(PcKeyCode(PcKeyFromDomCode(code), {}), expected);
    }
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("NumpadDecimal"), {.numLock = true}), Byte('.'));
    EXPECT_EQ(PcHotkey(PcKeyFromDomCode("PrintScreen"), {}), Hotkey::Screenshot);
    EXPECT_EQ(PcHotkey(PcKeyFromDomCode("Pause"), {}), Hotkey::Pause);
    // The keys that give no code, which the codes above cannot tell apart: left and right
    // modifiers (the right Alt is AltGr on many layouts) and the locks.
    const std::pair<std::string_view, PcKey> silent[] = {
        {"ShiftLeft", PcKey::LeftShift},   {"ShiftRight", PcKey::RightShift},
        {"ControlLeft", PcKey::LeftCtrl},  {"ControlRight", PcKey::RightCtrl},
        {"AltLeft", PcKey::LeftAlt},       {"AltRight", PcKey::RightAlt},
        {"CapsLock", PcKey::CapsLock},     {"NumLock", PcKey::NumLock},
        {"ScrollLock", PcKey::ScrollLock},
    };
    for (const auto& [code, key] : silent) EXPECT_EQ(PcKeyFromDomCode(code), key) << code;
}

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
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("ArrowRight"), {.numLock = true}), Scan(0x4D));
    EXPECT_EQ(PcKeyCode(PcKeyFromDomCode("Numpad6"), {}), Scan(0x4D));
}

// A browser's press as the back end hands it to the table: the lock states read from the text the
// key gave, and the layout's character for the keys of the typing block only.
TEST(DomKeyMap, APressTakesItsLocksFromItsTextAndTheLayoutsCharacter) {
    struct Case {
        const char* what;
        std::string_view code;
        std::string_view key;
        bool shift;
        int32_t layoutCharacter;
        PcKey pcKey;
        bool numLock;
        bool capsLock;
        std::optional<char32_t> character;
    };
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
