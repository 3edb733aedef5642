// A played demo as fast as the browser allows: a virtual clock that starts at the demo's time of
// day and moves only inside waits, as the headless back end's does, so that the run is the one
// --headless gives. Every twentieth of a second the picture is shown and the browser gets its
// thread for a moment.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/sound.h"

namespace naj::web {

class FastBackend : public Backend {
  public:
    explicit FastBackend(int64_t startNanosSinceMidnight) : startNanos_(startNanosSinceMidnight) {}

    int64_t StartNanosSinceMidnight() override { return startNanos_; }
    int64_t Now() override { return now_; }
    void WaitUntil(int64_t deadline) override;
    void Present(const ScreenSurface& surface, bool changed) override;
    void AtEdge(int64_t tick, const ScreenSurface&) override { edge_ = tick; }
    ToneQueue& Tones() override { return tones_; }
    void Finish(int status, int64_t tick) override;

  private:
    void DropStartedTones();

    int64_t startNanos_;
    int64_t now_ = 0;
    const ScreenSurface* surface_ = nullptr;
    bool unshown_ = false;  // drawn since the canvas last showed it
    double nextBreath_ = 0;
    unsigned waits_ = 0;
    ToneQueue tones_;
    int64_t edge_ = 0;  // the last tick edge passed
};

}  // namespace naj::web
