#include "backends/live/speaker.h"

#include <algorithm>

#include "runtime/clock.h"

namespace naj {

namespace {

int64_t SamplesToNanos(int64_t samples, int rate) {
    return (samples * kNanosPerSecond + rate - 1) / rate;
}

}  // namespace

LiveSpeaker::LiveSpeaker(ToneQueue& queue, int sampleRate, int bufferSamples,
                         int deviceLatencySamples)
    : queue_(queue),
      synth_(sampleRate),
      rate_(sampleRate),
      target_(bufferSamples),
      band_(std::max(1, bufferSamples / 4)),
      deviceLatency_(deviceLatencySamples),
      latencyNanos_(SamplesToNanos(deviceLatencySamples, sampleRate)) {}

void LiveSpeaker::SetDeviceLatency(int samples) {
    deviceLatency_ = samples;
    latencyNanos_.store(SamplesToNanos(samples, rate_), std::memory_order_relaxed);
}

void LiveSpeaker::Arrived(int64_t offset) {
    if (arrivalCount_ == 0) arrivals_.fill(offset);
    arrivals_[arrivalCount_ % kArrivals] = offset;
    ++arrivalCount_;
}

void LiveSpeaker::Fill(int16_t* out, size_t count, int64_t runNanosNow) {
    Arrived(SampleAtOrAfter(runNanosNow, rate_) - asked_);
    // The lag of the next sample: the run time at which the device asks for it, by the device's
    // clock, less the run time it is rendered for.
    const auto [soonest, latest] = std::minmax_element(arrivals_.begin(), arrivals_.end());
    const int64_t offset = *soonest;
    int64_t asked = asked_;
    auto lag = [&] { return offset + asked - synth_.position(); };
    if (correction_ == Correction::kNone) {
        if (lag() > target_ + band_) correction_ = Correction::kSkip;
        if (lag() < target_ - band_) correction_ = Correction::kHold;
    }

    const int64_t total = static_cast<int64_t>(count);
    int64_t done = 0;
    while (done < total) {
        const int64_t left = total - done;
        // Between tones, with time before the next: where the lag may be corrected.
        if (correction_ != Correction::kNone && synth_.SilenceAhead(queue_, 1) > 0) {
            if (correction_ == Correction::kSkip) {
                synth_.SkipSilence(queue_, lag() - target_);
                if (lag() <= target_) correction_ = Correction::kNone;
            } else {
                const int64_t hold = std::min(target_ - lag(), left);
                if (hold > 0) {
                    std::fill(out + done, out + done + hold, int16_t{0});
                    done += hold;
                    asked += hold;
                }
                if (lag() >= target_) correction_ = Correction::kNone;
                continue;
            }
        }
        // The silence up to the next tone, or the tone sounding or due, through to its end.
        int64_t n = synth_.SilenceAhead(queue_, left);
        if (n == 0) n = std::clamp<int64_t>(synth_.BusyAhead(queue_), 1, left);
        synth_.Render(queue_, out + done, static_cast<size_t>(n));
        done += n;
        asked += n;
    }
    asked_ = asked;
    const int64_t heardLag = *latest + asked_ - synth_.position();
    latencyNanos_.store(SamplesToNanos(std::max<int64_t>(heardLag, 0) + deviceLatency_, rate_),
                        std::memory_order_relaxed);
    rendered_.store(synth_.position(), std::memory_order_release);
}

}  // namespace naj
