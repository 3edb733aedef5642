// The program in the browser: the page says what to run (a live game, today's run, or a demo in
// real time or as fast as it can), and the session runs on the web back end or on the fast one. At
// the end the page gets the trace, the session as a demo and the status.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/session.h"
#include "app/session_trace.h"
#include "backends/web/fast_backend.h"
#include "backends/web/page.h"
#include "backends/web/storage_record_store.h"
#include "backends/web/web_backend.h"
#include "base/error.h"
#include "replay/daily.h"
#include "replay/demo_text.h"
#include "runtime/clock.h"

namespace {

// The game's events for the page object.
class PageEvents : public naj::GameObserver {
  public:
    void TitleShown(int64_t tick, const naj::GameState&) override {
        naj::web::GameEvent("title", tick);
    }
    void PlayStarted(int64_t tick, const naj::GameState&) override {
        naj::web::GameEvent("play", tick);
    }
    void FrameDone(int64_t, const naj::GameState& s, naj::FrameResult) override {
        naj::web::FrameDone(s.faceX);
    }
    void GameOverShown(int64_t tick, const naj::GameState& s, int, int) override {
        naj::web::GameOver(tick, s.clockMinutes, s.secondsText);
    }
    void RecordSaved(int64_t tick, int, int) override { naj::web::GameEvent("saved", tick); }
};

std::unique_ptr<naj::Backend> OpenFast(const naj::web::PageRequest&, const naj::Demo* demo,
                                       std::string&) {
    return std::make_unique<naj::web::FastBackend>(demo->startNanosSinceMidnight);
}

// A played demo runs from its own start on the clock it paces; today's run is a live game from
// the day's start; any other game starts at the time of day now.
std::unique_ptr<naj::Backend> OpenPage(const naj::web::PageRequest& r, const naj::Demo* demo,
                                       std::string&) {
    if (demo) return std::make_unique<naj::web::WebBackend>(demo->startNanosSinceMidnight, true);
    return std::make_unique<naj::web::WebBackend>(r.dailyStart, false);
}

// A demo asked for as fast as the browser allows runs on the virtual clock; anything else on the
// page's real clock.
const naj::BackendEntry<naj::web::PageRequest> kBackends[] = {
    {"fast", [](const naj::web::PageRequest& r) { return r.fast && r.demoText.has_value(); },
     OpenFast},
    {"page", [](const naj::web::PageRequest&) { return true; }, OpenPage},
};

int Run() {
    using namespace naj;
    const web::PageRequest request = web::ReadRequest();
    std::optional<Demo> demo;
    if (request.demoText) {
        try {
            demo = LoadSessionDemo({request.demoName, *request.demoText},
                                   request.fast ? "a fast run" : "");
        } catch (const Refusal& e) {
            web::ShowFatal(e.what());
            return kExitRefused;
        }
    }

    std::string error;
    const std::unique_ptr<Backend> backend =
        OpenBackend(kBackends, request, demo ? &*demo : nullptr, error);
    if (!backend) {
        web::ShowFatal(error);
        return kExitCannotStart;
    }

    SessionSetup setup;
    setup.demo = demo ? &*demo : nullptr;
    // A played demo brings its own record; a live game keeps the player's in the page's storage,
    // and every live session is kept, to be offered as a demo at the end.
    web::StorageRecordStore bestTime;
    if (!demo) {
        setup.bestTime = &bestTime;
        setup.keepSession = true;
    }
    setup.report = [](const std::string& report) { web::ShowFatal(report); };
    PageEvents events;
    setup.events = &events;
    // The trace is kept in memory, for the page object at the end.
    TraceOutput trace = request.trace ? TraceOutput::Memory() : TraceOutput();
    setup.trace = trace.stream();

    const SessionResult result = RunSession(*backend, setup);
    if (request.trace) {
        trace.Finish(result.traceError, setup.report);
        web::SetTrace(trace.text());
    }
    if (result.session) web::SetSession(FormatDemo(*result.session));
    return result.status;
}

}  // namespace

// Today's run for the page's board client when the board cannot be asked: the start time of day
// `days`'s run (days since 1970-01-01, UTC), in seconds after midnight.
extern "C" EMSCRIPTEN_KEEPALIVE int najcas_daily_start(int days) {
    return static_cast<int>(naj::DailyStartNanos(days) / naj::kNanosPerSecond);
}

int main() {
    int status = naj::kExitFailure;
    try {
        status = Run();
    } catch (const std::exception& e) {
        naj::web::ShowFatal(e.what());
    }
    naj::web::Finished(status);
    return status;
}
