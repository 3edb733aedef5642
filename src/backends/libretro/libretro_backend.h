// The libretro back end: the game on a virtual clock that a frontend paces, one frame at a time.
// Each frame moves run time on by a sixtieth of a second; the game's blocking flow runs as a
// coroutine on a stack of its own, on the frontend's thread, and the two take turns strictly: the
// game runs only inside the frontend's call for a frame, until its next wait past the frame's end,
// so where it stands at the end of a frame depends on the inputs and nothing else: the tick edges
// inside the frame pass exactly as the headless back end passes them. The picture is the last one
// presented; the sound is rendered for exactly the frame's time; the keys come from the frontend's
// keyboard and pad through the key intake.
#pragma once

#include <ucontext.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/live/key_intake.h"
#include "backends/virtual/virtual_clock.h"
#include "backends/virtual/virtual_speaker.h"
#include "runtime/backend.h"
#include "runtime/clock.h"
#include "runtime/speaker.h"
#include "runtime/surface.h"

namespace naj::libretro {

// 60 frames a second: the refresh of nearly every display, which a frontend keeps to, and a whole
// 800 samples of 48 kHz sound in every frame.
inline constexpr int64_t kFramesPerSecond = 60;
// Run time at the end of frame `n` (counted from 1), at 60 frames a second.
constexpr int64_t FrameEnd(int64_t n) {
    return n * kNanosPerSecond / kFramesPerSecond;
}

// How the frontend's frames cut the run's time: 60 frames a second, or exactly four frames a tick
// of the game's clock (72.83 frames a second), each frame a quarter of a tick, so that every
// picture of the game lasts four frames, never three or four by turns.
enum class Pacing { Sixty, FourATick };

class FramePacing {
  public:
    // For a run that starts `startNanosSinceMidnight` after midnight: the quarters of a tick lie
    // on the game's clock, one of them on every edge.
    FramePacing(Pacing pacing, int64_t startNanosSinceMidnight);
    Pacing pacing() const { return pacing_; }
    // Run time at the end of frame `n` (counted from 1; 0 before the first).
    int64_t End(int64_t n) const;
    double framesPerSecond() const;

  private:
    Pacing pacing_;
    int64_t startNanos_;
    int64_t firstQuarter_ = 0;  // the quarter of a tick since midnight at or before the start
};

class LibretroBackend : public Backend {
  public:
    explicit LibretroBackend(int64_t startNanosSinceMidnight);
    ~LibretroBackend() override;
    LibretroBackend(const LibretroBackend&) = delete;
    LibretroBackend& operator=(const LibretroBackend&) = delete;

    // On the game's thread, as the platform calls them.
    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return clock_.Now(); }
    void WaitUntil(int64_t deadline) override;
    void TakeKeys(int64_t, std::vector<std::string>& codes) override { keys_.Take(codes); }
    bool TakeBreak() override { return keys_.TakeBreak(); }
    bool QuitRequested() override { return stopping_; }
    void Present(const ScreenSurface& surface, bool changed) override;
    void AtEdge(int64_t tick, const ScreenSurface&) override { tick_ = tick; }
    bool DrawsAfterClear(int64_t clears) override {
        clears_ = clears;
        return clears < undrawnFrom_ || clears >= undrawnUntil_;
    }
    void UndrawnPictureNeeded() override { undrawnNeeded_ = true; }
    Speaker& speaker() override { return speaker_; }
    void Finish(int status, int64_t tick) override;

    // On the frontend's thread, while the game waits.
    // Makes `program`, which runs the session on this back end, the game's coroutine; it runs
    // only inside RunUntil.
    void Start(std::function<void()> program);
    // The game runs until it waits past run time `end`, or has ended. What the game's program
    // threw, which it does not catch itself, is thrown on here.
    void RunUntil(int64_t end);
    // The game is to end now: its waits return at once and it ends as a closed window ends it
    // (what its program throws on the way is thrown on here too).
    void Stop();
    bool ended() const { return ended_; }
    KeyIntake& keys() { return keys_; }
    // The sound before run time `end` that no frame has had yet, as stereo frames.
    void TakeSound(int64_t end, std::vector<int16_t>& stereo);
    // The run up to run time `nanos` is played again unheard (a saved state picked up).
    void SilentUntil(int64_t nanos) { speaker_.SilentUntil(nanos); }
    // The run is played again unseen to where a saved state stood: the pictures after the clears
    // numbered `from` to `until - 1` are left undrawn, since a later clear wipes them (the last
    // clear before that point, and everything the run draws before the first, as its images,
    // are drawn). Clears so far; whether a picture left undrawn was needed after all.
    void LeaveUndrawn(int64_t from, int64_t until) {
        undrawnFrom_ = from;
        undrawnUntil_ = until;
    }
    int64_t clears() const { return clears_; }
    bool undrawnNeeded() const { return undrawnNeeded_; }
    // The picture as last presented (the platform's own surface while the game runs), and
    // whether it changed since the last call.
    const ScreenSurface& shown() const { return live_ ? *live_ : *shown_; }
    bool TakeChanged() { return std::exchange(changed_, false); }
    // Where the picture has been drawn on since the last call (all of it at first).
    const DrawnArea& drawn() const { return drawn_; }
    void ClearDrawn() { drawn_.Clear(); }
    // Tick edges passed; whether the game waits for the next edge (not for a moment between).
    int64_t tick() const { return tick_; }
    bool waitingForEdge() const { return waitingFor_ == edges_.EdgeTime(tick_ + 1); }

  private:
    // One side runs at a time: the game from GiveToGame to its next YieldToFrontend (or its
    // end), the frontend otherwise.
    void GiveToGame();
    void YieldToFrontend();
    static void Enter(unsigned high, unsigned low);

    VirtualClock clock_;
    TickClock edges_;
    std::vector<int16_t> sound_;  // rendered for the frame being made, as stereo frames
    VirtualSpeaker speaker_;
    KeyIntake keys_;
    const ScreenSurface* live_ = nullptr;   // the platform's surface, as last presented
    std::unique_ptr<ScreenSurface> shown_;  // its last picture, once the game has ended
    bool changed_ = false;
    DrawnArea drawn_;
    int64_t clears_ = 0;
    int64_t undrawnFrom_ = 0;
    int64_t undrawnUntil_ = 0;
    bool undrawnNeeded_ = false;
    int64_t tick_ = 0;
    int64_t waitingFor_ = 0;
    int64_t frameEnd_ = 0;

    std::function<void()> program_;
    std::vector<char> stack_;
    ucontext_t frontend_{};
    ucontext_t game_{};
    bool started_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;  // what the game's program threw, for the frontend's side
    // Where each side's stack lies, for an address sanitizer that follows the switches.
    void* fakeStack_ = nullptr;
    const void* frontendStack_ = nullptr;
    size_t frontendStackSize_ = 0;
};

}  // namespace naj::libretro
