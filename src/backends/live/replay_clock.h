// The clock of a demo played where someone watches it (a window, a page). Run time is the demo's:
// it moves only in the game's waits, to their very deadlines, as a virtual clock does, so that no
// edge passes outside a wait unless the demo says so and the sound device's waits are the demo's;
// the run is the one a headless replay gives. Each wait ends when the real clock gets there, at
// the speed asked for (real time unless the page fast-forwards). A stall (the program stopped, a
// machine that could not keep up) delays the picture and never changes the game: a wait that ends
// a little late is made up in the next ones, so the replay keeps the demo's pace; one that ends
// more than kLongestCatchUp late starts the pace afresh from there, so that the picture goes on at
// the demo's pace rather than racing through what the stall held up.
#pragma once

#include <atomic>
#include <cstdint>

#include "backends/live/real_clock.h"
#include "runtime/clock.h"

namespace naj {

// When each wait of a replay ends on the real clock: the arithmetic of ReplayClock, free of any
// clock. Real time here is the real clock's run time (a pause stops it).
class ReplayPace {
  public:
    // How late a wait may end and still be made up in the next ones: longer than a browser's
    // timer comes late or a frame takes on a busy machine, shorter than a stall the eye sees.
    static constexpr int64_t kLongestCatchUp = 100 * kNanosPerMillisecond;

    // Run time now: where the last wait ended.
    int64_t now() const { return now_; }
    int64_t speed() const { return speed_; }
    // The real time at which the wait to run time `deadline` ends.
    int64_t RealDeadline(int64_t deadline) const {
        return real_ + (deadline - run_ + speed_ - 1) / speed_;
    }
    // The wait to run time `deadline` ended at real time `realNow`, its real deadline or later.
    void Reached(int64_t deadline, int64_t realNow);
    // From real time `realNow` on, run time goes `speed` (1 or more) times as fast as real time.
    void SetSpeed(int64_t speed, int64_t realNow);
    // Real time less the run time it stands for, at real speed: what the sound is played by.
    int64_t lag() const { return real_ - run_; }

  private:
    int64_t now_ = 0;
    // The pace: run time run_ stands at real time real_, and goes speed_ times as fast.
    int64_t run_ = 0;
    int64_t real_ = 0;
    int64_t speed_ = 1;
};

class ReplayClock {
  public:
    // Paced by `clock`, which has started (with the demo's time of day) and outlives this.
    explicit ReplayClock(const RealClock& clock) : clock_(clock) {}

    int64_t Now() const { return pace_.now(); }
    // Returns at run time `deadline` once the real clock is there, handling the device's events
    // meanwhile; returns before it only where the device ends the wait (the program is to end).
    void WaitUntil(int64_t deadline, EventWaiter& device);
    // Run time goes `speed` times as fast as real time from now (1: real time); from the device's
    // events, also during a wait.
    void SetSpeed(int64_t speed);
    int64_t speed() const { return pace_.speed(); }
    // From any thread (the sound device's): the run time the real clock stands at now, at real
    // speed. It moves on between waits, as the sound does, where Now() stands.
    int64_t Heard() const { return clock_.Now() - lag(); }
    // How far run time stands behind the real clock's at real speed: a stall that delayed the
    // replay adds to it.
    int64_t lag() const { return lag_.load(std::memory_order_acquire); }
    // The real clock's run time now, on the demo's time line as the pace stood before the last
    // wait ended: what the edges are timed by where the clock's keeping of its schedule is
    // measured. A wait that ended late shows late, once, and a stall does not make every edge
    // after it late.
    int64_t Measured() const { return clock_.Now() - lagBefore_; }

  private:
    const RealClock& clock_;
    ReplayPace pace_;
    std::atomic<int64_t> lag_ = 0;
    int64_t lagBefore_ = 0;
};

}  // namespace naj
