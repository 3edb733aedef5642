// The drawing operations of one frame of play, and the start-up fills, measured on a surface that
// lives for the whole run as the game's does.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "backends/picture/true_colour.h"
#include "runtime/surface.h"

namespace naj {
namespace {

// Times single drawing operations on an indexed-colour surface: lines, a circle, flood fills,
// sprites, text and the conversion to ARGB. Each benchmark builds its own surface before the timed
// loop, so allocation and mode setting are not counted. The surface is not reset between
// iterations, so every pass draws over what the last one left. ClobberMemory or DoNotOptimize ends
// each pass, to keep the compiler from dropping writes that nothing reads.
std::unique_ptr<ScreenSurface> FreshSurface() {
    auto s = std::make_unique<ScreenSurface>();
    SetGraphicsMode(*s);
    return s;
}

void BM_Line(benchmark::State& state) {
    auto s = FreshSurface();
    for (auto _ : state) {
        DrawLine(*s, Point{10, 20}, {630, 400}, 7);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Line);

void BM_HorizontalGridLine(benchmark::State& state) {
    auto s = FreshSurface();
    for (auto _ : state) {
        DrawLine(*s, Point{220, 300}, {420, 300}, 7);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HorizontalGridLine);

void BM_FilledBox(benchmark::State& state) {
    auto s = FreshSurface();
    for (auto _ : state) {
        DrawLine(*s, Point{100, 100}, {300, 200}, 4, LineForm::FilledBox);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilledBox);

void BM_Circle(benchmark::State& state) {
    auto s = FreshSurface();
    for (auto _ : state) {
        DrawCircle(*s, 320, 240, 100, 14);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Circle);

// Nearly the whole screen: a ring of radius 200 filled inside, then outside, in turn.
void BM_FloodFillLargeRegion(benchmark::State& state) {
    auto s = FreshSurface();
    DrawCircle(*s, 320, 240, 200, 1);
    uint8_t colour = 2;
    for (auto _ : state) {
        // The corner seed is 400 pixels from the ring's centre, so this fill starts outside the
        // radius of 200, with colour 1 as its border.
        FloodFill(*s, 0, 0, colour, 1);
        // Alternating 2 and 3 means each pass meets the other colour and has pixels to change;
        // neither equals the border's 1.
        colour = colour == 2 ? 3 : 2;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFillLargeRegion);

void BM_FloodFillWholeScreenInItsOwnColour(benchmark::State& state) {
    auto s = FreshSurface();
    uint8_t colour = 2;
    for (auto _ : state) {
        FloodFill(*s, 320, 240, colour);
        // The region holds the previous pass's colour, so a fixed colour would leave nothing to
        // repaint after the first pass.
        colour = colour == 2 ? 3 : 2;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFillWholeScreenInItsOwnColour);

std::vector<int16_t> Ball(ScreenSurface& s) {
    // Centre 24 and radius 22 span 2 to 46, inside the captured square of 0 to 48.
    DrawCircle(s, 24, 24, 22, 12);
    FloodFill(s, 24, 24, 12);
    // SpriteBytes counts bytes and the buffer holds 16-bit words, hence the half. The corners 0
    // and 48 are both included, which gives 49.
    std::vector<int16_t> buffer(static_cast<size_t>(SpriteBytes(49, 49) / 2));
    CaptureSprite(s, 0, 0, 48, 48, buffer);
    return buffer;
}

void BM_Put49Copy(benchmark::State& state) {
    auto s = FreshSurface();
    const std::vector<int16_t> ball = Ball(*s);
    for (auto _ : state) {
        PutSprite(*s, 301, 200, ball, PutAction::Copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Put49Copy);

void BM_Put49Xor(benchmark::State& state) {
    auto s = FreshSurface();
    const std::vector<int16_t> ball = Ball(*s);
    for (auto _ : state) {
        // Exclusive-or undoes itself, so passes alternately draw the ball and restore the
        // background.
        PutSprite(*s, 301, 200, ball, PutAction::Xor);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Put49Xor);

void BM_Capture49(benchmark::State& state) {
    auto s = FreshSurface();
    std::vector<int16_t> ball = Ball(*s);
    for (auto _ : state) {
        CaptureSprite(*s, 0, 0, 48, 48, ball);
        benchmark::DoNotOptimize(ball.data());
    }
}
BENCHMARK(BM_Capture49);

void BM_PrintLabel(benchmark::State& state) {
    auto s = FreshSurface();
    for (auto _ : state) {
        // Set again in every pass, so the label lands on the same cells instead of following the
        // previous one.
        SetTextCursor(*s, 11, 60);
        PrintText(*s, "Time: ");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrintLabel);

void BM_SurfaceToArgb(benchmark::State& state) {
    auto s = FreshSurface();
    // Cycles through colours 0 to 15, so pixel 17 gets colour 1 and the conversion meets all
    // sixteen.
    for (size_t i = 0; i < s->pixels.size(); ++i) s->pixels[i] = static_cast<uint8_t>(i % 16);
    std::vector<uint32_t> out(s->pixels.size());
    for (auto _ : state) {
        SurfaceToArgb(*s, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SurfaceToArgb);

}  // namespace
}  // namespace naj
