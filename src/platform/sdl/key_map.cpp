#include "platform/sdl/key_map.h"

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

// The keyboard's own scan code of each physical key (the codes Alt+letter and the keys without a
// character report), 0 where the key has none the game could see.
int XtScanCode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static constexpr std::array<uint8_t, 26> kLetters = {
            30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
        };
        return kLetters[static_cast<size_t>(sc - SDL_SCANCODE_A)];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return 2 + (sc - SDL_SCANCODE_1);
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
            return 1;
        case SDL_SCANCODE_MINUS:
            return 12;
        case SDL_SCANCODE_EQUALS:
            return 13;
        case SDL_SCANCODE_BACKSPACE:
            return 14;
        case SDL_SCANCODE_TAB:
            return 15;
        case SDL_SCANCODE_LEFTBRACKET:
            return 26;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 27;
        case SDL_SCANCODE_RETURN:
            return 28;
        case SDL_SCANCODE_SEMICOLON:
            return 39;
        case SDL_SCANCODE_APOSTROPHE:
            return 40;
        case SDL_SCANCODE_GRAVE:
            return 41;
        case SDL_SCANCODE_BACKSLASH:
            return 43;
        case SDL_SCANCODE_NONUSHASH:
            return 43;
        case SDL_SCANCODE_COMMA:
            return 51;
        case SDL_SCANCODE_PERIOD:
            return 52;
        case SDL_SCANCODE_SLASH:
            return 53;
        case SDL_SCANCODE_SPACE:
            return 57;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 86;
        default:
            return 0;
    }
}

// The character a shifted key gives on the US layout the PC's keyboard tables assume.
char ShiftedUs(char c) {
    static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
    static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
    const size_t at = kPlain.find(c);
    return at == std::string_view::npos ? c : kShifted[at];
}

// The keys of the cursor block and of the keypad without NumLock: plain code, then with Ctrl,
// then with Alt (0: none).
struct NavCodes {
    uint8_t plain, ctrl, alt;
};
std::optional<NavCodes> Navigation(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_HOME:
            return NavCodes{71, 119, 151};
        case SDLK_UP:
            return NavCodes{72, 141, 152};
        case SDLK_PAGEUP:
            return NavCodes{73, 132, 153};
        case SDLK_LEFT:
            return NavCodes{75, 115, 155};
        case SDLK_RIGHT:
            return NavCodes{77, 116, 157};
        case SDLK_END:
            return NavCodes{79, 117, 159};
        case SDLK_DOWN:
            return NavCodes{80, 145, 160};
        case SDLK_PAGEDOWN:
            return NavCodes{81, 118, 161};
        case SDLK_INSERT:
            return NavCodes{82, 146, 162};
        case SDLK_DELETE:
            return NavCodes{83, 147, 163};
        default:
            return std::nullopt;
    }
}

std::optional<std::string> NavigationCode(const NavCodes& c, bool ctrl, bool alt) {
    const int code = alt ? c.alt : ctrl ? c.ctrl : c.plain;
    if (code == 0) return std::nullopt;
    return Scan(code);
}

// A keypad key: its digit or sign with NumLock (or, without NumLock, with Shift), else the cursor
// key it doubles as.
struct KeypadKey {
    char character;
    SDL_Keycode cursor;  // SDLK_UNKNOWN: the key has no cursor meaning
};
std::optional<KeypadKey> Keypad(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_KP_7:
            return KeypadKey{'7', SDLK_HOME};
        case SDL_SCANCODE_KP_8:
            return KeypadKey{'8', SDLK_UP};
        case SDL_SCANCODE_KP_9:
            return KeypadKey{'9', SDLK_PAGEUP};
        case SDL_SCANCODE_KP_4:
            return KeypadKey{'4', SDLK_LEFT};
        case SDL_SCANCODE_KP_5:
            return KeypadKey{'5', SDLK_UNKNOWN};
        case SDL_SCANCODE_KP_6:
            return KeypadKey{'6', SDLK_RIGHT};
        case SDL_SCANCODE_KP_1:
            return KeypadKey{'1', SDLK_END};
        case SDL_SCANCODE_KP_2:
            return KeypadKey{'2', SDLK_DOWN};
        case SDL_SCANCODE_KP_3:
            return KeypadKey{'3', SDLK_PAGEDOWN};
        case SDL_SCANCODE_KP_0:
            return KeypadKey{'0', SDLK_INSERT};
        case SDL_SCANCODE_KP_PERIOD:
            return KeypadKey{'.', SDLK_DELETE};
        default:
            return std::nullopt;
    }
}

