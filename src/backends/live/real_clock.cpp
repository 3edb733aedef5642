#include "backends/live/real_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "runtime/clock.h"

namespace naj {

namespace {

timespec MonotonicTimespec(int64_t nanos) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
    ts.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
    return ts;
}

// Sleeps to CLOCK_MONOTONIC `nanos`; true when it got there (not woken by a signal).
bool SleepUntilMonotonic(int64_t nanos) {
    const timespec at = MonotonicTimespec(nanos);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == 0;
}

ClockSleep sleepUntil = &SleepUntilMonotonic;

}  // namespace

void SetClockSleep(ClockSleep sleep) {
    sleepUntil = sleep ? sleep : &SleepUntilMonotonic;
}

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

int64_t NanosSinceLocalMidnight(int64_t& monotonic) {
    timespec rt{};
    clock_gettime(CLOCK_REALTIME, &rt);
    monotonic = MonotonicNanos();
    tm local{};
    localtime_r(&rt.tv_sec, &local);
    const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
    return std::min(seconds * kNanosPerSecond + rt.tv_nsec, kNanosPerDay - 1);
}

void RealClock::Start(std::optional<int64_t> startOfDay) {
    int64_t origin = 0;
    startNanos_ = NanosSinceLocalMidnight(origin);
    origin_ = origin;
    pausedAt_ = -1;
    // A run starts wherever in its tick it is: an edge that start-up passes outside a wait is
    // passed late and kept in the demo like any other, so nothing is gained by waiting for one.
    if (startOfDay) startNanos_ = *startOfDay;
}

void RealClock::Pause() {
    if (!paused()) pausedAt_.store(MonotonicNanos(), std::memory_order_release);
}

void RealClock::Resume() {
    const int64_t at = pausedAt_.load(std::memory_order_acquire);
    if (at < 0) return;
    // Run time goes on from where it stood: the origin moves on by the pause.
    origin_.fetch_add(MonotonicNanos() - at, std::memory_order_acq_rel);
    pausedAt_.store(-1, std::memory_order_release);
}

void RealClock::WaitUntil(int64_t deadline, EventWaiter& device) const {
    for (;;) {
        if (device.HandleEvents()) return;
        const int64_t remaining = deadline - Now();
        if (remaining <= 0) return;
        if (remaining > 2 * kNanosPerMillisecond) {
            // Events are handled as they come; the device's wait wakes a millisecond or more
            // before the deadline.
            device.WaitForEvents(
                static_cast<int>((remaining - kNanosPerMillisecond) / kNanosPerMillisecond));
            continue;
        }
        if (sleepUntil(Monotonic(deadline))) return;
    }
}

}  // namespace naj
