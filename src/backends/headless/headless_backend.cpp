#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "backends/headless/wav_writer.h"
#include "backends/picture/png_writer.h"
#include "base/error.h"

namespace naj {
namespace {

// A failed output is reported under the name the program gives it: "LABEL: DIR/final.png: write
// screenshot failed: No space left on device".
template <typename Write>
void WriteOutput(const std::string& label, Write write) {
    try {
        write();
    } catch (const PlatformError& e) {
        if (label.empty()) throw;
        throw PlatformError(e.code(), label + ": " + e.what());
    }
}

}  // namespace

HeadlessBackend::HeadlessBackend(int64_t startNanosSinceMidnight, HeadlessOptions options)
    : clock_(startNanosSinceMidnight),
      options_(std::move(options)),
      speaker_(options_.audioOut.empty() ? VirtualSpeaker::Sink{}
                                         : [this](const int16_t* samples, size_t count) {
                                               // A WAV given up after a failed write is not
                                               // written again.
                                               if (!wav_->closed()) wav_->Append(samples, count);
                                           },
               options_.keepTones) {
    std::sort(options_.shotAt.begin(), options_.shotAt.end());
    if (!options_.audioOut.empty())
        wav_.emplace(options_.audioOut,
                     options_.audioOutLabel.empty() ? options_.audioOut : options_.audioOutLabel);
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

int64_t HeadlessBackend::NextWatchedEdge(int64_t tick) const {
    if (!options_.audioOut.empty()) return tick + 1;
    int64_t next = std::numeric_limits<int64_t>::max();
    if (options_.shotsDir.empty()) return next;
    if (options_.shotEvery > 0) next = (tick / options_.shotEvery + 1) * options_.shotEvery;
    if (nextShotAt_ < options_.shotAt.size()) next = std::min(next, options_.shotAt[nextShotAt_]);
    return next;
}

void HeadlessBackend::Shot(int64_t tick, const ScreenSurface& surface) {
    if (options_.shotsDir.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/tick-%06lld.png", static_cast<long long>(tick));
    shotFailed_ = true;  // until it is written
    WriteOutput(options_.shotsLabel, [&] { WritePng(options_.shotsDir + name, surface); });
    shotFailed_ = false;
}

bool HeadlessBackend::WaitForRecord(const std::string& notice, const ScreenSurface& surface) {
    if (!notice.empty() && !toldWaiting_) {
        toldWaiting_ = true;
        std::fprintf(stderr, "najcas: %s\n", notice.c_str());
    }
    return Backend::WaitForRecord(notice, surface);
}

void HeadlessBackend::RecordNote(const std::string& note) {
    toldWaiting_ = false;
    if (!note.empty()) std::fprintf(stderr, "najcas: %s\n", note.c_str());
}

void HeadlessBackend::Finish(int /*status*/, int64_t tick) {
    if (finished_) return;
    finished_ = true;
    finishTick_ = tick;
    // The picture the program ended on, which no edge may have shown (Esc after "END").
    // Not after a shot that failed: the run is ending for it.
    if (!options_.shotsDir.empty() && lastSurface_ && !shotFailed_) {
        WriteOutput(options_.shotsLabel,
                    [&] { WritePng(options_.shotsDir + "/final.png", *lastSurface_); });
    }
    // The WAV file whole, to the end of the run.
    speaker_.Reached(clock_.Now());
    if (wav_) wav_->Finish();
}

}  // namespace naj
