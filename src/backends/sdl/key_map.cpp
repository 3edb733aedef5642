#include "backends/sdl/key_map.h"

namespace naj {

namespace {

PcModifiers Modifiers(uint16_t mod) {
    return PcModifiers{.shift = (mod & KMOD_SHIFT) != 0,
                       .ctrl = (mod & KMOD_CTRL) != 0,
                       .alt = (mod & KMOD_ALT) != 0,
                       .numLock = (mod & KMOD_NUM) != 0,
                       .capsLock = (mod & KMOD_CAPS) != 0};
}

// The keypad by its physical keys: what it gives depends on NumLock, not on the layout.
PcKey KeypadAt(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        return static_cast<PcKey>(static_cast<int>(PcKey::Keypad1) + (sc - SDL_SCANCODE_KP_1));
    }
    switch (sc) {
        case SDL_SCANCODE_KP_0:
            return PcKey::Keypad0;
        case SDL_SCANCODE_KP_PERIOD:
            return PcKey::KeypadPeriod;
        case SDL_SCANCODE_KP_ENTER:
            return PcKey::KeypadEnter;
        case SDL_SCANCODE_KP_PLUS:
            return PcKey::KeypadPlus;
        case SDL_SCANCODE_KP_MINUS:
            return PcKey::KeypadMinus;
        case SDL_SCANCODE_KP_MULTIPLY:
            return PcKey::KeypadMultiply;
        case SDL_SCANCODE_KP_DIVIDE:
            return PcKey::KeypadDivide;
        default:
            return PcKey::None;
    }
}

// The keys without a character, by what the layout says they are: a key the user has moved (Esc
// on Caps Lock) gives the codes of the key it stands for.
PcKey NamedKey(SDL_Keycode sym) {
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        return static_cast<PcKey>(static_cast<int>(PcKey::F1) + (sym - SDLK_F1));
    }
    switch (sym) {
        case SDLK_ESCAPE:
            return PcKey::Esc;
        case SDLK_RETURN:
            return PcKey::Enter;
        case SDLK_TAB:
            return PcKey::Tab;
        case SDLK_BACKSPACE:
            return PcKey::Backspace;
        case SDLK_SPACE:
            return PcKey::Space;
        case SDLK_INSERT:
            return PcKey::Insert;
        case SDLK_DELETE:
            return PcKey::Delete;
        case SDLK_HOME:
            return PcKey::Home;
        case SDLK_END:
            return PcKey::End;
        case SDLK_PAGEUP:
            return PcKey::PageUp;
        case SDLK_PAGEDOWN:
            return PcKey::PageDown;
        case SDLK_UP:
            return PcKey::Up;
        case SDLK_DOWN:
            return PcKey::Down;
        case SDLK_LEFT:
            return PcKey::Left;
        case SDLK_RIGHT:
            return PcKey::Right;
        default:
            return PcKey::None;
    }
}

// Where a key the layout gives a character sits: the typing block and the keys around it.
PcKey KeyAt(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        return static_cast<PcKey>(static_cast<int>(PcKey::A) + (sc - SDL_SCANCODE_A));
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
        return static_cast<PcKey>(static_cast<int>(PcKey::Digit1) + (sc - SDL_SCANCODE_1));
    }
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
            return PcKey::Esc;
        case SDL_SCANCODE_RETURN:
            return PcKey::Enter;
        case SDL_SCANCODE_BACKSPACE:
            return PcKey::Backspace;
        case SDL_SCANCODE_TAB:
            return PcKey::Tab;
        case SDL_SCANCODE_SPACE:
            return PcKey::Space;
        case SDL_SCANCODE_MINUS:
            return PcKey::Minus;
        case SDL_SCANCODE_EQUALS:
            return PcKey::Equals;
        case SDL_SCANCODE_LEFTBRACKET:
            return PcKey::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET:
            return PcKey::RightBracket;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:  // the same key of the ISO keyboard
            return PcKey::Backslash;
        case SDL_SCANCODE_SEMICOLON:
            return PcKey::Semicolon;
        case SDL_SCANCODE_APOSTROPHE:
            return PcKey::Apostrophe;
        case SDL_SCANCODE_GRAVE:
            return PcKey::Grave;
        case SDL_SCANCODE_COMMA:
            return PcKey::Comma;
        case SDL_SCANCODE_PERIOD:
            return PcKey::Period;
        case SDL_SCANCODE_SLASH:
            return PcKey::Slash;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return PcKey::Iso102;
        default:
            return PcKey::None;
    }
}

// The character the layout prints on the key, unshifted; 0 for a keycode that is none.
char32_t Character(SDL_Keycode sym) {
    if (sym < 0 || (sym & SDLK_SCANCODE_MASK) != 0) return 0;
    return static_cast<char32_t>(sym);
}

}  // namespace

// PrintScreen and Pause by either code: with Alt or Ctrl, some systems report them as SysRq and
// Break. Some keyboards send Ctrl+Pause as a key of its own, Break (Cancel). The keypad and the
// keys without a character are what they are; any other key sits where its scan code says, with
// the character the layout gives it.
KeyPress SdlKeyPress(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    PcModifiers mods = Modifiers(mod);
    if (sym == SDLK_PRINTSCREEN || sc == SDL_SCANCODE_PRINTSCREEN) {
        return {PcKey::PrintScreen, mods, std::nullopt};
    }
    if (sym == SDLK_CANCEL || sc == SDL_SCANCODE_CANCEL) {
        mods.ctrl = true;
        return {PcKey::Pause, mods, std::nullopt};
    }
    if (sym == SDLK_PAUSE || sc == SDL_SCANCODE_PAUSE) return {PcKey::Pause, mods, std::nullopt};
    if (const PcKey kp = KeypadAt(sc); kp != PcKey::None) return {kp, mods, std::nullopt};
    if (const PcKey named = NamedKey(sym); named != PcKey::None) {
        return {named, mods, std::nullopt};
    }
    return {KeyAt(sc), mods, Character(sym)};
}

}  // namespace naj
