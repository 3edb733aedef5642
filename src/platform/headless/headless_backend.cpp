#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/error.h"
#include "platform/headless/wav_writer.h"
#include "platform/picture/png_writer.h"

namespace naj {
namespace {

// A failed output is reported under the option that asked for it: "--shots: DIR/final.png:
// write screenshot failed: No space left on device".
template <typename Write>
void WriteOutput(const char* option, Write write) {
    try {
        write();
    } catch (const PlatformError& e) {
        throw PlatformError(e.code(), std::string(option) + ": " + e.what());
    }
}

}  // namespace

WavSpeaker::WavSpeaker(const std::string& path, const std::string& label, bool keep) : keep_(keep) {
    if (!path.empty()) wav_.emplace(path, label);
}

void WavSpeaker::Reached(int64_t now) {
    NullSpeaker::TakeStarted(queue_, now, [this](const ScheduledTone& t) {
        if (keep_) played_.push_back(t);
        if (wav_) renderer_.Add(t);
    });
    if (wav_) {
        renderer_.RenderUntil(now, [this](const int16_t* s, size_t n) { wav_->Append(s, n); });
    }
}

void WavSpeaker::Finish(int64_t end) {
    Reached(end);
    if (wav_) wav_->Finish();
}

HeadlessBackend::HeadlessBackend(int64_t startNanosSinceMidnight, HeadlessOptions options)
    : clock_(startNanosSinceMidnight),
      options_(std::move(options)),
      speaker_(options_.audioOut, "--audio-out: " + options_.audioOut, options_.keepTones) {
    std::sort(options_.shotAt.begin(), options_.shotAt.end());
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
    shotFailed_ = true;  // until it is written
    WriteOutput("--shots", [&] { WritePng(options_.shotsDir + name, surface); });
    shotFailed_ = false;
}

void HeadlessBackend::Finish(int /*status*/, int64_t tick) {
    if (finished_) return;
    finished_ = true;
    finishTick_ = tick;
    // The picture the program ended on, which no edge may have shown (Esc after "END").
    // Not after a shot that failed: the run is ending for it.
    if (!options_.shotsDir.empty() && lastSurface_ && !shotFailed_) {
        WriteOutput("--shots", [&] { WritePng(options_.shotsDir + "/final.png", *lastSurface_); });
    }
    speaker_.Finish(clock_.Now());
}

}  // namespace naj
