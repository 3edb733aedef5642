// A clock that moves on its own, as a real one does: every call of Now() is a little later, as
// on a machine on which each service call takes that long.
#pragma once

#include <cstdint>

#include "backends/headless/headless_backend.h"

namespace naj::testing {

class SlowClock : public HeadlessBackend {
  public:
    explicit SlowClock(int64_t nanosPerCall, int64_t startNanos = 0)
        : HeadlessBackend(startNanos), step_(nanosPerCall) {}
    bool RealTime() const override { return true; }
    int64_t Now() override {
        const int64_t t = HeadlessBackend::Now() + step_;
        HeadlessBackend::WaitUntil(t);
        return t;
    }

  private:
    int64_t step_;
};

}  // namespace naj::testing
