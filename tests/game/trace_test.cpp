/*
 * Drives a trace writer through one short game on streams that accept or refuse its output. Each
 * case sends the same calls, from the title to the end, then checks the error kept, the frame
 * count and the summary line. The file left by the good case is counted line by line at the end.
 */
#include "game/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/run_program.h"

namespace naj {
namespace {

TEST(TraceWriter, AWriteThatFailsIsKeptAndTheRunIsStillCounted) {
    testing::ScratchDir scratch;
    const std::string file = scratch.path() + "/trace.jsonl";
    const std::string readOnly = scratch.path() + "/read-only.jsonl";
    // Opening with mode "r" does not create a file, so an empty one has to exist first.
    std::ofstream(readOnly) << "";
    struct Case {
        const char* name;
        std::string path;
        const char* mode;
        int error;
    };
    std::vector<Case> cases = {
        {"a file", file, "w", 0},
        {"a stream opened for reading", readOnly, "r", EBADF},
    };
    // Not every system has this device, so the case is added only where it can be written.
    if (::access("/dev/full", W_OK) == 0)
        cases.push_back({"a full disk", "/dev/full", "w", ENOSPC});
    constexpr int kFrames = 200;  // many times what the stream holds before it writes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::fopen(c.path.c_str(), c.mode);
        ASSERT_NE(out, nullptr);
        std::string summary;
        TraceWriter trace(out, [&](const std::string& line) { summary += line; });
        GameState s;
        s.level = 1;
        s.secondsText = "02.0";
        trace.TitleShown(7, s);
        trace.PlayStarted(7, s);
        for (int i = 0; i < kFrames; ++i) trace.FrameDone(7, s, FrameResult::Continue);
        trace.GameOverShown(7, s, 300, 400);
        trace.Ended(7);
        EXPECT_EQ(trace.writeError(), c.error) << std::strerror(trace.writeError());
        EXPECT_EQ(trace.frames(), kFrames);
        EXPECT_EQ(summary, "game 1: 0:02.0 level 1");
        std::fclose(out);
    }
    // Read after fclose, which writes out what the stream still held; 200 frames give 204 lines.
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, kFrames + 4);  // title, play, the frames, gameover, end
}

}  // namespace
}  // namespace naj
