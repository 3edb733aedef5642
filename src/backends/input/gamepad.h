// A gamepad as keys of the PC keyboard, the same on every back end: the D-pad and the left stick
// are the arrow keys, held as HeldKeys holds them; every face and shoulder button and Start are
// the space bar: where the game waits for any key (the title screen, the rings after a game) any
// of them starts a game or leaves the rings, as any key of a PC does, and in play they do nothing,
// as a key other than the arrows does nothing; Select (Back) is Esc, which leaves the program. No
// device here: a back end names its pad's buttons by where they sit and says what they do, and
// gets the key codes to hand to the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/input/held_keys.h"

namespace naj {

// The buttons by where they sit: the face buttons of the diamond by its points (the one a
// thumb rests on is South), the shoulder buttons and the triggers behind them, then Start and
// Select, then the D-pad.
enum class PadButton : uint8_t {
    South,
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    Start,
    Select,
    Up,
    Down,
    Left,
    Right
};
inline constexpr size_t kPadButtons = 14;

class Gamepad {
  public:
    // Button `b` is down or up at run time `now`; the codes it gives are appended to `codes`: a
    // key button its key as it goes down, a D-pad direction as HeldKeys gives it. Saying the same
    // again changes nothing, so a back end may report its pad's events as they come or the whole
    // pad each time it polls it.
    void SetButton(PadButton b, bool down, int64_t now, std::vector<std::string>& codes);
    // The left stick's position on `axis` (HeldKeys::SetStick).
    void SetStick(StickAxis axis, int value, int64_t now, std::vector<std::string>& codes);
    // The held directions' repeats due by `now` (HeldKeys::Repeat).
    void Repeat(int64_t now, std::vector<std::string>& codes);

    // While the game is paused the buttons and the stick are taken and let go without giving a
    // key; after it a direction held repeats as if just taken at `now`, without a key at once.
    void Pause();
    void Resume(int64_t now);
    // Everything let go without a key (the pad is gone).
    void ReleaseAll();

  private:
    std::array<bool, kPadButtons> down_{};
    HeldKeys held_;
    bool paused_ = false;
};

}  // namespace naj
