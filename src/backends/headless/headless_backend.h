// The headless back end: the virtual clock, PNG shots of the surface and the speaker written as a
// WAV file at the end. It has no keyboard: the keys come from the demo, which the platform plays.
// The same demo gives the same run on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/wav_writer.h"
#include "backends/virtual/virtual_clock.h"
#include "backends/virtual/virtual_speaker.h"
#include "runtime/backend.h"
#include "runtime/speaker.h"

namespace naj {

struct HeadlessOptions {
    std::string shotsDir;         // empty: no shots
    std::vector<int64_t> shotAt;  // ticks since start
    int64_t shotEvery = 0;        // 0: none
    std::string audioOut;         // empty: no WAV
    // What a report calls the shots and the WAV file when one cannot be written (the program
    // names the options that asked for them); the shots' is put before the file's name.
    std::string shotsLabel;
    std::string audioOutLabel;
    // Keep every tone played, for a look at them afterwards (playedTones); a run of the program
    // keeps none, so that its memory does not grow with its length.
    bool keepTones = true;
};

class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(int64_t startNanosSinceMidnight = 0, HeadlessOptions options = {});

    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return clock_.Now(); }
    void WaitUntil(int64_t deadline) override { clock_.WaitUntil(deadline); }
    // At every edge, and at tick 0 before the game starts: the shots asked for.
    void AtEdge(int64_t tick, const ScreenSurface& surface) override;
    // The next shot; every edge while the WAV is written, which follows the clock.
    int64_t NextWatchedEdge(int64_t tick) const override;
    void Present(const ScreenSurface& surface, bool) override { lastSurface_ = &surface; }
    Speaker& speaker() override { return speaker_; }
    // The record file held by another copy: said once on standard error, in real time (the
    // virtual clock does not move for it).
    bool WaitForRecord(const std::string& notice, const ScreenSurface& surface) override;
    void RecordNote(const std::string& note) override;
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
    // The speaker, rendered into the WAV file as the run goes when there is one.
    std::optional<WavStream> wav_;
    VirtualSpeaker speaker_;
    bool finished_ = false;
    bool shotFailed_ = false;
    bool toldWaiting_ = false;
    int64_t finishTick_ = 0;
};

}  // namespace naj
