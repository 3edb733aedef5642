#include "game/run_game.h"

#include <memory>

#include "platform/error.h"

namespace naj {

RunOutcome RunGame(Backend& backend, const RunSetup& setup, GameObserver* observer) {
    auto platform = std::make_unique<Platform>(backend, setup.recordPath, setup.input, setup.store);
    for (PlatformObserver* o : setup.observers) platform->AddObserver(o);
    auto game = std::make_unique<Game>(*platform, observer);
    RunOutcome outcome;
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
