#include "backends/input/pc_keyboard.h"

#include <array>
#include <string_view>

namespace naj {

namespace {

std::string Byte(int b) {
    return std::string(1, static_cast<char>(b));
}
std::string Scan(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

bool Within(PcKey key, PcKey first, PcKey last) {
    return key >= first && key <= last;
}
int Offset(PcKey key, PcKey first) {
    return static_cast<int>(key) - static_cast<int>(first);
}

// The keyboard's own scan code of a key of the typing block (the code Alt+letter and a character
// the PC does not have report), 0 for any other key.
int XtScanCode(PcKey key) {
    if (Within(key, PcKey::A, PcKey::Z)) {
        static constexpr std::array<uint8_t, 26> kLetters = {
            30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
        };
        return kLetters[static_cast<size_t>(Offset(key, PcKey::A))];
    }
    if (Within(key, PcKey::Digit1, PcKey::Digit0)) return 2 + Offset(key, PcKey::Digit1);
    switch (key) {
        case PcKey::Esc:
            return 1;
        case PcKey::Minus:
            return 12;
        case PcKey::Equals:
            return 13;
        case PcKey::Backspace:
            return 14;
        case PcKey::Tab:
            return 15;
        case PcKey::LeftBracket:
            return 26;
        case PcKey::RightBracket:
            return 27;
        case PcKey::Enter:
            return 28;
        case PcKey::Semicolon:
            return 39;
        case PcKey::Apostrophe:
            return 40;
        case PcKey::Grave:
            return 41;
        case PcKey::Backslash:
            return 43;
        case PcKey::Comma:
            return 51;
        case PcKey::Period:
            return 52;
        case PcKey::Slash:
            return 53;
        case PcKey::Space:
            return 57;
        case PcKey::Iso102:
            return 86;
        default:
            return 0;
    }
}

// The character a shifted key gives on the US layout the PC's keyboard tables assume.
char32_t ShiftedUs(char32_t c) {
    static constexpr std::u32string_view kPlain = U"1234567890-=[]\\;',./`";
    static constexpr std::u32string_view kShifted = U"!@#$%^&*()_+{}|:\"<>?~";
    const size_t at = kPlain.find(c);
    return at == std::u32string_view::npos ? c : kShifted[at];
}

// The keys of the cursor block and of the keypad without NumLock: plain code, then with Ctrl,
// then with Alt.
struct NavCodes {
    uint8_t plain, ctrl, alt;
};
std::optional<NavCodes> Navigation(PcKey key) {
    switch (key) {
        case PcKey::Home:
            return NavCodes{71, 119, 151};
        case PcKey::Up:
            return NavCodes{72, 141, 152};
        case PcKey::PageUp:
            return NavCodes{73, 132, 153};
        case PcKey::Left:
            return NavCodes{75, 115, 155};
        case PcKey::Right:
            return NavCodes{77, 116, 157};
        case PcKey::End:
            return NavCodes{79, 117, 159};
        case PcKey::Down:
            return NavCodes{80, 145, 160};
        case PcKey::PageDown:
            return NavCodes{81, 118, 161};
        case PcKey::Insert:
            return NavCodes{82, 146, 162};
        case PcKey::Delete:
            return NavCodes{83, 147, 163};
        default:
            return std::nullopt;
    }
}

std::string NavigationCode(const NavCodes& c, bool ctrl, bool alt) {
    return Scan(alt ? c.alt : ctrl ? c.ctrl : c.plain);
}

// A keypad digit or its period: its character with NumLock (or, without NumLock, with Shift),
// else the cursor key it doubles as.
struct KeypadKey {
    char character;
    PcKey cursor;  // PcKey::None: the key has no cursor meaning
};
std::optional<KeypadKey> Keypad(PcKey key) {
    switch (key) {
        case PcKey::Keypad7:
            return KeypadKey{'7', PcKey::Home};
        case PcKey::Keypad8:
            return KeypadKey{'8', PcKey::Up};
        case PcKey::Keypad9:
            return KeypadKey{'9', PcKey::PageUp};
        case PcKey::Keypad4:
            return KeypadKey{'4', PcKey::Left};
        case PcKey::Keypad5:
            return KeypadKey{'5', PcKey::None};
        case PcKey::Keypad6:
            return KeypadKey{'6', PcKey::Right};
        case PcKey::Keypad1:
            return KeypadKey{'1', PcKey::End};
        case PcKey::Keypad2:
            return KeypadKey{'2', PcKey::Down};
        case PcKey::Keypad3:
            return KeypadKey{'3', PcKey::PageDown};
        case PcKey::Keypad0:
            return KeypadKey{'0', PcKey::Insert};
        case PcKey::KeypadPeriod:
            return KeypadKey{'.', PcKey::Delete};
        default:
            return std::nullopt;
    }
}

std::optional<std::string> KeypadCode(const KeypadKey& kp, PcModifiers mods) {
    if (mods.alt) return std::nullopt;  // Alt+digits composes a character code on a PC
    if (mods.numLock != mods.shift && !mods.ctrl) return Byte(kp.character);
    if (kp.cursor == PcKey::None) return mods.ctrl ? std::nullopt : std::optional(Scan(76));
    return NavigationCode(*Navigation(kp.cursor), mods.ctrl, false);
}

std::string FunctionKeyCode(int n, PcModifiers mods) {  // n: 1..12
    // F1..F10 plain 59..68, Shift 84..93, Ctrl 94..103, Alt 104..113; F11/F12 133..140.
    const int variant = mods.alt ? 3 : mods.ctrl ? 2 : mods.shift ? 1 : 0;
    if (n <= 10) {
        static constexpr std::array<int, 4> kBase = {59, 84, 94, 104};
        return Scan(kBase[static_cast<size_t>(variant)] + n - 1);
    }
    return Scan(133 + 2 * variant + (n - 11));
}

// The keypad's signs give their character, and nothing with Ctrl or Alt.
std::optional<std::string> KeypadSign(char sign, PcModifiers mods) {
    if (mods.alt || mods.ctrl) return std::nullopt;
    return Byte(sign);
}

}  // namespace

char32_t UsCharacter(PcKey key) {
    if (Within(key, PcKey::A, PcKey::Z)) return U'a' + static_cast<char32_t>(Offset(key, PcKey::A));
    if (Within(key, PcKey::Digit1, PcKey::Digit9)) {
        return U'1' + static_cast<char32_t>(Offset(key, PcKey::Digit1));
    }
    switch (key) {
        case PcKey::Digit0:
            return U'0';
        case PcKey::Minus:
            return U'-';
        case PcKey::Equals:
            return U'=';
        case PcKey::LeftBracket:
            return U'[';
        case PcKey::RightBracket:
            return U']';
        case PcKey::Backslash:
            return U'\\';
        case PcKey::Semicolon:
            return U';';
        case PcKey::Apostrophe:
            return U'\'';
        case PcKey::Grave:
            return U'`';
        case PcKey::Comma:
            return U',';
        case PcKey::Period:
            return U'.';
        case PcKey::Slash:
            return U'/';
        case PcKey::Iso102:
            return U'\\';  // a second backslash key on the US 102-key keyboard
        default:
            return 0;
    }
}

Hotkey PcHotkey(PcKey key, PcModifiers mods) {
    if (key == PcKey::PrintScreen) return Hotkey::Screenshot;
    if (mods.alt && (key == PcKey::Enter || key == PcKey::KeypadEnter)) {
        return Hotkey::ToggleFullscreen;
    }
    if (mods.ctrl && !mods.alt && key == PcKey::F5) return Hotkey::Screenshot;
    if (key == PcKey::Pause) return mods.ctrl ? Hotkey::Break : Hotkey::Pause;
    if (const char32_t c = UsCharacter(key)) return LayoutHotkey(key, c, mods);
    return Hotkey::None;
}

Hotkey LayoutHotkey(PcKey, char32_t character, PcModifiers mods) {
    if (mods.ctrl && !mods.alt && character == U'c') return Hotkey::Quit;
    return Hotkey::None;
}

std::optional<std::string> PcKeyCode(PcKey key, PcModifiers mods) {
    if (PcHotkey(key, mods) != Hotkey::None) return std::nullopt;
    // The keypad by its physical keys: what it gives depends on NumLock, not on the layout.
    if (const std::optional<KeypadKey> kp = Keypad(key)) return KeypadCode(*kp, mods);
    if (const std::optional<NavCodes> nav = Navigation(key)) {
        return NavigationCode(*nav, mods.ctrl, mods.alt);
    }
    if (Within(key, PcKey::F1, PcKey::F12)) {
        return FunctionKeyCode(1 + Offset(key, PcKey::F1), mods);
    }
    switch (key) {
        case PcKey::KeypadEnter:
        case PcKey::Enter:
            return Byte(mods.ctrl ? 10 : 13);
        case PcKey::KeypadDivide:
            return KeypadSign('/', mods);
        case PcKey::KeypadMultiply:
            return KeypadSign('*', mods);
        case PcKey::KeypadMinus:
            return KeypadSign('-', mods);
        case PcKey::KeypadPlus:
            return KeypadSign('+', mods);
        case PcKey::Esc:
            return Byte(27);
        case PcKey::Backspace:
            return mods.alt ? Scan(14) : Byte(mods.ctrl ? 127 : 8);
        case PcKey::Tab:
            if (mods.alt) return std::nullopt;
            if (mods.ctrl) return Scan(148);
            return mods.shift ? Scan(15) : Byte(9);
        case PcKey::Space:
            return Byte(32);
        default:
            break;
    }
    if (const char32_t c = UsCharacter(key)) return LayoutKeyCode(key, c, mods);
    return std::nullopt;  // a modifier, a lock, Pause
}

std::optional<std::string> LayoutKeyCode(PcKey key, char32_t character, PcModifiers mods) {
    if (LayoutHotkey(key, character, mods) != Hotkey::None) return std::nullopt;
    const char32_t c = character;
    if (mods.alt) {
        // Alt with a letter or a digit row key gives 0 and a code of the physical key.
        if (Within(key, PcKey::Digit1, PcKey::Digit0)) {
            return Scan(120 + Offset(key, PcKey::Digit1));
        }
        if (key == PcKey::Minus) return Scan(130);
        if (key == PcKey::Equals) return Scan(131);
        if (const int code = XtScanCode(key); code != 0 && c >= U'a' && c <= U'z') {
            return Scan(code);
        }
        return std::nullopt;
    }
    if (mods.ctrl) {
        // The control characters of the keys that have one.
        if (c >= U'a' && c <= U'z') return Byte(static_cast<int>(c - U'a') + 1);
        switch (c) {
            case U'[':
                return Byte(27);
            case U'\\':
                return Byte(28);
            case U']':
                return Byte(29);
            case U'6':
                return Byte(30);
            case U'-':
                return Byte(31);
            case U'2':
                return Scan(3);
            default:
                return std::nullopt;
        }
    }
    if (c >= U'a' && c <= U'z') {
        const bool upper = mods.shift != mods.capsLock;
        return Byte(static_cast<int>(upper ? c - U'a' + U'A' : c));
    }
    if (c > 32 && c < 127) return Byte(static_cast<int>(mods.shift ? ShiftedUs(c) : c));
    // A character the PC's tables do not hold (a letter of another layout): the key's scan code,
    // so that it still counts as a key.
    if (c >= 128) {
        if (const int code = XtScanCode(key)) return Scan(code);
    }
    return std::nullopt;
}

}  // namespace naj
