// One run of the program on a back end: the platform and the game are built, the game plays to
// its end, and the run is finished exactly once, whether it ended normally or with an error. The
// same for every back end: the session of every entry point and the tests call it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "runtime/backend.h"
#include "runtime/demo.h"
#include "runtime/observer.h"
#include "runtime/record_file.h"
#include "runtime/record_store.h"

namespace naj {

struct RunSetup {
    std::string recordPath = kRecordFileName;  // where the file the game calls NAJ.CAS lives
    const Demo* input = nullptr;               // keys, break, end and clock moments from a demo
    // A session picked up where it stood: the demo's keys up to this tick, the keyboard's after.
    std::optional<int64_t> liveAfterTick;
    RecordStore* store = nullptr;  // where the record file's bytes live; null: a POSIX file
    std::vector<PlatformObserver*> observers;
    // How long an open of the record file waits while another copy of the game holds it.
    int64_t longestRecordWait = Platform::kLongestRecordWait;
    // Where a fatal error's report goes (as well as to the back end's ShowFatal).
    std::function<void(const std::string&)> report;
};

struct RunOutcome {
    int status = 0;     // 0, or the error code of the error that ended the run
    int64_t ticks = 0;  // tick edges passed
    std::string fatal;  // the report of the error that ended the run, for the player to see
};

RunOutcome RunGame(Backend& backend, const RunSetup& setup, GameObserver* observer = nullptr);

}  // namespace naj
