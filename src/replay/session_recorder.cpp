/*
 * Gathers a run's events into one Demo in memory; nothing reaches the disk until Write turns it
 * into text. Keys and clock moves are appended as they are reported, so the caller must report
 * them in tick order.
 */
#include "replay/session_recorder.h"

#include "base/output_file.h"
#include "replay/demo_text.h"

namespace naj {

SessionRecorder::SessionRecorder(int64_t startNanosSinceMidnight,
                                 std::optional<std::string> recordAtStart) {
    demo_.startNanosSinceMidnight = startNanosSinceMidnight;
    demo_.record = std::move(recordAtStart);
    demo_.keys.reserve(4096);
    demo_.clock.reserve(256);
}

void SessionRecorder::KeyEntered(int64_t tick, std::string_view code) {
    demo_.keys.push_back(DemoKey{tick, std::string(code), 0});
}

void SessionRecorder::PassedLate(int64_t tick, int64_t call) {
    demo_.clock.push_back(DemoClock{DemoClock::Kind::Late, tick, call, 0});
}

void SessionRecorder::WaitedLonger(int64_t tick, int64_t call) {
    demo_.clock.push_back(DemoClock{DemoClock::Kind::Wait, tick, call, 0});
}

void SessionRecorder::BreakNoticed(int64_t tick) {
    // A second call would replace the first tick; with no call it stays unset.
    demo_.breakTick = tick;
}

void SessionRecorder::Ended(int64_t tick) {
    demo_.endTick = tick;
}

void SessionRecorder::Write(const std::string& path) const {
    WriteWholeFile(path, FormatDemo(demo_), path, "write demo");
}

}  // namespace naj
