// The speaker rendered on a run's virtual time line, piece by piece as the run goes: the headless
// WAV file and a frontend's frames take the same samples, however the run is cut into pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/sound.h"

namespace naj {

// Renders the speaker as the run goes: the tones in the order they were taken, each in its place
// on the time line, the samples handed on in order. The same samples as RenderSpeaker of all the
// tones, however the run is cut into pieces.
class SpeakerRenderer {
  public:
    explicit SpeakerRenderer(int sampleRate = kSampleRate)
        : rate_(sampleRate), synth_(sampleRate, kSynthLevel, /*remember=*/true) {}
    // A tone taken from the game's queue; tones come in order and none before the samples
    // already rendered.
    void Add(const ScheduledTone& tone) { pending_.push_back(tone); }
    // Renders every sample before run time `nanos`, handing them to `sink(samples, count)`.
    template <typename Sink>
    void RenderUntil(int64_t nanos, Sink sink);
    // Goes on from run time `nanos` without rendering what lies before: the tones that have ended
    // by then are dropped, and the first sample rendered next is the one at `nanos`.
    void SkipTo(int64_t nanos) {
        std::erase_if(pending_, [&](const ScheduledTone& t) { return t.endNanos() <= nanos; });
        done_ = std::max(done_, SampleAtOrAfter(nanos, rate_));
        synth_.MoveTo(done_);
    }

  private:
    int rate_;
    SquareSynth synth_;
    ToneQueue queue_;
    std::vector<ScheduledTone> pending_;
    int64_t done_ = 0;  // samples rendered
    std::vector<int16_t> block_;
};

template <typename Sink>
void SpeakerRenderer::RenderUntil(int64_t nanos, Sink sink) {
    constexpr int64_t kBlock = 4096;
    const int64_t total = SampleAtOrAfter(nanos, rate_);
    size_t next = 0;
    while (done_ < total) {
        while (next < pending_.size() && queue_.Push(pending_[next])) ++next;
        // Up to the next tone that did not fit, so the queue has room by then.
        int64_t until = total;
        if (next < pending_.size()) {
            const int64_t start = SampleAtOrAfter(pending_[next].startNanos, rate_);
            until = std::clamp<int64_t>(start, done_ + 1, total);
        }
        until = std::min(until, done_ + kBlock);
        block_.resize(static_cast<size_t>(until - done_));
        synth_.Render(queue_, block_.data(), block_.size());
        sink(block_.data(), block_.size());
        done_ = until;
    }
    while (next < pending_.size() && queue_.Push(pending_[next])) ++next;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next));
}

}  // namespace naj
