// The speaker's output of a headless run as a WAV file: the scheduled tones rendered on the run's
// time line and written as 16-bit mono PCM, streamed to the file as the run goes, so that the
// memory it takes does not grow with the length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/sound.h"

namespace naj {

// The most samples a WAV file holds: its sizes are 32-bit counts of bytes (about 12.4 hours of
// 48 kHz mono).
inline constexpr int64_t kMaxWavSamples = (int64_t{0xFFFFFFFF} - 36) / 2;

// A WAV file written as its samples come. A file gets its header's sizes at the end; a stream that
// cannot be written back (a pipe) is held in memory and written whole at the end. Failures end
// the program with a report naming `label`.
class WavStream {
  public:
    WavStream(const std::string& path, const std::string& label, int sampleRate = kSampleRate);
    void Append(const int16_t* samples, size_t count);
    // The file whole, with its sizes.
    void Finish();
    int64_t samples() const { return samples_; }

  private:
    OutputFile out_;
    std::string label_;
    int rate_;
    int64_t samples_ = 0;
    std::string held_;  // the samples of a stream, until the end
    std::string bytes_;
};

// Writes `samples` as a 16-bit mono PCM WAV file; a failure ends the program with a report
// naming the file.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples,
              int sampleRate = kSampleRate);

// The speaker from run time 0 to `endNanos`: every sample n with n / rate s before the end.
std::vector<int16_t> RenderSpeaker(const std::vector<ScheduledTone>& tones, int64_t endNanos,
                                   int sampleRate = kSampleRate);

// Renders the speaker as the run goes: the tones in the order they were taken, each in its place
// on the time line, the samples handed on in order. The same samples as RenderSpeaker of all the
// tones, however the run is cut into pieces.
class SpeakerRenderer {
  public:
    explicit SpeakerRenderer(int sampleRate = kSampleRate)
        : rate_(sampleRate), synth_(sampleRate) {}
    // A tone taken from the game's queue; tones come in order and none before the samples
    // already rendered.
    void Add(const ScheduledTone& tone) { pending_.push_back(tone); }
    // Renders every sample before run time `nanos`, handing them to `sink(samples, count)`.
    template <typename Sink>
    void RenderUntil(int64_t nanos, Sink sink);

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
