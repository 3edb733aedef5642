// A frame of play allocates nothing: every buffer and table is made at start-up. Counted with a
// replacement of the global allocator that counts while a frame runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "backends/headless/headless_backend.h"
#include "game/game.h"
#include "support/run_program.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Every plain form of the allocator is replaced, so that what one form allocates another frees
// with the same malloc and free.
namespace {
void* Allocate(std::size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace naj {
namespace {

TEST(Frame, PlaysWithoutAllocating) {
    testing::ScratchDir dir;
    Demo demo;
    demo.keys.push_back({3, " ", 0});
    // Arrow keys all through the game, so the face slides from wall to wall.
    for (int64_t t = 40; t < 20000; t += 7)
        demo.keys.push_back({t, t % 2 ? std::string("\0M", 2) : std::string("\0K", 2), 0});
    HeadlessBackend backend;
    Platform p(backend, dir.path() + "/NAJ.CAS", &demo);
    Game g(p);
    StartUp(g);
    p.ClearScreen();
    ShowTitleScreen(g);
    BeginGame(g);
    GameState& s = g.s;
    // The counter counts.
    counting = true;
    std::string* probe = new std::string(100, 'x');
    counting = false;
    delete probe;
    EXPECT_EQ(allocations.exchange(0), 2);
    long launches = 0, levels = 0, minutes = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        const int16_t level = s.level, minute = s.clockMinutes;
        counting = true;
        const FrameResult r = PlayFrame(g);
        counting = false;
        // Play on through hits: the state stays valid, and this covers every kind of frame.
        (void)r;
        if (s.ballY == 1) ++launches;
        levels += s.level != level;
        minutes += s.clockMinutes != minute;
    }
    EXPECT_EQ(allocations.load(), 0);
    // The frames covered launches, level changes and minute rollovers.
    EXPECT_GT(launches, 10);
    EXPECT_GT(levels, 3);
    EXPECT_GE(minutes, 2);
}

}  // namespace
}  // namespace naj
