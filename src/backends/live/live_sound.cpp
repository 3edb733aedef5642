/*
 * Routes tones to the device's speaker while one exists, and otherwise discards them as their time
 * comes, after a bounded wait for a starting device.
 */
#include "backends/live/live_sound.h"

#include <algorithm>

namespace naj {

bool LiveSound::Taken(int64_t runNanos) const {
    if (device_) return device_->Reached(runNanos);
    return !startingAt_;
}

void LiveSound::Reached(int64_t now) {
    if (device_) return;
    // At exactly kLongestStart the tones still wait; past it the start is given up.
    if (startingAt_ && now - *startingAt_ <= kLongestStart) return;
    startingAt_.reset();
    NullSpeaker::TakeStarted(queue_, now, [](const ScheduledTone&) {});
}

void LiveSound::Start(int sampleRate, int bufferSamples, int deviceLatencySamples) {
    device_.emplace(queue_, sampleRate, bufferSamples, deviceLatencySamples);
    startingAt_.reset();
}

void LiveSound::Starting(int64_t now) {
    if (!device_) startingAt_ = now;
}

void LiveSound::Stop() {
    device_.reset();
    startingAt_.reset();
}

// Needs a device, so call it only between Start and Stop. At volume 50 a sample of 1000 becomes
// 500.
void LiveSound::Fill(int16_t* out, size_t count, int64_t runNanosNow) {
    device_->Fill(out, count, runNanosNow);
    const int volume = std::clamp(volume_.load(std::memory_order_relaxed), 0, 100);
    if (volume == 100) return;
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(out[i] * volume / 100);
}

}  // namespace naj
