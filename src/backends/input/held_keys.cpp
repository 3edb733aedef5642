/*
 * Keeps two flags per direction, one for the D-pad and one for the stick, and counts it as held
 * while either is set. Both setters go through Set, which gives the first arrow and starts the
 * delay; Repeat gives the later ones when called with the current run time.
 */
#include "backends/input/held_keys.h"

#include <algorithm>

#include "backends/input/pc_keyboard.h"

namespace naj {

namespace {

size_t Index(Direction d) {
    return static_cast<size_t>(d);
}

std::string ArrowCode(Direction d) {
    // Must follow the order of Direction, whose value is the index.
    static constexpr PcKey kArrows[] = {PcKey::Up, PcKey::Down, PcKey::Left, PcKey::Right};
    return *PcKeyCode(kArrows[Index(d)], {});
}

}  // namespace

void HeldKeys::SetDpad(Direction d, bool down, int64_t now, std::vector<std::string>& codes) {
    Set(d, down, held_[Index(d)].stick, now, codes);
}

void HeldKeys::SetStick(StickAxis axis, int value, int64_t now, std::vector<std::string>& codes) {
    const bool horizontal = axis == StickAxis::Horizontal;
    const Direction less = horizontal ? Direction::Left : Direction::Up;
    const Direction more = horizontal ? Direction::Right : Direction::Down;
    // Past the press point a direction is held; it is let go nearer the middle.
    auto stick = [&](Direction d, int towards) {
        const bool was = held_[Index(d)].stick;
        // At 13000 a direction already held stays held, but a free one is not taken; this gap
        // stops a trembling stick from repeating presses.
        const bool holds = was ? towards > kStickRelease : towards > kStickPress;
        Set(d, held_[Index(d)].dpad, holds, now, codes);
    };
    stick(less, -value);
    stick(more, value);
}

void HeldKeys::Set(Direction d, bool dpad, bool stick, int64_t now,
                   std::vector<std::string>& codes) {
    Held& h = held_[Index(d)];
    const bool was = h.dpad || h.stick;
    h.dpad = dpad;
    h.stick = stick;
    // The flags are stored first, so changes made in a pause count. Moving from D-pad to stick
    // while held gives no second arrow.
    if (was || !(dpad || stick) || paused_) return;
    // Taken: the key now, its repeats after the delay.
    codes.push_back(ArrowCode(d));
    h.nextRepeat = now + kRepeatDelay;
}

void HeldKeys::Repeat(int64_t now, std::vector<std::string>& codes) {
    if (paused_) return;
    for (size_t i = 0; i < held_.size(); ++i) {
        Held& h = held_[i];
        if (!(h.dpad || h.stick) || now < h.nextRepeat) continue;
        codes.push_back(ArrowCode(static_cast<Direction>(i)));
        // Due at 500 ms and called at 510 ms, the next is due near 592 ms; called at 2 s, it is
        // due at 2 s, with no backlog.
        h.nextRepeat = std::max(h.nextRepeat + kRepeatPeriod, now);
    }
}

void HeldKeys::Pause() {
    paused_ = true;
}

void HeldKeys::Resume(int64_t now) {
    paused_ = false;
    for (Held& h : held_) h.nextRepeat = now + kRepeatDelay;
}

void HeldKeys::ReleaseAll() {
    for (Held& h : held_) h = Held{};
}

}  // namespace naj
