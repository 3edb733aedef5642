#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/headless/wav_writer.h"
#include "platform/png_writer.h"

namespace naj {

HeadlessBackend::HeadlessBackend(int64_t startNanosSinceMidnight, HeadlessOptions options)
    : startNanos_(startNanosSinceMidnight), options_(std::move(options)) {
    std::sort(options_.shotAt.begin(), options_.shotAt.end());
}

void HeadlessBackend::WaitUntil(int64_t deadline) {
    now_ = std::max(now_, deadline);
    TakeStartedTones();
}

// The speaker takes each tone from the queue when its time comes.
void HeadlessBackend::TakeStartedTones() {
    ScheduledTone t;
    while (tones_.Peek(t) && t.startNanos <= now_) {
        tones_.Pop(t);
        played_.push_back(t);
    }
}

void HeadlessBackend::AtEdge(int64_t tick, const ScreenSurface& surface) {
    lastSurface_ = &surface;
    bool shot = options_.shotEvery > 0 && tick % options_.shotEvery == 0;
    while (nextShotAt_ < options_.shotAt.size() && options_.shotAt[nextShotAt_] <= tick) {
        shot = shot || options_.shotAt[nextShotAt_] == tick;
        ++nextShotAt_;
    }
    if (shot) Shot(tick, surface);
}

void HeadlessBackend::Shot(int64_t tick, const ScreenSurface& surface) {
    if (options_.shotsDir.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/tick-%06lld.png", static_cast<long long>(tick));
    WritePng(options_.shotsDir + name, surface);
}

void HeadlessBackend::Finish(int /*status*/, int64_t tick) {
    if (finished_) return;
    finished_ = true;
    finishTick_ = tick;
    TakeStartedTones();
    // The picture the program ended on, which no edge may have shown (Esc after "END").
    if (!options_.shotsDir.empty() && lastSurface_)
        WritePng(options_.shotsDir + "/final.png", *lastSurface_);
    if (!options_.audioOut.empty()) {
        std::vector<ScheduledTone> all = played_;
        ScheduledTone t;
        while (tones_.Pop(t)) all.push_back(t);
        WriteWav(options_.audioOut, RenderSpeaker(all, now_));
    }
}

}  // namespace naj
