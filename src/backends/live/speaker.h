// The speaker of the live back ends: fills the sound device's buffers from the tone queue.
//
// The device takes samples by its own clock, which never quite keeps to run time: it may start a
// second late, stall, or run a little fast or slow. The samples it gets are rendered one after the
// other, and every tone is heard whole, from its fade-in to its fade-out. The device and run time
// are brought back into step only between tones: silence is skipped while the device is behind
// and held while it is ahead. Rendering stays about one device buffer behind run time, so that a
// tone is in the queue before its samples are made, and it is heard that lag plus the device's
// own latency after its time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/sound.h"

namespace naj {

class LiveSpeaker {
  public:
    // `bufferSamples`: what the device asks for at a time, the lag kept behind run time;
    // `deviceLatencySamples`: how long the device holds a sample from the fill to the ear.
    LiveSpeaker(ToneQueue& queue, int sampleRate, int bufferSamples, int deviceLatencySamples);

    // Before the device first asks: the device holds a sample this long after all (a sound
    // server whose buffer the back end set).
    void SetDeviceLatency(int samples);

    // On the device's thread: the next `count` samples the device plays, asked for at run time
    // `runNanosNow`. Lock-free and allocation-free.
    void Fill(int16_t* out, size_t count, int64_t runNanosNow);

    // From any thread: how long after its run time a sample is heard, as last estimated.
    int64_t latencyNanos() const { return latencyNanos_.load(std::memory_order_relaxed); }
    // Run time by which everything scheduled up to run time `runNanos` has been heard.
    int64_t HeardBy(int64_t runNanos) const { return runNanos + latencyNanos(); }
    // From any thread: whether the device has taken the samples up to run time `runNanos`.
    bool Reached(int64_t runNanos) const {
        return rendered_.load(std::memory_order_acquire) >= SampleAtOrAfter(runNanos, rate_);
    }

    // The synthesiser's position on the run's time line, for the device's thread and tests.
    int64_t position() const { return synth_.position(); }

  private:
    // The last few callbacks' run times less the samples asked for before them: the device's
    // clock against run time. The lag is kept by the least of them, since a late callback only
    // delays the asking, not the playing; the latency is told by the greatest, which also covers
    // a device that asks for more than one buffer at a time.
    static constexpr size_t kArrivals = 8;
    void Arrived(int64_t offset);

    enum class Correction { kNone, kSkip, kHold };

    ToneQueue& queue_;
    SquareSynth synth_;
    int rate_;
    int64_t target_;  // the lag kept behind run time, in samples
    int64_t band_;    // how far the lag may stray from it before it is corrected
    int64_t deviceLatency_;
    int64_t asked_ = 0;  // samples the device has asked for
    std::array<int64_t, kArrivals> arrivals_{};
    size_t arrivalCount_ = 0;
    Correction correction_ = Correction::kNone;
    std::atomic<int64_t> latencyNanos_;
    std::atomic<int64_t> rendered_ = 0;  // the synthesiser's position after the last fill
};

}  // namespace naj
