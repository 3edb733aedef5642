// The virtual clock of a run that no real time paces (a headless replay, a demo played as fast
// as the browser allows, a frontend's frames): it starts at the demo's time of day and moves only
// when the game waits, to the very deadline, so the same inputs give the same run on every
// machine.
#pragma once

#include <algorithm>
#include <cstdint>

namespace naj {

class VirtualClock {
  public:
    explicit VirtualClock(int64_t startNanosSinceMidnight = 0)
        : startNanos_(startNanosSinceMidnight) {}

    int64_t startNanosSinceMidnight() const { return startNanos_; }
    // Run time now, in nanoseconds since the start.
    int64_t Now() const { return now_; }
    // A wait ends at once, at its deadline (never earlier than where the clock stands).
    void WaitUntil(int64_t deadline) { now_ = std::max(now_, deadline); }

  private:
    int64_t startNanos_;
    int64_t now_ = 0;
};

}  // namespace naj
