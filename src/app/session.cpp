/*
 * Runs one session by wiring its parts together around a single RunGame call. It picks the record
 * store the game plays with, puts a recorder and the caller's observers on the input side, and
 * sends game events first to the trace and then to the caller's watcher. When the run is over,
 * what the trace and the recorder gathered is copied into the SessionResult. The parts are locals
 * lent out by pointer or reference, so they must stay alive until RunGame has returned.
 */
#include "app/session.h"

#include <memory>

#include "game/run_game.h"
#include "game/trace.h"
#include "platform/live/session_recorder.h"
#include "platform/memory_record_store.h"

namespace naj {

namespace {

// The trace first, then whoever else watches the game.
class GameWatchers : public GameObserver {
  public:
    GameWatchers(GameObserver& trace, GameObserver* more) : trace_(trace), more_(more) {}
    void TitleShown(int64_t tick, const GameState& s) override {
        trace_.TitleShown(tick, s);
        if (more_) more_->TitleShown(tick, s);
    }
    void PlayStarted(int64_t tick, const GameState& s) override {
        trace_.PlayStarted(tick, s);
        if (more_) more_->PlayStarted(tick, s);
    }
    void FrameDone(int64_t tick, const GameState& s, FrameResult r) override {
        trace_.FrameDone(tick, s, r);
        if (more_) more_->FrameDone(tick, s, r);
    }
    void GameOverShown(int64_t tick, const GameState& s, int hitX, int hitY) override {
        trace_.GameOverShown(tick, s, hitX, hitY);
        if (more_) more_->GameOverShown(tick, s, hitX, hitY);
    }
    void RecordSaved(int64_t tick, int minutes, int tenths) override {
        trace_.RecordSaved(tick, minutes, tenths);
        if (more_) more_->RecordSaved(tick, minutes, tenths);
    }

  private:
    // Both watchers are borrowed and must outlive this object.
    GameObserver& trace_;
    GameObserver* more_;
};

}  // namespace

std::optional<std::string> CheckVirtualClockDemo(const Demo& demo, const std::string& name,
                                                 const std::string& run) {
    if (demo.endTick) return std::nullopt;
    return name + ": no 'end' line; " + run + " needs one";
}

SessionResult RunSession(Backend& backend, const SessionSetup& setup) {
    // Declared outside the branch because `record` only borrows the store, which has to last until
    // the function returns.
    std::unique_ptr<RecordStore> demoRecord;
    RecordStore* record = setup.bestTime;
    if (!record) {
        demoRecord =
            std::make_unique<MemoryRecordStore>(setup.demo ? setup.demo->record : std::nullopt);
        record = demoRecord.get();
    }

    RunSetup run;
    run.recordPath = setup.bestTimeName;
    run.input = setup.demo;
    run.store = record;
    run.report = setup.report;
    std::optional<SessionRecorder> recorder;
    if (setup.keepSession) {
        // The record's contents are taken before the game runs, since a new best time saved during
        // play would change them and the kept demo has to start from the record the player started
        // with.
        recorder.emplace(backend.StartNanosSinceMidnight(), record->Contents(setup.bestTimeName));
        run.observers.push_back(&*recorder);
    }
    run.observers.insert(run.observers.end(), setup.observers.begin(), setup.observers.end());

    // Built even when `setup.trace` is null, because the frame count and the per-game summary come
    // from it too.
    TraceWriter trace(setup.trace, setup.summary);
    GameWatchers watchers(trace, setup.events);
    const RunOutcome outcome = RunGame(backend, run, &watchers);
    trace.Ended(outcome.ticks);

    SessionResult result;
    result.status = outcome.status;
    result.ticks = outcome.ticks;
    result.frames = trace.frames();
    result.traceError = trace.writeError();
    result.fatal = outcome.fatal;
    if (recorder) result.session = recorder->demo();
    return result;
}

}  // namespace naj
