// The system clock of 1193180/65536 ticks a second, the waits counted in its edges and the
// one-second event. Device-free: a back end tells the platform when time passes; these classes
// only count.
#pragma once

#include <cstdint>
#include <functional>

namespace naj {

constexpr int64_t kTimerHz = 1193180;                    // input of the tick divider
constexpr int64_t kTickDivisor = 65536;                  // one tick = 65536 / 1193180 s
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.20648193359375
constexpr double kTickSeconds = 0.05492549321979919;
constexpr int64_t kTicksPerDay = 1573040;  // the tick count falls back to 0 here
// Durations are int64_t nanoseconds (run time, a wait, a period), written in these units.
constexpr int64_t kNanosPerMicrosecond = 1000;
constexpr int64_t kNanosPerMillisecond = 1000 * kNanosPerMicrosecond;
constexpr int64_t kNanosPerSecond = 1000 * kNanosPerMillisecond;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

// Nanoseconds after midnight at which tick edge k (counted from midnight) comes.
int64_t TickEdgeNanos(int64_t k);
// The tick count since midnight that is current at `nanosSinceMidnight`.
int64_t TickAt(int64_t nanosSinceMidnight);

// Counts the edges that have passed since the run started. Run time is measured in
// nanoseconds from the start of the run; the start lies `startNanos` after midnight.
class TickClock {
  public:
    explicit TickClock(int64_t startNanosSinceMidnight = 0);

    int64_t ticksSinceStart() const { return ticks_; }
    // The tick count since midnight, back to 0 at midnight.
    int64_t tickOfDay() const;
    // k * 0.05492549321979919 for the current tick count k.
    double ClockSeconds() const;
    // Run time of the next edge and of edge `t` after the start.
    int64_t nextEdgeTime() const { return EdgeTime(ticks_ + 1); }
    int64_t EdgeTime(int64_t t) const;
    void AdvanceOneEdge() { ++ticks_; }
    void AdvanceEdges(int64_t n) { ticks_ += n; }

  private:
    int64_t startNanos_;
    int64_t startTick_;  // tick count since midnight at the start (not wrapped)
    int64_t ticks_ = 0;
};

// N for Delay: seconds x 18.20648193359375 rounded half to even; outside 0..86400 the call is
// refused (error 5) naming `operation`.
int64_t SecondsToTicks(double seconds, const char* operation);

// The one-second event: counted down at every edge while switched on, run only at safe points.
class SecondEvent {
  public:
    void SetTickHandler(double intervalSeconds, std::function<void()> handler);
    void EnableTicks() { enabled_ = true; }
    void DisableTicks() {
        enabled_ = false;
        pending_ = false;
    }
    // At every tick edge.
    void OnEdge();
    // At `n` tick edges in a row, with no safe point between them: as n calls of OnEdge.
    void OnEdges(int64_t n);
    // At a safe point: runs the handler once if an event is pending and no handler is running.
    void RunPending();

    bool enabled() const { return enabled_; }
    bool pending() const { return pending_; }
    int64_t countdown() const { return countdown_; }
    int64_t interval() const { return interval_; }

  private:
    std::function<void()> handler_;
    int64_t interval_ = 0;
    int64_t countdown_ = 0;
    bool enabled_ = false;
    bool pending_ = false;
    bool inHandler_ = false;
};

}  // namespace naj
