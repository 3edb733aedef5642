// A whole frame of play, without its wait: the headless clock passes the frame's tick edge at
// once, so what is measured is the frame's own work, big clock included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "game/game.h"
#include "platform/headless/headless_backend.h"

namespace naj {
namespace {

// A key during the title screen starts the game.
Demo TitleKey() {
    Demo d;
    d.keys.push_back({3, " ", 0});
    return d;
}

// Start-up and a title screen, then the steps that begin a game.
struct Run {
    explicit Run(const std::string& record)
        : backend(TitleKey(), HeadlessOptions{}), p(backend, record), g(p) {
        LoadFonts(p, g.fonts);
        BuildSprites(p, g.sprites);
        LoadBestTime(g);
        p.SetColours(14, 0, 6);
        p.ClearScreen();
        ShowTitleScreen(g);
        BeginGame(g);
    }
    HeadlessBackend backend;
    Platform p;
    Game g;
};

// The play screen as a game starts, at `level`, with the face sliding from wall to wall.
void BM_PlayFrame(benchmark::State& state) {
    char record[] = "/tmp/najcas-bench-XXXXXX";
    close(mkstemp(record));
    auto run = std::make_unique<Run>(record);
    unlink(record);
    Game& g = run->g;
    GameState& s = g.s;
    s.frameDelay = 0.028;
    s.level = static_cast<int16_t>(state.range(0));
    s.fallSpeed = static_cast<int16_t>(4 * s.level + 4);
    s.gridStep = s.level >= 3 ? 6 : 4;
    s.levelLength = 10;
    s.nextBallY = 404;
    s.ballX = 332;
    s.faceX = 287;
    s.faceVelocity = 0;
    const std::string right("\0M", 2), left("\0K", 2);
    for (auto _ : state) {
        // Keep the ball out of the hit zone and the face moving, as in a long game.
        if (s.ballY > 250) s.ballY = static_cast<int16_t>(s.ballY % 40);
        if (s.faceVelocity == 0) s.keyText = s.faceX <= 191 ? right : left;
        benchmark::DoNotOptimize(PlayFrame(g));
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace naj
