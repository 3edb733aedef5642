// The speaker of a run on a virtual clock: each tone is taken from the game's queue when the run
// reaches its time and rendered on the run's time line as the run goes, the samples handed on in
// order. The headless WAV file and a frontend's frames are made by it alike, so they hold the same
// samples however the run is cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "backends/virtual/speaker_renderer.h"
#include "runtime/sound.h"
#include "runtime/speaker.h"

namespace naj {

class VirtualSpeaker : public Speaker {
  public:
    // Takes the samples as the run reaches them, `count` at `samples`.
    using Sink = std::function<void(const int16_t* samples, size_t count)>;

    // `sink`: where the samples go (empty: nothing is rendered); `keep`: keep every tone taken,
    // for a look at them afterwards (played()).
    explicit VirtualSpeaker(Sink sink = {}, bool keep = true)
        : sink_(std::move(sink)), keep_(keep) {}

    ToneQueue& tones() override { return queue_; }
    // The run has reached run time `now`: the tones that have started by then are taken and the
    // samples before it rendered.
    void Reached(int64_t now) override;
    // The run up to run time `nanos` is played again without being heard (a saved state picked
    // up): nothing before it is rendered, and what follows is the sound that the run had there.
    void SilentUntil(int64_t nanos) { silentUntil_ = nanos; }
    // Every tone taken so far, in order (none unless kept).
    const std::vector<ScheduledTone>& played() const { return played_; }

  private:
    ToneQueue queue_;
    SpeakerRenderer renderer_;
    Sink sink_;
    bool keep_;
    std::vector<ScheduledTone> played_;
    int64_t silentUntil_ = -1;
};

}  // namespace naj
