#include "backends/input/key_router.h"

#include <utility>

namespace naj {

KeyRoute KeyRouter::Key(PressMeaning press, bool repeat) {
    // A key held into the pause repeats; it neither ends the pause nor does anything else.
    if (paused_ && repeat) return {};
    switch (press.hotkey) {
        case Hotkey::ToggleFullscreen:
            return {repeat ? KeyAction::None : KeyAction::ToggleFullscreen, {}};
        case Hotkey::Screenshot:
            return {repeat ? KeyAction::None : KeyAction::Screenshot, {}};
        case Hotkey::Break:
            paused_ = false;  // the game goes on to take it
            return {KeyAction::Break, {}};
        case Hotkey::Quit:
            paused_ = false;
            return {KeyAction::Quit, {}};
        case Hotkey::Pause:
            if (paused_) {
                paused_ = false;  // pausing again goes on, as any key does
                return {KeyAction::GoOn, {}};
            }
            if (repeat || finished_) return {};
            paused_ = true;
            return {KeyAction::Pause, {}};
        case Hotkey::None:
            break;
    }
    if (!press.code) return {};  // a modifier alone, a key a PC does not know
    if (paused_) {
        paused_ = false;
        return {KeyAction::GoOn, {}};
    }
    return {KeyAction::Game, std::move(*press.code)};
}

KeyAction KeyRouter::Button() {
    if (!paused_) return KeyAction::Game;
    paused_ = false;
    return KeyAction::GoOn;
}

KeyAction KeyRouter::FocusLost() {
    if (paused_ || finished_) return KeyAction::None;
    paused_ = true;
    return KeyAction::Pause;
}

}  // namespace naj
