// A whole frame of play, without its wait: the headless clock passes the frame's tick edge at
// once, so what is measured is the frame's own work, big clock included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "backends/headless/headless_backend.h"
#include "game/game.h"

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
    explicit Run(const std::string& record) : demo(TitleKey()), p(backend, record, &demo), g(p) {
        LoadFonts(p, g.fonts);
        BuildSprites(p, g.sprites);
        LoadBestTime(g);
        p.SetColours(14, 0, 6);
        p.ClearScreen();
        ShowTitleScreen(g);
        BeginGame(g);
    }
    Demo demo;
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

// A run on the play screen of a new game, for the drawing operations of a frame one by one. The
// record file is only needed while the run starts.
std::unique_ptr<Run> PlayScreen() {
    char record[] = "/tmp/najcas-bench-XXXXXX";
    close(mkstemp(record));
    auto run = std::make_unique<Run>(record);
    unlink(record);
    return run;
}

// Step 1 of every frame: the box wiped, the segments put, the dot filled. Level 10 adds the
// tens' "1".
void BM_LevelIndicator(benchmark::State& state) {
    auto run = PlayScreen();
    run->g.s.level = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        DrawLevelIndicator(run->g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelIndicator)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Step 13: the big clock in its panel, as the game draws it.
void BM_BigClock(benchmark::State& state) {
    auto run = PlayScreen();
    for (auto _ : state) {
        int16_t x = 32;
        run->g.Text(" 0:07.4", x, 207, 12, 32);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BigClock)->Unit(benchmark::kMicrosecond);

// Step 13: the small clock's seconds on the floor.
void BM_SmallClock(benchmark::State& state) {
    auto run = PlayScreen();
    for (auto _ : state) {
        int16_t x = 341;
        run->g.Text("07.4", x, 448, 14, 16);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmallClock)->Unit(benchmark::kMicrosecond);

// Step 10: one of the six vertical grid lines.
void BM_VerticalGridLine(benchmark::State& state) {
    auto run = PlayScreen();
    for (auto _ : state) {
        run->p.DrawLine(Point{290, 0}, Point{290, 400}, 7);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VerticalGridLine)->Unit(benchmark::kMicrosecond);

// Steps 6 and 14: the ball put, and erased with exclusive-or.
void BM_BallCopyXor(benchmark::State& state) {
    auto run = PlayScreen();
    const BallBuffer& ball = run->g.sprites.BallGreen;
    for (auto _ : state) {
        run->p.PutSprite(332, 120, ball, PutAction::Copy);
        run->p.PutSprite(332, 120, ball, PutAction::Xor);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BallCopyXor)->Unit(benchmark::kMicrosecond);

// Steps 7 and 16: the face put, and erased with exclusive-or.
void BM_FaceCopyXor(benchmark::State& state) {
    auto run = PlayScreen();
    const FaceBuffer& face = run->g.sprites.FaceLookLeft;
    for (auto _ : state) {
        run->p.PutSprite(287, 320, face, PutAction::Copy);
        run->p.PutSprite(287, 320, face, PutAction::Xor);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FaceCopyXor)->Unit(benchmark::kMicrosecond);

// Step 13: the floor patch over the small clock.
void BM_FloorPatchCopy(benchmark::State& state) {
    auto run = PlayScreen();
    for (auto _ : state) {
        run->p.PutSprite(338, 448, run->g.sprites.FloorPatch, PutAction::Copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorPatchCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace naj
