/*
 * Turns each run-time deadline into a real one, sleeps to it on the real clock, and moves run time
 * on only once it is reached. Speed changes and long stalls move the anchor (run_, real_) that
 * later deadlines are reckoned from.
 */
#include "backends/live/replay_clock.h"

#include <algorithm>

namespace naj {

void ReplayPace::Reached(int64_t deadline, int64_t realNow) {
    const int64_t late = realNow - RealDeadline(deadline);
    now_ = std::max(now_, deadline);
    // A wait that ends 30 ms late leaves the anchor alone, so the next real deadline is unchanged
    // and its wait is 30 ms shorter.
    if (late > kLongestCatchUp) {
        run_ = now_;
        real_ = realNow;
    }
}

void ReplayPace::SetSpeed(int64_t speed, int64_t realNow) {
    if (speed < 1 || speed == speed_) return;
    run_ = now_;
    real_ = realNow;
    speed_ = speed;
}

void ReplayClock::WaitUntil(int64_t deadline, EventWaiter& device) {
    while (pace_.now() < deadline) {
        const int64_t real = pace_.RealDeadline(deadline);
        clock_.WaitUntil(real, device);
        const int64_t now = clock_.Now();
        if (now >= pace_.RealDeadline(deadline)) {
            lagBefore_ = pace_.lag();
            pace_.Reached(deadline, now);
            lag_.store(pace_.lag(), std::memory_order_release);
            return;
        }
        if (now < real) return;  // the device ended the wait
        // The speed changed during the wait: on to the deadline at the new one.
    }
}

void ReplayClock::SetSpeed(int64_t speed) {
    pace_.SetSpeed(speed, clock_.Now());
    lagBefore_ = pace_.lag();
    lag_.store(lagBefore_, std::memory_order_release);
}

}  // namespace naj
