// The speaker of a live back end: the tone queue, and the live speaker of the sound device once
// the device plays. Every live back end answers the same way whether a sound has been taken: a
// device that plays has taken what it has rendered; one that has been asked to start and has not
// yet done so has taken nothing, for a while; without a device each tone is taken, unheard, when
// its time comes. The volume is applied as the device is filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "backends/live/speaker.h"
#include "runtime/clock.h"
#include "runtime/speaker.h"

namespace naj {

class LiveSound : public Speaker {
  public:
    ToneQueue& tones() override { return queue_; }
    int64_t latencyNanos() const override { return device_ ? device_->latencyNanos() : 0; }
    bool Taken(int64_t runNanos) const override;
    void Reached(int64_t now) override;

    // The device plays from now on: a fresh live speaker (see LiveSpeaker) that fills it.
    void Start(int sampleRate, int bufferSamples, int deviceLatencySamples);
    // The device has been asked to start at run time `now`; until it plays, or for at most
    // kLongestStart, the tones wait for it.
    void Starting(int64_t now);
    // The device stopped: tones are taken unheard again.
    void Stop();
    bool playing() const { return device_.has_value(); }
    // Before the device first asks: it holds a sample this long after all.
    void SetDeviceLatency(int samples) { device_->SetDeviceLatency(samples); }

    // 0 to 100.
    void SetVolume(int volume) { volume_.store(volume, std::memory_order_relaxed); }
    // On the device's thread: the next `count` samples, asked for at run time `runNanosNow`.
    void Fill(int16_t* out, size_t count, int64_t runNanosNow);

    static constexpr int64_t kLongestStart = kNanosPerSecond;

  private:
    ToneQueue queue_;
    std::optional<LiveSpeaker> device_;
    std::optional<int64_t> startingAt_;
    std::atomic<int> volume_ = 100;
};

}  // namespace naj
