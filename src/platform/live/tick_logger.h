// The tick log of a live run: for every edge, its ideal run time and the run time at which the
// game passed it, for measuring how closely the clock keeps its schedule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/observer.h"

namespace naj {

class Backend;

class TickLogger : public PlatformObserver {
  public:
    // Edges are timed by `backend`'s clock.
    explicit TickLogger(Backend& backend);
    void EdgePassed(int64_t tick, bool inWait) override;

    struct Edge {
        int64_t tick;
        int64_t ideal;   // run time
        int64_t passed;  // run time
    };
    const std::vector<Edge>& edges() const { return edges_; }
    // "# tick ideal_ns actual_ns", then a line an edge.
    std::string Text() const;

  private:
    Backend& backend_;
    TickClock clock_;
    std::vector<Edge> edges_;
};

}  // namespace naj
