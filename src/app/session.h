// One session of the program on a back end, assembled the same way for every entry point (the
// command line, the web page, a libretro frontend): the demo it plays and whether its clock can
// play it, the record file it plays with (a played demo brings its own, unless the player's is
// given), the demo a live session is kept as, the trace with the per-game summary, and what
// watches it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "replay/session_recorder.h"
#include "runtime/backend.h"
#include "runtime/demo.h"
#include "runtime/observer.h"
#include "runtime/record_file.h"
#include "runtime/record_store.h"

namespace naj {

struct SessionSetup {
    // The demo played: its keys, clock moments and end (it must outlive the session). Null for a
    // live session.
    const Demo* demo = nullptr;
    // A session picked up where it stood (a saved state): `demo` is the session so far, whose
    // keys are played up to this tick; the keyboard's come after it.
    std::optional<int64_t> liveAfterTick;
    // The player's best-time file: where its bytes live and the name they are known by. Null:
    // the played demo's own record file, held for the session only, so that replaying never changes
    // the player's best time.
    RecordStore* bestTime = nullptr;
    std::string bestTimeName = kRecordFileName;
    // Keep the session as a demo (a live session's, for --record).
    bool keepSession = false;
    // The trace's JSON lines go here (null: none); each finished game's line goes to `summary`.
    std::FILE* trace = nullptr;
    std::function<void(const std::string&)> summary;
    // Where a fatal error's report goes (as well as to the back end's ShowFatal).
    std::function<void(const std::string&)> report;
    // Further watchers: of the inputs (the tick log), of the game (the page's events).
    std::vector<PlatformObserver*> observers;
    GameObserver* events = nullptr;
};

struct SessionResult {
    int status = 0;               // 0, or the error code of the error that ended the run
    int64_t ticks = 0;            // tick edges passed
    int64_t frames = 0;           // frames of play
    int traceError = 0;           // the errno of a trace write that failed; 0 when none did
    std::string fatal;            // the report of the error that ended the run, if one did
    std::optional<Demo> session;  // the session as a demo, when it was kept
};

// Where the demo of a session comes from: the file `name`, or `text` handed to the entry point
// (the page's download, a frontend's content), which its messages call `name`.
struct DemoSource {
    std::string name;
    std::optional<std::string_view> text;
};

// The demo of a session, read and checked the same way by every entry point: a malformed one is
// refused with its line (DemoError), one that cannot be read with the reason (Refusal). With
// `virtualRun` ("a headless run") it is played on a virtual clock, which only its end stops, and
// one without an end is refused too: "d.demo: no 'end' line; a headless run needs one".
Demo LoadSessionDemo(const DemoSource& source, const std::string& virtualRun = {});

// A back end an entry point can run on, in the table it chooses from: its name, whether the
// entry point's request asks for it, and how it is opened. `Made` is what the entry point drives
// (a frontend's core needs its own back end's calls).
template <typename Request, typename Made = Backend>
struct BackendEntry {
    const char* name;
    bool (*wanted)(const Request& request);
    // The back end, or null with a one-line reason in `error` (no display); `demo` is the one
    // being played, if any.
    std::unique_ptr<Made> (*open)(const Request& request, const Demo* demo, std::string& error);
};

// The first back end of `table` (the entry point's array or span of BackendEntry) that
// `request` asks for; the last when none does.
template <typename Table, typename Request>
const auto& ChooseBackend(const Table& table, const Request& request) {
    for (const auto& entry : table) {
        if (entry.wanted(request)) return entry;
    }
    return *std::rbegin(table);
}

// Opens the back end that ChooseBackend picks; null with the reason in `error` when it cannot
// be opened (the entry point then ends with kExitCannotStart).
template <typename Table, typename Request>
auto OpenBackend(const Table& table, const Request& request, const Demo* demo, std::string& error) {
    return ChooseBackend(table, request).open(request, demo, error);
}

// One session, run once. Its demo, when kept, can be looked at while it runs.
class Session {
  public:
    explicit Session(SessionSetup setup) : setup_(std::move(setup)) {}
    // Runs the session on `backend` to its end.
    SessionResult Run(Backend& backend);
    // The session so far as a demo, once it runs and when it is kept (null otherwise): what a
    // saved state holds.
    const Demo* SoFar() const { return recorder_ ? &recorder_->demo() : nullptr; }

  private:
    SessionSetup setup_;
    std::optional<SessionRecorder> recorder_;
};

SessionResult RunSession(Backend& backend, const SessionSetup& setup);

}  // namespace naj
