/*
 * Turns the exceptions that end a game into a RunOutcome. RunProgram loops without a return, so
 * control leaves it only by an exception. After ProgramEnd or PlatformError, both paths meet at
 * the unsaved best time and then at Finish.
 */
#include "game/run_game.h"

#include <cstdio>
#include <memory>
#include <string>

#include "base/error.h"

namespace naj {

RunOutcome RunGame(Backend& backend, const RunSetup& setup, GameObserver* observer) {
    auto platform = std::make_unique<Platform>(backend, setup.recordPath, setup.input, setup.store,
                                               setup.liveAfterTick);
    for (PlatformObserver* o : setup.observers) platform->AddObserver(o);
    platform->SetLongestRecordWait(setup.longestRecordWait);
    // Built on the platform, so it is declared after it and destroyed first.
    auto game = std::make_unique<Game>(*platform, observer);
    RunOutcome outcome;
    // Each error is reported, but status and fatal text are set only while status is 0: after a
    // ProgramEnd with status 3, a failing Finish changes neither.
    auto fail = [&](const PlatformError& e) {
        if (setup.report) setup.report(e.what());
        if (outcome.status == 0) {
            outcome.status = e.code();
            outcome.fatal = e.what();
        }
    };
    try {
        platform->Start();
        RunProgram(*game);
    } catch (const ProgramEnd& end) {
        outcome.status = end.status;
    } catch (const PlatformError& e) {
        fail(e);
    }
    if (game->unsaved) {
        char time[32];
        // The tenths include the whole seconds: 1 minute and 74 tenths give 1:07.4.
        std::snprintf(time, sizeof time, "%d:%02d.%d", game->unsaved->minutes,
                      game->unsaved->tenths / 10, game->unsaved->tenths % 10);
        platform->NoteAboutRecord(std::string("the best time ") + time + " was not saved: " +
                                  setup.recordPath + " was held by another copy of the game");
    }
    // Finished once: after an error the back end still writes what it holds, which may fail
    // too; the first failure keeps the status.
    try {
        platform->Finish(outcome.status);
    } catch (const PlatformError& e) {
        fail(e);
    }
    outcome.ticks = platform->ticksSinceStart();
    return outcome;
}

}  // namespace naj
