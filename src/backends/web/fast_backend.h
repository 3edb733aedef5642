// A played demo as fast as the browser allows: the virtual clock of the headless back end, so that
// the run is the headless one, and a speaker that nobody hears. Every twentieth of a second the
// picture is shown and the browser gets its thread for a moment.
#pragma once

#include <cstdint>

#include "backends/virtual/virtual_clock.h"
#include "runtime/backend.h"
#include "runtime/speaker.h"

namespace naj::web {

class FastBackend : public Backend {
  public:
    explicit FastBackend(int64_t startNanosSinceMidnight) : clock_(startNanosSinceMidnight) {}

    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return clock_.Now(); }
    void WaitUntil(int64_t deadline) override;
    void Present(const ScreenSurface& surface, bool changed) override;
    void AtEdge(int64_t tick, const ScreenSurface&) override { edge_ = tick; }
    Speaker& speaker() override { return speaker_; }
    void Finish(int status, int64_t tick) override;

  private:
    VirtualClock clock_;
    const ScreenSurface* surface_ = nullptr;
    bool unshown_ = false;  // drawn since the canvas last showed it
    double nextBreath_ = 0;
    unsigned waits_ = 0;
    NullSpeaker speaker_;
    int64_t edge_ = 0;  // the last tick edge passed
};

}  // namespace naj::web
