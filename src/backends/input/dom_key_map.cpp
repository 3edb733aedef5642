/*
 * Translates a browser's key event into a KeyPress. The code string alone picks the physical key:
 * letters, digits, keypad digits and function keys are worked out from their pattern, and the rest
 * are looked up in a table. DomKeyPress then infers NumLock and Caps Lock from the text the key
 * gave and attaches the layout's character where it applies, which ClassifyPress later uses in
 * place of the US one.
 */
#include "backends/input/dom_key_map.h"

#include <utility>

namespace naj {

namespace {

// The codes of the keys whose names do not follow a numbered pattern.
constexpr std::pair<std::string_view, PcKey> kNamed[] = {
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"Backslash", PcKey::Backslash},  // also the key left of Enter on the ISO keyboard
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

// Counts on PcKey listing each run without gaps: "KeyC" is A + 2.
PcKey Nth(PcKey first, int n) {
    return static_cast<PcKey>(static_cast<int>(first) + n);
}

// The number 1..12 written after `prefix`, or 0.
int Numbered(std::string_view code, std::string_view prefix) {
    if (!code.starts_with(prefix)) return 0;
    const std::string_view digits = code.substr(prefix.size());
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') return digits[0] - '0';
    // Only the exact spellings pass, so "F0", "F01" and "F13" give 0; "12" gives 10 + 2.
    if (digits == "10" || digits == "11" || digits == "12") return 10 + (digits[1] - '0');
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
// ASCII letters only; other text tells nothing about Caps Lock here.
bool IsLetter(char c) {
    return IsUpper(c) || (c >= 'a' && c <= 'z');
}

}  // namespace

PcKey PcKeyFromDomCode(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return Nth(PcKey::A, code[3] - 'A');
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        // Digit0 is handled apart because the run starts at Digit1: "Digit5" is Digit1 + 4.
        return code[5] == '0' ? PcKey::Digit0 : Nth(PcKey::Digit1, code[5] - '1');
    }
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9') {
        // The keypad's run starts at 0 instead, so "Numpad4" is Keypad0 + 4.
        return Nth(PcKey::Keypad0, code[6] - '0');
    }
    // A result of 0 is false and falls through to the table; "F5" gives 5, thus F1 + 4.
    if (const int n = Numbered(code, "F")) return Nth(PcKey::F1, n - 1);
    // The whole name must match, case included; an empty or unknown code ends as PcKey::None.
    for (const auto& [name, key] : kNamed) {
        if (name == code) return key;
    }
    return PcKey::None;
}

KeyPress DomKeyPress(std::string_view code, std::string_view key, bool shift, bool ctrl, bool alt,
                     int32_t layoutCharacter) {
    KeyPress press;
    press.key = PcKeyFromDomCode(code);
    press.mods.shift = shift;
    press.mods.ctrl = ctrl;
    press.mods.alt = alt;
    // A keypad key gives its digit or its decimal sign (a comma on some layouts) with NumLock.
    if (code.starts_with("Numpad")) {
        // "Numpad4" with the text "4" sets NumLock, with "ArrowLeft" it does not. The keypad's
        // signs need no lock state, as PcKeyCode ignores it for them.
        press.mods.numLock = key.size() == 1 && (IsDigit(key[0]) || key[0] == '.' || key[0] == ',');
    }
    // A letter comes in capitals when Caps Lock and Shift differ.
    if (code.size() == 4 && code.starts_with("Key") && key.size() == 1 && IsLetter(key[0])) {
        // "A" without Shift or "a" with Shift means Caps Lock is on; "A" with Shift means it is
        // off. LayoutKeyCode combines the two flags the same way and so gets back the case typed.
        press.mods.capsLock = IsUpper(key[0]) != shift;
    }
    // Keys without a US character, such as Enter, Space and the keypad, keep the character unset.
    // A 0 is still stored and means the layout prints nothing, while -1 leaves it unset, so that
    // ClassifyPress falls back to the US layout.
    if (UsCharacter(press.key) != 0 && layoutCharacter >= 0) {
        press.character = static_cast<char32_t>(layoutCharacter);
    }
    return press;
}

}  // namespace naj