std::optional<std::string> FunctionKey(SDL_Keycode sym, bool shift, bool ctrl, bool alt) {
    int n = 0;  // 1..12
    if (sym >= SDLK_F1 && sym <= SDLK_F10) n = 1 + (sym - SDLK_F1);
    if (sym == SDLK_F11) n = 11;
    if (sym == SDLK_F12) n = 12;
    if (n == 0) return std::nullopt;
    // F1..F10 plain 59..68, Shift 84..93, Ctrl 94..103, Alt 104..113; F11/F12 133..140.
    const int variant = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    if (n <= 10) {
        static constexpr std::array<int, 4> kBase = {59, 84, 94, 104};
        return Scan(kBase[static_cast<size_t>(variant)] + n - 1);
    }
    return Scan(133 + 2 * variant + (n - 11));
}

}  // namespace

Hotkey PlatformHotkey(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    if (sym == SDLK_PRINTSCREEN || sc == SDL_SCANCODE_PRINTSCREEN) return Hotkey::Screenshot;
    if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) return Hotkey::ToggleFullscreen;
    // Some keyboards send Ctrl+Pause as a key of its own, Break (Cancel).
    if (sym == SDLK_CANCEL || sc == SDL_SCANCODE_CANCEL) return Hotkey::Break;
    if (ctrl && (sym == SDLK_PAUSE || sc == SDL_SCANCODE_PAUSE)) return Hotkey::Break;
    if (ctrl && !alt && sym == SDLK_c) return Hotkey::Quit;
    return Hotkey::None;
}

std::optional<std::string> PcKeyCode(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    if (PlatformHotkey(sym, sc, mod) != Hotkey::None) return std::nullopt;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool numLock = (mod & KMOD_NUM) != 0;
    const bool capsLock = (mod & KMOD_CAPS) != 0;

    // The keypad by its physical keys: what it gives depends on NumLock, not on the layout.
    if (const std::optional<KeypadKey> kp = Keypad(sc)) {
        if (alt) return std::nullopt;  // Alt+digits composes a character code on a PC
        if (numLock != shift && !ctrl) return Byte(kp->character);
        if (kp->cursor == SDLK_UNKNOWN) return ctrl ? std::nullopt : std::optional(Scan(76));
        return NavigationCode(*Navigation(kp->cursor), ctrl, false);
    }
    switch (sc) {
        case SDL_SCANCODE_KP_ENTER:
            return Byte(ctrl ? 10 : 13);
        case SDL_SCANCODE_KP_DIVIDE:
            return alt || ctrl ? std::nullopt : std::optional(Byte('/'));
        case SDL_SCANCODE_KP_MULTIPLY:
            return alt || ctrl ? std::nullopt : std::optional(Byte('*'));
        case SDL_SCANCODE_KP_MINUS:
            return alt || ctrl ? std::nullopt : std::optional(Byte('-'));
        case SDL_SCANCODE_KP_PLUS:
            return alt || ctrl ? std::nullopt : std::optional(Byte('+'));
        default:
            break;
    }

    if (const std::optional<NavCodes> nav = Navigation(sym)) return NavigationCode(*nav, ctrl, alt);
    if (std::optional<std::string> f = FunctionKey(sym, shift, ctrl, alt)) return f;

    switch (sym) {
        case SDLK_ESCAPE:
            return Byte(27);
        case SDLK_RETURN:
            return Byte(ctrl ? 10 : 13);
        case SDLK_BACKSPACE:
            return alt ? Scan(14) : Byte(ctrl ? 127 : 8);
        case SDLK_TAB:
            if (alt) return std::nullopt;
            if (ctrl) return Scan(148);
            return shift ? Scan(15) : Byte(9);
        case SDLK_SPACE:
            return Byte(32);
        default:
            break;
    }

    if (alt) {
        // Alt with a letter or a digit row key gives 0 and a code of the physical key.
        if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return Scan(120 + (sc - SDL_SCANCODE_1));
        if (sc == SDL_SCANCODE_MINUS) return Scan(130);
        if (sc == SDL_SCANCODE_EQUALS) return Scan(131);
        if (const int code = XtScanCode(sc); code != 0 && sym >= 'a' && sym <= 'z') {
            return Scan(code);
        }
        return std::nullopt;
    }
    if (ctrl) {
        // The control characters of the keys that have one.
        if (sym >= 'a' && sym <= 'z') return Byte(sym - 'a' + 1);
        switch (sym) {
            case '[':
                return Byte(27);
            case '\\':
                return Byte(28);
            case ']':
                return Byte(29);
            case '6':
                return Byte(30);
            case '-':
                return Byte(31);
            case '2':
                return Scan(3);
            default:
                return std::nullopt;
        }
    }
    if (sym >= 'a' && sym <= 'z') {
        const bool upper = shift != capsLock;
        return Byte(upper ? sym - 'a' + 'A' : sym);
    }
    if (sym > 32 && sym < 127) {
        const char c = static_cast<char>(sym);
        return Byte(shift ? ShiftedUs(c) : c);
    }
    // A character the PC's tables do not hold (a letter of another layout): the key's scan code,
    // so that it still counts as a key.
    if (sym >= 128 && (sym & SDLK_SCANCODE_MASK) == 0) {
        if (const int code = XtScanCode(sc)) return Scan(code);
    }
    return std::nullopt;
}

}  // namespace naj
