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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/demo.h"
#include "platform/live/key_intake.h"
#include "platform/speaker.h"
#include "platform/speaker_renderer.h"
#include "platform/surface.h"
#include "platform/virtual_clock.h"

namespace naj::libretro {

// 60 frames a second: the refresh of nearly every display, which a frontend keeps to, and a whole
// 800 samples of 48 kHz sound in every frame.
inline constexpr int64_t kFramesPerSecond = 60;
// Run time at the end of frame `n` (counted from 1).
constexpr int64_t FrameEnd(int64_t n) {
    return n * kNanosPerSecond / kFramesPerSecond;
}

// The speaker of the frames: each tone is taken when its time comes and rendered into the frame
// that holds it.
class FrameSpeaker : public Speaker {
  public:
    ToneQueue& tones() override { return queue_; }
    void Reached(int64_t now) override;
    // The samples before run time `end` that no frame has had yet, as stereo frames.
    void Render(int64_t end, std::vector<int16_t>& stereo);
    // Goes on from run time `nanos`, rendering nothing before it.
    void SkipTo(int64_t nanos);

  private:
    ToneQueue queue_;
    SpeakerRenderer renderer_;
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
    void TakeKeys(int64_t tick, std::vector<std::string>& codes) override;
    bool TakeBreak() override;
    bool QuitRequested() override { return stopping_; }
    void Present(const ScreenSurface& surface, bool changed) override;
    void AtEdge(int64_t tick, const ScreenSurface&) override { tick_ = tick; }
    Speaker& speaker() override { return speaker_; }
    void Finish(int status, int64_t tick) override;

    // On the frontend's thread, while the game waits.
    // Makes `program`, which runs the session on this back end, the game's coroutine; it runs
    // only inside RunUntil.
    void Start(std::function<void()> program);
    // The game runs until it waits past run time `end`, or has ended.
    void RunUntil(int64_t end);
    // The game is to end now: its waits return at once and it ends as a closed window ends it.
    void Stop();
    bool ended() const { return ended_; }
    // Keys entered at their ticks before any live key: a session picked up from a saved state.
    void Replay(std::vector<DemoKey> keys, std::optional<int64_t> breakTick);
    KeyIntake& keys() { return keys_; }
    FrameSpeaker& frameSpeaker() { return speaker_; }
    // The picture as last presented (the platform's own surface while the game runs), and
    // whether it changed since the last call.
    const ScreenSurface& shown() const { return live_ ? *live_ : *shown_; }
    bool TakeChanged() { return std::exchange(changed_, false); }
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
    FrameSpeaker speaker_;
    KeyIntake keys_;
    std::vector<DemoKey> replay_;
    size_t nextReplay_ = 0;
    std::optional<int64_t> replayBreak_;
    int64_t keysTick_ = 0;                  // the edge whose keys were last taken
    const ScreenSurface* live_ = nullptr;   // the platform's surface, as last presented
    std::unique_ptr<ScreenSurface> shown_;  // its last picture, once the game has ended
    bool changed_ = false;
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
    // Where each side's stack lies, for an address sanitizer that follows the switches.
    void* fakeStack_ = nullptr;
    const void* frontendStack_ = nullptr;
    size_t frontendStackSize_ = 0;
};

}  // namespace naj::libretro
