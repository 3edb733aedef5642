// The headless back end: a virtual clock that starts at the demo's time of day and moves only
// inside waits, the demo's keys entering the queue at their ticks, PNG shots of the surface and
// the speaker written as a WAV file at the end. The same demo gives the same run on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/demo.h"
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
    HeadlessBackend(Demo demo, HeadlessOptions options);

    int64_t StartNanosSinceMidnight() override { return demo_.startNanosSinceMidnight; }
    int64_t Now() override { return now_; }
    void WaitUntil(int64_t deadline) override;
    void DeliverKeys(int64_t tick, KeyQueue& queue) override;
    bool AtEdge(int64_t tick, const ScreenSurface& surface) override;
    // The demo's end is reached: the program ends in its next wait, as when the window closes.
    bool QuitRequested() override { return endReached_; }
    bool BreakRequested() override { return breakNoticed_; }
    void Present(const ScreenSurface& surface, bool changed) override {
        lastSurface_ = &surface;
        ++presents_;
        if (changed) ++changedPresents_;
    }
    ToneQueue& Tones() override { return tones_; }
    void Finish(int status, int64_t tick) override;

    // Writes the shot of `tick` now (also used for the shot at tick 0).
    void Shot(int64_t tick, const ScreenSurface& surface);
    const std::vector<ScheduledTone>& playedTones() const { return played_; }
    int64_t presents() const { return presents_; }
    int64_t changedPresents() const { return changedPresents_; }
    bool finished() const { return finished_; }
    int64_t finishTick() const { return finishTick_; }

  private:
    void TakeStartedTones();

    Demo demo_;
    const ScreenSurface* lastSurface_ = nullptr;
    HeadlessOptions options_;
    size_t nextKey_ = 0;
    size_t nextShotAt_ = 0;
    int64_t now_ = 0;
    ToneQueue tones_;
    std::vector<ScheduledTone> played_;
    int64_t presents_ = 0;
    int64_t changedPresents_ = 0;
    bool finished_ = false;
    bool endReached_ = false;
    bool breakNoticed_ = false;
    bool shotFailed_ = false;
    int64_t finishTick_ = 0;
};

}  // namespace naj
