// The program in the browser: the page says what to run (a live game, or a demo in real time or as
// fast as it can), and the run is RunGame on the web back end or on the fast one. At the end the
// page gets the trace, the session as a demo and the status.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/game_state.h"
#include "game/run_game.h"
#include "game/trace.h"
#include "platform/demo.h"
#include "platform/error.h"
#include "platform/live/session_recorder.h"
#include "platform/web/fast_backend.h"
#include "platform/web/page.h"
#include "platform/web/storage_record_store.h"
#include "platform/web/web_backend.h"

namespace {

// The game's events for the page object, and the trace behind them.
class PageEvents : public naj::GameObserver {
  public:
    PageEvents(naj::GameObserver& trace, std::function<int64_t()> tick)
        : trace_(trace), tick_(std::move(tick)) {}
    void TitleShown(const naj::GameState& s) override {
        trace_.TitleShown(s);
        naj::web::GameEvent("title", tick_());
    }
    void PlayStarted(const naj::GameState& s) override {
        trace_.PlayStarted(s);
        naj::web::GameEvent("play", tick_());
    }
    void FrameDone(const naj::GameState& s, naj::FrameResult r) override {
        trace_.FrameDone(s, r);
        naj::web::FrameDone(s.faceX);
    }
    void GameOverShown(const naj::GameState& s, int hitX, int hitY) override {
        trace_.GameOverShown(s, hitX, hitY);
        naj::web::GameEvent("gameover", tick_());
    }
    void RecordSaved(int minutes, int tenths) override {
        trace_.RecordSaved(minutes, tenths);
        naj::web::GameEvent("record", tick_());
    }

  private:
    naj::GameObserver& trace_;
    std::function<int64_t()> tick_;
};

int Run() {
    using namespace naj;
    const web::PageRequest request = web::ReadRequest();
    std::optional<Demo> demo;
    if (request.demoText) {
        try {
            demo = ParseDemo(*request.demoText, request.demoName);
        } catch (const DemoError& e) {
            web::ShowFatal(e.what());
            return 2;
        }
        if (request.fast && !demo->endTick) {
            web::ShowFatal(request.demoName + ": no 'end' line; a fast run needs one");
            return 2;
        }
    }

    // A played demo brings its own record and never touches the player's best time.
    std::unique_ptr<RecordStore> store;
    if (demo) {
        store = std::make_unique<web::MemoryRecordStore>(demo->record);
    } else {
        store = std::make_unique<web::StorageRecordStore>();
    }
    std::unique_ptr<Backend> backend;
    if (demo && request.fast) {
        backend = std::make_unique<web::FastBackend>(demo->startNanosSinceMidnight);
    } else {
        backend = std::make_unique<web::WebBackend>(
            demo ? std::optional<int64_t>(demo->startNanosSinceMidnight) : std::nullopt);
    }

    RunSetup setup;
    setup.input = demo ? &*demo : nullptr;
    setup.store = store.get();
    setup.report = [](const std::string& report) { web::ShowFatal(report); };
    // Every live session is kept, to be offered as a demo at the end.
    std::optional<SessionRecorder> recorder;
    if (!demo) {
        std::string error;
        std::optional<std::string> atStart =
            web::StorageGet(web::StorageRecordStore::KeyOf(setup.recordPath), error);
        if (atStart) atStart = web::FromHex(*atStart);
        recorder.emplace(backend->StartNanosSinceMidnight(), atStart);
        setup.observers.push_back(&*recorder);
    }

    // The trace is kept in memory, for the page object at the end.
    char* traceText = nullptr;
    size_t traceSize = 0;
    std::FILE* trace = request.trace ? open_memstream(&traceText, &traceSize) : nullptr;
    RunOutcome outcome;
    {
        const Platform* platform = nullptr;
        setup.beforeStart = [&platform](Platform& p) { platform = &p; };
        auto tick = [&] { return platform ? platform->ticksSinceStart() : outcome.ticks; };
        TraceWriter tracer(trace, tick, [](const std::string&) {});
        PageEvents events(tracer, tick);
        outcome = RunGame(*backend, setup, &events);
        platform = nullptr;
        tracer.Ended();
    }
    if (trace) {
        std::fclose(trace);
        web::SetTrace(std::string(traceText, traceSize));
        std::free(traceText);
    }
    if (recorder) web::SetSession(FormatDemo(recorder->demo()));
    return outcome.status;
}

}  // namespace

int main() {
    int status = 1;
    try {
        status = Run();
    } catch (const std::exception& e) {
        naj::web::ShowFatal(e.what());
    }
    naj::web::Finished(status);
    return status;
}
