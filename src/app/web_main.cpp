// The program in the browser: the page says what to run (a live game, or a demo in real time or as
// fast as it can), and the session runs on the web back end or on the fast one. At the end the
// page gets the trace, the session as a demo and the status.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/session.h"
#include "platform/demo.h"
#include "platform/error.h"
#include "platform/web/fast_backend.h"
#include "platform/web/page.h"
#include "platform/web/storage_record_store.h"
#include "platform/web/web_backend.h"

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
    void GameOverShown(int64_t tick, const naj::GameState&, int, int) override {
        naj::web::GameEvent("gameover", tick);
    }
    void RecordSaved(int64_t tick, int, int) override { naj::web::GameEvent("saved", tick); }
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
            return kExitRefused;
        }
        if (request.fast) {
            if (auto why = CheckVirtualClockDemo(*demo, request.demoName, "a fast run")) {
                web::ShowFatal(*why);
                return kExitRefused;
            }
        }
    }

    std::unique_ptr<Backend> backend;
    if (demo && request.fast) {
        backend = std::make_unique<web::FastBackend>(demo->startNanosSinceMidnight);
    } else {
        backend = std::make_unique<web::WebBackend>(
            demo ? std::optional<int64_t>(demo->startNanosSinceMidnight) : std::nullopt);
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
    char* traceText = nullptr;
    size_t traceSize = 0;
    std::FILE* trace = request.trace ? open_memstream(&traceText, &traceSize) : nullptr;
    setup.trace = trace;

    const SessionResult result = RunSession(*backend, setup);
    if (trace) {
        std::fclose(trace);
        web::SetTrace(std::string(traceText, traceSize));
        std::free(traceText);
    }
    if (result.session) web::SetSession(FormatDemo(*result.session));
    return result.status;
}

}  // namespace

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
