// One session of the program on a back end, assembled the same way for every entry point (the
// command line, the web page, a libretro frontend): the demo it plays and whether its clock can
// play it, the record it plays with (a played demo brings its own, unless the player's is given),
// the recording of a live session, the trace with the per-game summary, and what watches it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "platform/demo.h"
#include "platform/observer.h"
#include "platform/record_file.h"
#include "platform/record_store.h"

namespace naj {

struct SessionSetup {
    // The demo played: its keys, clock moments and end (it must outlive the session). Null for a
    // live session.
    const Demo* demo = nullptr;
    // The player's best-time file: where its bytes live and the name they are known by. Null:
    // the played demo's own record, held for the session only, so that replaying never changes
    // the player's best time.
    RecordStore* bestTime = nullptr;
    std::string bestTimeName = kRecordFileName;
    // Keep the session as a demo (a live session's recording).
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

// Why `demo` cannot be played on a virtual clock, which only its end stops; nullopt when it can.
// The message names the demo and `run`: "d.demo: no 'end' line; a headless run needs one".
std::optional<std::string> CheckVirtualClockDemo(const Demo& demo, const std::string& name,
                                                 const std::string& run);

SessionResult RunSession(Backend& backend, const SessionSetup& setup);

}  // namespace naj
