// The headless back end: a virtual clock that starts at the demo's time of day and moves only
// inside waits, PNG shots of the surface and the speaker written as a WAV file at the end. It has
// no keyboard: the keys come from the demo, which the platform plays. The same demo gives the
// same run on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sound.h"

namespace naj {

struct HeadlessOptions {
    std::string shotsDir;         // empty: no shots
    std::vector<int64_t> shotAt;  // ticks since start
    int64_t shotEvery = 0;        // 0: none
    std::string audioOut;         // empty: no WAV
};

class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(int64_t startNanosSinceMidnight = 0, HeadlessOptions options = {});

    int64_t StartNanosSinceMidnight() override { return startNanos_; }
    int64_t Now() override { return now_; }
    void WaitUntil(int64_t deadline) override;
    void AtEdge(int64_t tick, const ScreenSurface& surface) override;
    void Present(const ScreenSurface& surface, bool) override { lastSurface_ = &surface; }
    ToneQueue& Tones() override { return tones_; }
    void Finish(int status, int64_t tick) override;

    // Writes the shot of `tick` now (also used for the shot at tick 0).
    void Shot(int64_t tick, const ScreenSurface& surface);
    const std::vector<ScheduledTone>& playedTones() const { return played_; }
    bool finished() const { return finished_; }
    int64_t finishTick() const { return finishTick_; }

  private:
    void TakeStartedTones();

    int64_t startNanos_;
    const ScreenSurface* lastSurface_ = nullptr;
    HeadlessOptions options_;
    size_t nextShotAt_ = 0;
    int64_t now_ = 0;
    ToneQueue tones_;
    std::vector<ScheduledTone> played_;
    bool finished_ = false;
    bool shotFailed_ = false;
    int64_t finishTick_ = 0;
};

}  // namespace naj
