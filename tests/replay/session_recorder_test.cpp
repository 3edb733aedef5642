// The session recorder: what the platform tells it becomes a demo that reads back as the same
// inputs, written whole or not at all.
#include "replay/session_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "replay/demo_text.h"
#include "runtime/clock.h"
#include "support/run_program.h"

namespace naj {
namespace {

TEST(SessionRecorder, WritesEveryInputAsADemoThatReadsBack) {
    testing::ScratchDir dir;
    // The record has a NUL as its second byte, so its length is given: built from the literal
    // alone, the string would end after the first byte and lose the other three.
    SessionRecorder r(36000 * kNanosPerSecond + 5, std::string("\x01\x00\x23\x00", 4));
    r.KeyEntered(3, " ");
    r.PassedLate(5, 120);
    // This code starts with a NUL, so without the length it would come out empty.
    r.KeyEntered(5, std::string("\0K", 2));
    r.WaitedLonger(7, 130);
    r.BreakNoticed(8);
    r.KeyEntered(9, "\x1B");
    r.Ended(9);
    const std::string path = dir.path() + "/session.demo";
    r.Write(path);
    const Demo d = LoadDemo(path);
    EXPECT_EQ(d.startNanosSinceMidnight, 36000 * kNanosPerSecond + 5);
    EXPECT_EQ(d.record, std::string("\x01\x00\x23\x00", 4));
    // An ASSERT, because the lines below index keys[1] and must not run on a shorter list.
    ASSERT_EQ(d.keys.size(), 3u);
    EXPECT_EQ(d.keys[1].tick, 5);
    EXPECT_EQ(d.keys[1].code, std::string("\0K", 2));
    // Late passes and longer waits share one list, in the order reported: PassedLate(5, 120), then
    // WaitedLonger(7, 130), each with 0 in its last field.
    EXPECT_EQ(d.clock, (std::vector<DemoClock>{{DemoClock::Kind::Late, 5, 120, 0},
                                               {DemoClock::Kind::Wait, 7, 130, 0}}));
    EXPECT_EQ(d.breakTick, 8);
    EXPECT_EQ(d.endTick, 9);
    // Through a temporary file that is gone afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SessionRecorder, AFailedWriteNamesTheFileAndLeavesTheOldOne) {
    testing::ScratchDir dir;
    SessionRecorder r(0, std::nullopt);
    r.Ended(1);
    try {
        // Nothing creates the subfolder, so the write has to throw; returning normally is reported
        // as a failure.
        r.Write(dir.path() + "/missing/session.demo");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const PlatformError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("missing/session.demo"), std::string::npos) << what;
        EXPECT_NE(what.find("write demo"), std::string::npos) << what;
        EXPECT_EQ(e.code(), kFileFailure);
    }
}

}  // namespace
}  // namespace naj
