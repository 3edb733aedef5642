// The window back end's aids for measuring it: the tick log and the start-up probe, on SDL's
// dummy video and audio drivers. Builds without the window back end leave this file empty.
#ifdef NAJCAS_HAVE_SDL

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/surface.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMs = 1000000;

class MeasuringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string dir = (fs::temp_directory_path() / "najcas-measure-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        backend_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("NAJCAS_STARTUP_PROBE");
    }

    SdlBackend& Open(const SdlOptions& options) {
        std::string error;
        backend_ = SdlBackend::Create(options, error);
        if (!backend_) throw std::runtime_error("no backend: " + error);
        return *backend_;
    }

    fs::path dir_;
    std::unique_ptr<SdlBackend> backend_;
};

struct LoggedEdge {
    int64_t tick, ideal, actual;
};

std::vector<LoggedEdge> ReadTickLog(const fs::path& path) {
    std::ifstream in(path);
    std::vector<LoggedEdge> edges;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        LoggedEdge e{};
        fields >> e.tick >> e.ideal >> e.actual;
        EXPECT_TRUE(fields && fields.eof()) << line;
        edges.push_back(e);
    }
    return edges;
}

// Edge 1 and 3 are waited for; edge 2 is passed late, as after a frame that overran its tick. The
// ideal times are the clock's edges counted from the time of day at the start: the live clock's,
// or a demo's that starts 20 ms after an edge.
TEST_F(MeasuringTest, TheTickLogHasEveryEdgeWithItsIdealTimeAndWhenItWasPassed) {
    Demo demo;
    demo.startNanosSinceMidnight = TickEdgeNanos(655000) + 20 * kMs;
    for (const Demo* played :
         {static_cast<const Demo*>(nullptr), static_cast<const Demo*>(&demo)}) {
        SCOPED_TRACE(played ? "demo" : "live");
        SdlOptions options;
        options.playDemo = played;
        options.tickLogPath = (dir_ / "ticks.log").string();
        SdlBackend& b = Open(options);
        const TickClock clock(b.StartNanosSinceMidnight());
        // Edge t after the start is edge TickAt(start) + t after midnight.
        const int64_t start = b.StartNanosSinceMidnight();
        auto ideal = [start](int64_t t) { return TickEdgeNanos(TickAt(start) + t) - start; };
        KeyQueue queue;
        std::vector<int64_t> before, after;  // run time around each edge's passing
        auto passEdge = [&](int64_t tick) {
            before.push_back(b.Now());
            b.DeliverKeys(tick, queue);
            after.push_back(b.Now());
        };
        b.WaitUntil(clock.EdgeTime(1));
        passEdge(1);
        b.WaitUntil(clock.EdgeTime(2) + 3 * kMs);
        b.MissedTick(2);
        passEdge(2);
        b.WaitUntil(clock.EdgeTime(3));
        passEdge(3);
        b.Finish(0, 3);

        const std::vector<LoggedEdge> log = ReadTickLog(options.tickLogPath);
        ASSERT_EQ(log.size(), 3u);
        for (size_t i = 0; i < log.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(log[i].tick, static_cast<int64_t>(i + 1));
            EXPECT_EQ(log[i].ideal, ideal(log[i].tick));
            EXPECT_GE(log[i].actual, log[i].ideal);
            EXPECT_LE(log[i].actual, after[i]);
        }
        // A waited edge counts from the wait's return; the late one from when it was passed.
        EXPECT_LE(log[0].actual, before[0]);
        EXPECT_GE(log[1].actual, before[1]);
        EXPECT_GE(log[1].actual, log[1].ideal + 3 * kMs);
        backend_.reset();
    }
}

TEST_F(MeasuringTest, ATickLogThatCannotBeWrittenCostsTheRunNothing) {
    SdlOptions options;
    options.tickLogPath = (dir_ / "no-such-folder" / "ticks.log").string();
    SdlBackend& b = Open(options);
    KeyQueue queue;
    b.DeliverKeys(1, queue);
    testing::internal::CaptureStderr();
    b.Finish(0, 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("--tick-log"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(options.tickLogPath));
}

// The black window before the title is not the first picture; the title is, once.
TEST_F(MeasuringTest, TheStartupProbeNamesTheFirstPictureThatIsNotBlank) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t exec =
        (static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec) - 50 * kMs;
    setenv("NAJCAS_STARTUP_PROBE", std::to_string(exec).c_str(), 1);
    SdlBackend& b = Open(SdlOptions{});
    ScreenSurface surface;
    SetGraphicsMode(surface);
    testing::internal::CaptureStderr();
    b.Present(surface, true);
    const std::string blank = testing::internal::GetCapturedStderr();
    EXPECT_EQ(blank, "");
    DrawLine(surface, Point{0, 0}, Point{639, 0}, 14);
    testing::internal::CaptureStderr();
    b.Present(surface, true);
    b.Present(surface, false);
    DrawLine(surface, Point{0, 1}, Point{639, 1}, 12);
    b.Present(surface, true);
    const std::string said = testing::internal::GetCapturedStderr();
    long long us = -1;
    ASSERT_EQ(std::sscanf(said.c_str(), "najcas: first picture %lld us after exec\n", &us), 1)
        << said;
    EXPECT_GE(us, 50000);  // counted from the time given, not from the back end's start
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

TEST_F(MeasuringTest, WithoutTheProbeNothingIsSaid) {
    SdlBackend& b = Open(SdlOptions{});
    ScreenSurface surface;
    SetGraphicsMode(surface);
    DrawLine(surface, Point{0, 0}, Point{639, 0}, 14);
    testing::internal::CaptureStderr();
    b.Present(surface, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace naj

#endif  // NAJCAS_HAVE_SDL
