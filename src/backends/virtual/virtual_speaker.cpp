#include "backends/virtual/virtual_speaker.h"

#include <utility>

namespace naj {

void VirtualSpeaker::Reached(int64_t now) {
    NullSpeaker::TakeStarted(queue_, now, [this](const ScheduledTone& t) {
        if (keep_) played_.push_back(t);
        if (sink_) renderer_.Add(t);
    });
    if (!sink_) return;
    // The tones still sounding stay, to be heard from where the silence ends.
    if (now <= silentUntil_) {
        renderer_.SkipTo(now);
        return;
    }
    if (silentUntil_ >= 0) renderer_.SkipTo(std::exchange(silentUntil_, -1));
    renderer_.RenderUntil(now,
                          [this](const int16_t* samples, size_t count) { sink_(samples, count); });
}

}  // namespace naj
