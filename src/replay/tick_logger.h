// The tick log of a live run: for every edge, the run time at which the game passed it, written
// at the end against the edges' ideal times, for measuring how closely the clock keeps its
// schedule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/tick_log.h"
#include "runtime/clock.h"
#include "runtime/observer.h"

namespace naj {

class Backend;

class TickLogger : public PlatformObserver {
  public:
    // Edges are timed by `backend`'s own clock (its ClockNow).
    explicit TickLogger(Backend& backend);
    void EdgePassed(int64_t tick, bool inWait) override;

    const std::vector<TickLogEdge>& edges() const { return edges_; }
    const TickClock& clock() const { return clock_; }
    // The log to `path`; a failure throws, naming `label`.
    void Write(const std::string& path, const std::string& label) const {
        WriteTickLog(path, edges_, clock_, label);
    }

  private:
    Backend& backend_;
    TickClock clock_;
    std::vector<TickLogEdge> edges_;
};

}  // namespace naj
