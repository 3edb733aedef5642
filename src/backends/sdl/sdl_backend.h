// The window back end: the surface in an SDL window, its keyboard, gamepads and the sound card, on
// the real clock of the live layer, or for a played demo on the clock the demo paces there (see
// ReplayClock), so that the window shows the demo's own game. Device work only: what a key means on
// a PC, what a hotkey does and what a pause takes, what a pad's buttons and stick give (input/),
// how keys wait for their edge, how the clock is kept, what a session keeps as a demo and how the
// speaker keeps in step (live/) are shared with every back end; here are SDL's events, its window
// and renderer, its sound device and its message box.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/input/gamepad.h"
#include "backends/input/key_router.h"
#include "backends/live/key_intake.h"
#include "backends/live/live_sound.h"
#include "backends/live/real_clock.h"
#include "backends/live/replay_clock.h"
#include "backends/live/startup_probe.h"
#include "backends/window/window_options.h"
#include "base/quit_signals.h"
#include "runtime/backend.h"
#include "runtime/clock.h"
#include "runtime/sound.h"
#include "runtime/surface.h"

namespace naj {

class SdlBackend : public Backend, private EventWaiter {
  public:
    // Opens the window (and the sound device unless muted). Without a display: nullptr and a
    // one-line reason in `error`.
    static std::unique_ptr<SdlBackend> Create(const SdlOptions& options, std::string& error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return replaying() ? replay_.Now() : clock_.Now(); }
    void WaitUntil(int64_t deadline) override;
    bool RealTime() const override { return !replaying(); }
    int64_t ClockNow() override { return replaying() ? replay_.Measured() : clock_.Now(); }
    bool EscEndsDemo() const override { return true; }

    void TakeKeys(int64_t tick, std::vector<std::string>& codes) override;
    bool TakeBreak() override { return keys_.TakeBreak(); }
    bool QuitRequested() override { return closeRequested_ || QuitSignals::Received(); }

    void Present(const ScreenSurface& surface, bool changed) override;
    Speaker& speaker() override { return sound_; }

    // While another copy holds the record file: the picture stays, the events are handled, and
    // after a second the title says why the game stands.
    bool WaitForRecord(const std::string& notice, const ScreenSurface& surface) override;
    void RecordNote(const std::string& note) override;

    void Finish(int status, int64_t tick) override;
    void ShowFatal(const std::string& report, int status) override;

    // True when tones go to a sound device (not muted, and one could be opened).
    bool hasSound() const { return audio_ != 0; }
    // True while the game stands paused (from any thread).
    bool paused() const { return clock_.paused(); }
    SDL_Window* window() const { return window_; }
    // Gamepads open now.
    size_t gamepads() const { return pads_.size(); }

  private:
    explicit SdlBackend(const SdlOptions& options);
    bool replaying() const { return options_.playingDemo; }
    bool OpenWindow(std::string& error);
    void OpenSound();
    // Empty when the device plays, else why not.
    std::string StartSoundDevice();

    // Window events and keys: handles everything SDL has queued.
    bool HandleEvents() override;
    void WaitForEvents(int millis) override;
    void PumpEvents();
    void HandleEvent(const SDL_Event& e);
    // A key press, paused or not: what the router says it does.
    void HandleKey(const SDL_KeyboardEvent& key);
    void ToggleFullscreen();
    void Screenshot();

    // Pause, once the router stands paused: the clock and the sound stand still until what the
    // router takes as going on. Returns when the game goes on, or when the program is to end.
    void Pause();

    // The window's title: the game's name, whether a demo plays or today's run (and its day),
    // whether the game is paused and for a moment what was just done.
    void UpdateTitle();
    void ShowNotice(std::string notice);
    void ExpireNotice();

    // Gamepads: their buttons by where they sit, and the left stick, as Gamepad maps them.
    void StartGamepads();
    void OpenGamepad(int deviceIndex);
    void CloseGamepad(SDL_JoystickID instance);
    void HandlePadButton(const SDL_ControllerButtonEvent& button, bool down);
    void HandlePadAxis(const SDL_ControllerAxisEvent& axis);

    // The whole-pixel picture at `factor` times 640x480, for the smooth scaling to the window;
    // false where the renderer cannot draw into a texture that large.
    bool RenderSharp(int factor);

    // Converts the shown surface into the texture, and draws the texture into the window.
    void Upload();
    void Draw();

    // The sound card asks for samples on its own thread.
    static void AudioCallback(void* self, Uint8* stream, int bytes);
    void FillAudio(int16_t* out, size_t count);

    SdlOptions options_;
    RealClock clock_;
    ReplayClock replay_{clock_};  // a played demo's run time, paced by clock_
    std::optional<QuitSignals> signals_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* sharp_ = nullptr;  // the picture by whole pixels, scaled smoothly to the window
    int sharpFactor_ = 0;
    bool videoStarted_ = false;
    bool fullscreen_ = false;
    bool needRedraw_ = false;
    // The picture as last presented: what the window shows and what a screenshot saves.
    std::unique_ptr<ScreenSurface> shown_;
    bool haveShown_ = false;
    std::vector<uint32_t> rgba_;  // for a texture whose rows are padded

    // Keys and Ctrl+Break that arrived since the last edge.
    KeyIntake keys_;
    bool closeRequested_ = false;
    bool finished_ = false;

    KeyRouter router_;    // the hotkeys, and whether the game stands paused
    std::string title_;   // as set on the window
    std::string notice_;  // shown in the title until noticeUntil_ (CLOCK_MONOTONIC)
    int64_t noticeUntil_ = 0;
    std::string recordWait_;  // in the title while the record file is waited for
    bool waitingForRecord_ = false;

    // The shortest idle moment in which the gamepads are looked for.
    static constexpr int kGamepadStartMillis = 5;
    bool padsStarted_ = false;
    std::vector<SDL_GameController*> pads_;
    Gamepad gamepad_;                   // every pad's buttons and sticks as one
    std::vector<std::string> padKeys_;  // the keys the pads just gave, on their way in

    StartupProbe probe_;

    SDL_AudioDeviceID audio_ = 0;
    int audioRate_ = kSampleRate;
    // What a sound server is asked to hold of the stream, in milliseconds: about three buffers'
    // worth, between its stream's buffer and its sink.
    static constexpr const char* kSoundServerLatencyMillis = "30";
    // Samples a callback fills. The foreground waits account for the latency this gives (about
    // two buffers), and start-up waits for its click that long.
    int audioBuffer_ = 512;
    // Fills the device's buffers on its thread. A sample waits about one buffer in the device
    // after its fill: ALSA's two periods hold the one playing while the next is filled (and a
    // sound server left to SDL's request holds about one buffer in all). A sound server is given
    // more, above. Without a device the tones pass unheard.
    LiveSound sound_;
};

}  // namespace naj
