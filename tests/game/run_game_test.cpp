// A run is finished exactly once, however it ends, and the back end is chosen from one table.
#include "game/run_game.h"

#include <gtest/gtest.h>

#include "app/backends.h"
#include "backends/headless/headless_backend.h"
#include "base/error.h"
#include "support/run_program.h"

namespace naj {
namespace {

// A headless back end that records how it is finished and can be told to fail while doing so.
struct CountingBackend : HeadlessBackend {
    std::vector<int> finished;  // the statuses Finish was called with
    bool failFinish = false;
    void Finish(int status, int64_t tick) override {
        // Noted before anything can fail, so a Finish that ends in an error is counted as well.
        finished.push_back(status);
        HeadlessBackend::Finish(status, tick);
        if (failFinish) FileFailure(kDiskFull, "out.wav", "write", "No space left on device");
    }
};

TEST(RunGame, ARunIsFinishedOnceHoweverItEnds) {
    testing::ScratchDir dir;
    Demo demo;
    demo.keys = {{5, "\x1B", 0}};  // Esc on the title screen
    demo.endTick = 100;
    struct Case {
        const char* what;
        std::string record;
        bool failFinish;
        int status;
    };
    // No directory named missing is made, so the second record cannot be opened. In the third case
    // the play itself ends well, and the failure in Finish has to replace the status 0 with
    // kDiskFull.
    const Case cases[] = {
        {"a normal end", dir.path() + "/NAJ.CAS", false, 0},
        {"a record that cannot be opened", dir.path() + "/missing/NAJ.CAS", false, kFileFailure},
        {"an end whose outputs fail", dir.path() + "/NAJ.CAS", true, kDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingBackend backend;
        backend.failFinish = c.failFinish;
        struct Ends : PlatformObserver {
            int ended = 0;
            void Ended(int64_t) override { ++ended; }
        } ends;
        std::vector<std::string> reports;
        RunSetup setup;
        setup.recordPath = c.record;
        setup.input = &demo;
        setup.observers = {&ends};
        setup.report = [&](const std::string& r) { reports.push_back(r); };
        const RunOutcome out = RunGame(backend, setup);
        EXPECT_EQ(out.status, c.status);
        // This holds for the third case too: a Finish that fails must not be called again to
        // report its own failure.
        ASSERT_EQ(backend.finished.size(), 1u);
        EXPECT_EQ(ends.ended, 1);
        // A failed run is reported once and a good one not at all.
        EXPECT_EQ(reports.size(), c.status == 0 ? 0u : 1u);
    }
}

TEST(Backends, TheOptionsChooseFromTheTable) {
    Options o;
    // With no option set, the window is the default.
    EXPECT_STREQ(ChooseBackend(Backends(), o).name, "window");
    o.headless = true;
    EXPECT_STREQ(ChooseBackend(Backends(), o).name, "headless");
    std::string error;
    Demo demo;
    // A start other than zero, so the check below shows that the demo's own start reached the back
    // end.
    demo.startNanosSinceMidnight = 5 * kNanosPerSecond;
    const auto backend = ChooseBackend(Backends(), o).open(o, &demo, error);
    // Stops the test if opening failed, since the next lines use the pointer.
    ASSERT_TRUE(backend);
    EXPECT_EQ(backend->StartNanosSinceMidnight(), demo.startNanosSinceMidnight);
    EXPECT_FALSE(backend->RealTime());
}

}  // namespace
}  // namespace naj
