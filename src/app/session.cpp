/*
 * Puts one session together and plays it to its end. Run picks the record store, starts a recorder
 * if the session is kept, and hands both to RunGame in a RunSetup. The store comes first because
 * the recorder starts from its contents. Game events take another path, through GameWatchers to
 * the trace and then to the caller's watcher.
 */
#include "app/session.h"

#include <memory>

#include "game/run_game.h"
#include "game/trace.h"
#include "replay/demo_text.h"
#include "runtime/memory_record_store.h"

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
    GameObserver& trace_;
    // May be null, so each call tests it. Neither watcher is owned; both must outlive this object.
    GameObserver* more_;
};

}  // namespace

Demo LoadSessionDemo(const DemoSource& source, const std::string& virtualRun) {
    // A text that is present but empty is still parsed as the demo; the file is opened only when
    // no text was given.
    Demo demo = source.text ? ParseDemo(*source.text, source.name) : LoadDemo(source.name);
    if (!virtualRun.empty() && !demo.endTick)
        throw Refusal(source.name + ": no 'end' line; " + virtualRun + " needs one");
    return demo;
}

SessionResult Session::Run(Backend& backend) {
    std::unique_ptr<RecordStore> demoRecord;
    RecordStore* record = setup_.bestTime;
    if (!record) {
        demoRecord =
            std::make_unique<MemoryRecordStore>(setup_.demo ? setup_.demo->record : std::nullopt);
        record = demoRecord.get();
    }

    RunSetup run;
    run.recordPath = setup_.bestTimeName;
    run.input = setup_.demo;
    run.liveAfterTick = setup_.liveAfterTick;
    run.store = record;
    run.report = setup_.report;
    if (setup_.keepSession) {
        // Made here and not in the constructor, since it needs the back end's clock and the record
        // as it stands before play can change it.
        recorder_.emplace(backend.StartNanosSinceMidnight(), record->Contents(setup_.bestTimeName));
        run.observers.push_back(&*recorder_);
    }
    run.observers.insert(run.observers.end(), setup_.observers.begin(), setup_.observers.end());

    TraceWriter trace(setup_.trace, setup_.summary);
    GameWatchers watchers(trace, setup_.events);
    const RunOutcome outcome = RunGame(backend, run, &watchers);
    trace.Ended(outcome.ticks);

    SessionResult result;
    result.status = outcome.status;
    result.ticks = outcome.ticks;
    result.frames = trace.frames();
    result.traceError = trace.writeError();
    result.fatal = outcome.fatal;
    // A copy, so the result stays good after RunSession's temporary Session is gone.
    if (recorder_) result.session = recorder_->demo();
    return result;
}

SessionResult RunSession(Backend& backend, const SessionSetup& setup) {
    return Session(setup).Run(backend);
}

}  // namespace naj
