// The headless back end: the virtual clock, PNG shots of the surface and the speaker written as a
// WAV file at the end. It has no keyboard: the keys come from the demo, which the platform plays.
// The same demo gives the same run on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/wav_writer.h"
#include "platform/speaker.h"
#include "platform/virtual_clock.h"

namespace naj {

struct HeadlessOptions {
    std::string shotsDir;         // empty: no shots
    std::vector<int64_t> shotAt;  // ticks since start
    int64_t shotEvery = 0;        // 0: none
    std::string audioOut;         // empty: no WAV
    // Keep every tone played, for a look at them afterwards (playedTones); a run of the program
    // keeps none, so that its memory does not grow with its length.
    bool keepTones = true;
};

// The speaker of a headless run: each tone is taken when its time comes and kept, and with a WAV
// file the speaker is rendered into it as the run goes.
class WavSpeaker : public Speaker {
  public:
    // `path`: the WAV file (empty: none), named `label` in a report; `keep`: keep the tones played.
    explicit WavSpeaker(const std::string& path = {}, const std::string& label = {},
                        bool keep = true);
    ToneQueue& tones() override { return queue_; }
    void Reached(int64_t now) override;
    // Every tone taken so far, in order.
    const std::vector<ScheduledTone>& played() const { return played_; }
    // The run ended at run time `end`: the WAV file whole.
    void Finish(int64_t end);

  private:
    ToneQueue queue_;
    std::vector<ScheduledTone> played_;
    bool keep_;
    std::optional<WavStream> wav_;
    SpeakerRenderer renderer_;
};

class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(int64_t startNanosSinceMidnight = 0, HeadlessOptions options = {});

    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return clock_.Now(); }
    void WaitUntil(int64_t deadline) override { clock_.WaitUntil(deadline); }
    // At every edge, and at tick 0 before the game starts: the shots asked for.
    void AtEdge(int64_t tick, const ScreenSurface& surface) override;
    void Present(const ScreenSurface& surface, bool) override { lastSurface_ = &surface; }
    Speaker& speaker() override { return speaker_; }
    void Finish(int status, int64_t tick) override;

    const std::vector<ScheduledTone>& playedTones() const { return speaker_.played(); }
    bool finished() const { return finished_; }
    int64_t finishTick() const { return finishTick_; }

  private:
    void Shot(int64_t tick, const ScreenSurface& surface);

    VirtualClock clock_;
    const ScreenSurface* lastSurface_ = nullptr;
    HeadlessOptions options_;
    size_t nextShotAt_ = 0;
    WavSpeaker speaker_;
    bool finished_ = false;
    bool shotFailed_ = false;
    int64_t finishTick_ = 0;
};

}  // namespace naj
