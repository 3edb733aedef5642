// The window back end's aid for measuring it, the start-up probe, on SDL's dummy video and
// audio drivers. Builds without the window back end leave this file empty.
#ifdef NAJCAS_HAVE_SDL

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/sdl/sdl_backend.h"
#include "runtime/clock.h"
#include "runtime/keys.h"
#include "runtime/surface.h"

namespace naj {
namespace {

constexpr int64_t kMs = 1000000;

class MeasuringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        backend_.reset();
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

    std::unique_ptr<SdlBackend> backend_;
};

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
