/*
 * Checks the text WriteTickLog produces and the error it throws when it cannot write. One test
 * writes lists of edges against clocks with different starts and compares the whole file. The
 * other aims at paths that cannot be written and compares the error code and the complete message.
 */
#include "replay/tick_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "support/run_program.h"

namespace naj {
namespace {

TEST(TickLog, OneLineAnEdgeWithItsIdealTimeFromTheStartOfTheRun) {
    struct Case {
        const char* name;
        int64_t startNanos;
        std::vector<TickLogEdge> edges;
        std::string text;
    };
    // In the last case the first edge after midnight is at 54925494 ns and the run starts at
    // 30000000, which leaves 24925494. An actual time before the ideal one, as at tick 2, is
    // written unchanged.
    const Case cases[] = {
        {"no edge passed", 0, {}, "# tick ideal_ns actual_ns\n"},
        // Edge k of a run started at midnight: k x 65536 / 1193180 s, rounded up.
        {"started on an edge",
         0,
         {{1, 55000000}, {2, 109000000}, {18, 990000123}},
         "# tick ideal_ns actual_ns\n"
         "1 54925494 55000000\n"
         "2 109850987 109000000\n"
         "18 988658878 990000123\n"},
        // 30 ms into the day the first edge is 24.9 ms away.
        {"started between edges",
         30000000,
         {{1, 25000000}},
         "# tick ideal_ns actual_ns\n"
         "1 24925494 25000000\n"},
    };
    testing::ScratchDir scratch;
    // All cases write to this one path, so each write must replace what the case before it left.
    const std::string path = scratch.path() + "/ticks.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTickLog(path, c.edges, TickClock(c.startNanos), "ticks");
        EXPECT_EQ(testing::ReadFile(path), c.text);
    }
}

TEST(TickLog, AFailedWriteNamesTheLogAsTheProgramCallsItAndTheReason) {
    testing::ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() + "/folder");
    struct Case {
        std::string path;
        int code;
        int error;
    };
    std::vector<Case> cases = {
        {scratch.path() + "/missing/ticks.txt", kFileFailure, ENOENT},
        {scratch.path() + "/folder", kFileFailure, EISDIR},
    };
    // Writes to /dev/full fail with ENOSPC, which tests a full disk without filling one; where the
    // device is absent the case is left out.
    if (::access("/dev/full", W_OK) == 0) cases.push_back({"/dev/full", kDiskFull, ENOSPC});
    const std::vector<TickLogEdge> edges = {{1, 55000000}, {2, 110000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            WriteTickLog(c.path, edges, TickClock(0), "the tick log " + c.path);
            ADD_FAILURE() << "written";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), c.code);
            // The description passed in opens the message, and only the disk full code adds the
            // suffix.
            EXPECT_EQ(std::string(e.what()),
                      "the tick log " + c.path + ": write failed: " + std::strerror(c.error) +
                          (c.code == kDiskFull ? " (disk full, error 61)" : ""));
        }
    }
}

}  // namespace
}  // namespace naj
