// The real clock of a live run: ticks counted from CLOCK_MONOTONIC, anchored to the local time of
// day at the start, and waits that sleep to absolute deadlines (no busy waiting, no drift) while
// the device handles its events. Shared by every live back end; the device supplies only its
// event wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace naj {

int64_t MonotonicNanos();
// The local time of day, to the nanosecond, read together with the monotonic clock.
int64_t NanosSinceLocalMidnight(int64_t& monotonic);

// What a device does while the clock waits.
class EventWaiter {
  public:
    virtual ~EventWaiter() = default;
    // Handles every event that has come; true when the wait is to end at once (a quit).
    virtual bool HandleEvents() = 0;
    // Sleeps until an event comes or `millis` have passed, and handles what came.
    virtual void WaitForEvents(int millis) = 0;
};

// How the clock sleeps to a CLOCK_MONOTONIC time; true when it got there. The default is an
// absolute clock_nanosleep; a device that must be given the thread back while the game sleeps (a
// browser) sets its own before the clock starts.
using ClockSleep = bool (*)(int64_t monotonicNanos);
void SetClockSleep(ClockSleep sleep);

class RealClock {
  public:
    // The run starts now, at the time of day now, or at `startOfDay` (a played demo's start
    // time) with run time 0 now.
    void Start(std::optional<int64_t> startOfDay = std::nullopt);

    int64_t startNanosSinceMidnight() const { return startNanos_; }
    // Run time now, in nanoseconds since the start. It stands still while the clock is paused.
    int64_t Now() const {
        const int64_t paused = pausedAt_.load(std::memory_order_acquire);
        return (paused >= 0 ? paused : MonotonicNanos()) - origin_.load(std::memory_order_acquire);
    }

    // Stops run time until Resume: the time of day the run sees, its tick edges and the sound
    // scheduled on it all hold, and go on from where they stood. Pause and Resume belong to one
    // thread; another (the sound device's) may read run time while the clock stands paused, but
    // not in the moment Resume moves the origin on.
    void Pause();
    void Resume();
    bool paused() const { return pausedAt_.load(std::memory_order_acquire) >= 0; }
    // Returns at run time `deadline`, handling the device's events meanwhile: the coarse part
    // asleep in the device's event wait, the last millisecond or two in an absolute sleep.
    void WaitUntil(int64_t deadline, EventWaiter& device) const;
    // CLOCK_MONOTONIC nanoseconds of run time `t`.
    int64_t Monotonic(int64_t t) const { return origin_.load(std::memory_order_acquire) + t; }

  private:
    // CLOCK_MONOTONIC nanoseconds at run time 0; a pause moves it on by the time it lasted.
    std::atomic<int64_t> origin_ = 0;
    std::atomic<int64_t> pausedAt_ = -1;  // CLOCK_MONOTONIC nanoseconds, while paused
    int64_t startNanos_ = 0;
};

}  // namespace naj
