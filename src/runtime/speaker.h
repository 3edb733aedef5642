// The speaker as the services see it: the tone queue the game's sounds are placed on, how long
// after its run time a sample is heard, and whether the device has taken the sound of a moment.
// A back end hands the platform one: the live one of a sound device, the headless WAV writer's,
// or the null one of a run that is not heard.
#pragma once

#include <cstdint>

#include "runtime/sound.h"

namespace naj {

class Speaker {
  public:
    virtual ~Speaker() = default;

    // The queue the platform pushes tones to, with their start times in run time.
    virtual ToneQueue& tones() = 0;
    // How long after its run time a sample is heard, in nanoseconds.
    virtual int64_t latencyNanos() const { return 0; }
    // Whether the sound of run time `runNanos` has been taken from the queue. A device that
    // starts late or stalls (a sink waking up) takes it later, and it is heard its latency after.
    virtual bool Taken(int64_t /*runNanos*/) const { return true; }
    // The back end's clock has reached run time `now`: a speaker without a device of its own
    // takes the tones whose time has come.
    virtual void Reached(int64_t /*now*/) {}
};

// A speaker that nobody hears: each tone is taken from the queue when its time comes.
class NullSpeaker : public Speaker {
  public:
    ToneQueue& tones() override { return queue_; }
    void Reached(int64_t now) override {
        TakeStarted(queue_, now, [](const ScheduledTone&) {});
    }

    // Takes the tones of `queue` that start by `now`, handing each to `take`.
    template <typename Take>
    static void TakeStarted(ToneQueue& queue, int64_t now, Take take) {
        ScheduledTone t;
        while (queue.Peek(t) && t.startNanos <= now) {
            queue.Pop(t);
            take(t);
        }
    }

  private:
    ToneQueue queue_;
};

}  // namespace naj
