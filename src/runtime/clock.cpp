/*
 * Converts between nanoseconds and ticks in whole numbers, counts a run's edges and keeps a
 * repeating countdown in them. The countdown only marks an event as pending. The handler itself
 * runs from RunPending, however many intervals have passed by then.
 */
#include "runtime/clock.h"

#include <cmath>
#include <string>

#include "base/error.h"
#include "runtime/numeric.h"

namespace naj {

namespace {
// A 64-bit product would overflow from edge 140738 on, well within a day's 1573040.
__extension__ typedef __int128 Int128;
}  // namespace

int64_t TickEdgeNanos(int64_t k) {
    // k * 65536 / 1193180 s, exact to the nanosecond and rounded up, so that the edge lies at or
    // after its true instant and TickAt(TickEdgeNanos(k)) == k.
    const Int128 num = static_cast<Int128>(k) * kTickDivisor * kNanosPerSecond;
    // Edge 1 falls at 54925493.2 ns and becomes 54925494; rounded down, TickAt would give 0 for
    // it.
    return static_cast<int64_t>((num + kTimerHz - 1) / kTimerHz);
}

int64_t TickAt(int64_t nanosSinceMidnight) {
    const Int128 num = static_cast<Int128>(nanosSinceMidnight) * kTimerHz;
    return static_cast<int64_t>(num / (static_cast<Int128>(kTickDivisor) * kNanosPerSecond));
}

TickClock::TickClock(int64_t startNanosSinceMidnight)
    : startNanos_(startNanosSinceMidnight), startTick_(TickAt(startNanosSinceMidnight)) {}

int64_t TickClock::tickOfDay() const {
    return (startTick_ + ticks_) % kTicksPerDay;
}

double TickClock::ClockSeconds() const {
    return static_cast<double>(tickOfDay()) * kTickSeconds;
}

int64_t TickClock::EdgeTime(int64_t t) const {
    return TickEdgeNanos(startTick_ + t) - startNanos_;
}

int64_t SecondsToTicks(double seconds, const char* operation) {
    // Negated so that NaN, which fails every comparison, is refused too.
    if (!(seconds >= 0 && seconds <= static_cast<double>(kSecondsPerDay)))
        IllegalCall(operation, std::to_string(seconds));
    return RoundHalfEven(seconds * kTicksPerSecond);
}

void SecondEvent::SetTickHandler(double intervalSeconds, std::function<void()> handler) {
    interval_ = SecondsToTicks(intervalSeconds, "SetTickHandler");
    countdown_ = interval_;
    handler_ = std::move(handler);
}

void SecondEvent::OnEdge() {
    if (!(enabled_ || inHandler_) || interval_ <= 0) return;
    if (--countdown_ <= 0) {
        countdown_ = interval_;
        pending_ = true;
    }
}

void SecondEvent::OnEdges(int64_t n) {
    if (!(enabled_ || inHandler_) || interval_ <= 0 || n <= 0) return;
    if (n < countdown_) {
        countdown_ -= n;
        return;
    }
    // The countdown reaches 0 at the first of them, and every interval after.
    pending_ = true;
    // With interval 18, countdown 5 and n 30, 25 edges follow the first expiry: 18 - 25 % 18
    // leaves 11.
    countdown_ = interval_ - (n - countdown_) % interval_;
}

void SecondEvent::RunPending() {
    if (!pending_ || inHandler_ || !enabled_) return;
    // Cleared before the call, so an interval ending while the handler runs stays pending
    // afterwards.
    pending_ = false;
    inHandler_ = true;
    if (handler_) handler_();
    inHandler_ = false;
}

}  // namespace naj
