// A gamepad's directions as the arrow keys of a PC keyboard held down: a direction taken gives its
// arrow at once and repeats it as the PC's own key repeat does, for as long as the D-pad or the
// stick holds it. No device here: a back end says what its pad's D-pad and stick do, at which run
// time, and gets the arrow key codes to hand to the game. Saying the same again changes nothing,
// so a back end may report its pad's events as they come or the whole pad each time it polls it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace naj {

enum class Direction : uint8_t { Up, Down, Left, Right };
enum class StickAxis : uint8_t { Horizontal, Vertical };

class HeldKeys {
  public:
    // The PC keyboard's own repeat: a held key repeats after half a second, 10.9 times a second.
    // In nanoseconds of run time, as every duration is (this layer sees no clock to name them by).
    static constexpr int64_t kRepeatDelay = 500'000'000;
    static constexpr int64_t kRepeatPeriod = 10'000'000'000 / 109;
    // How far the stick goes from the middle before it holds a direction, and back before it lets
    // go of it.
    static constexpr int kStickPress = 16000;
    static constexpr int kStickRelease = 12000;

    // The D-pad's button of `d` went down or up at run time `now`. Each call appends the arrow
    // codes it gives to `codes`: a direction newly held (by the D-pad or the stick, whichever
    // first) gives its arrow at once.
    void SetDpad(Direction d, bool down, int64_t now, std::vector<std::string>& codes);
    // The stick's position on `axis`, from -32768 (left, up) to 32767 (right, down).
    void SetStick(StickAxis axis, int value, int64_t now, std::vector<std::string>& codes);
    // The repeats due by run time `now`: one per held direction at most, so that a program that
    // stalled does not find a burst of them.
    void Repeat(int64_t now, std::vector<std::string>& codes);

    // While the game is paused the directions are taken and let go without giving a key; after
    // the pause each direction held repeats as if just taken at `now`, without a key at once.
    void Pause();
    void Resume(int64_t now);
    // Everything let go without a key (the pad is gone).
    void ReleaseAll();

  private:
    struct Held {
        bool dpad = false;
        bool stick = false;
        int64_t nextRepeat = 0;  // run time
    };
    void Set(Direction d, bool dpad, bool stick, int64_t now, std::vector<std::string>& codes);

    std::array<Held, 4> held_{};
    bool paused_ = false;
};

}  // namespace naj
