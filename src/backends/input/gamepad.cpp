/*
 * Sends D-pad directions and the stick to HeldKeys, which merges and repeats them, and turns the
 * other buttons into one key code per press. Pause and Resume reach both this class and HeldKeys,
 * so the two pause flags stay in step.
 */
#include "backends/input/gamepad.h"

#include "backends/input/pc_keyboard.h"

namespace naj {

namespace {

// The key a button gives as it goes down, PcKey::None for a direction or a button without one.
PcKey KeyOf(PadButton b) {
    switch (b) {
        case PadButton::South:
        case PadButton::East:
        case PadButton::West:
        case PadButton::North:
        case PadButton::LeftShoulder:
        case PadButton::RightShoulder:
        case PadButton::LeftTrigger:
        case PadButton::RightTrigger:
        case PadButton::Start:
            return PcKey::Space;
        case PadButton::Select:
            return PcKey::Esc;
        default:
            return PcKey::None;
    }
}

// Writes `d` only when it returns true.
bool DirectionOf(PadButton b, Direction& d) {
    switch (b) {
        case PadButton::Up:
            d = Direction::Up;
            return true;
        case PadButton::Down:
            d = Direction::Down;
            return true;
        case PadButton::Left:
            d = Direction::Left;
            return true;
        case PadButton::Right:
            d = Direction::Right;
            return true;
        default:
            return false;
    }
}

}  // namespace

void Gamepad::SetButton(PadButton b, bool down, int64_t now, std::vector<std::string>& codes) {
    if (Direction d; DirectionOf(b, d)) {
        held_.SetDpad(d, down, now, codes);
        return;
    }
    bool& was = down_[static_cast<size_t>(b)];
    const bool pressed = down && !was;
    // Recorded even while paused: a button pressed in the pause and still held after it is no new
    // press.
    was = down;
    if (!pressed || paused_) return;
    // The dereference relies on KeyOf giving only Space or Esc here, both of which have a code
    // without modifiers.
    if (const PcKey key = KeyOf(b); key != PcKey::None) codes.push_back(*PcKeyCode(key, {}));
}

void Gamepad::SetStick(StickAxis axis, int value, int64_t now, std::vector<std::string>& codes) {
    held_.SetStick(axis, value, now, codes);
}

void Gamepad::Repeat(int64_t now, std::vector<std::string>& codes) {
    held_.Repeat(now, codes);
}

void Gamepad::Pause() {
    paused_ = true;
    held_.Pause();
}

void Gamepad::Resume(int64_t now) {
    paused_ = false;
    held_.Resume(now);
}

void Gamepad::ReleaseAll() {
    // The next down report counts as a new press; the pause flag is left alone.
    down_.fill(false);
    held_.ReleaseAll();
}

}  // namespace naj
