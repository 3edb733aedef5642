// The window back end: the surface in an SDL window, its keyboard, gamepads and the sound card, on
// the real clock of the live layer. Device work only: what a key means on a PC (input/), how a
// held pad direction repeats, how keys wait for their edge, how the clock is kept, what a session
// records and how the speaker keeps in step (live/) are shared with every back end; here are SDL's
// events, its window and renderer, its sound device and its message box.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input/held_keys.h"
#include "platform/live/key_intake.h"
#include "platform/live/live_sound.h"
#include "platform/live/real_clock.h"
#include "platform/live/startup_probe.h"
#include "platform/quit_signals.h"
#include "platform/sdl/window_options.h"
#include "platform/sound.h"
#include "platform/surface.h"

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
    int64_t Now() override { return clock_.Now(); }
    void WaitUntil(int64_t deadline) override;
    bool RealTime() const override { return true; }

    void TakeKeys(int64_t tick, std::vector<std::string>& codes) override;
    bool TakeBreak() override { return keys_.TakeBreak(); }
    bool QuitRequested() override { return closeRequested_ || QuitSignals::Received(); }

    void Present(const ScreenSurface& surface, bool changed) override;
    Speaker& speaker() override { return sound_; }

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
    bool OpenWindow(std::string& error);
    void OpenSound();
    // Empty when the device plays, else why not.
    std::string StartSoundDevice();

    // Window events and keys: handles everything SDL has queued.
    bool HandleEvents() override;
    void WaitForEvents(int millis) override;
    void PumpEvents();
    void HandleEvent(const SDL_Event& e);
    // A key press, paused or not; true when it ends the pause.
    bool HandleKey(const SDL_KeyboardEvent& key);
    void ToggleFullscreen();
    void Screenshot();

    // Pause: the clock and the sound stand still until a key or a gamepad button. Returns when the
    // game goes on, or when the program is to end.
    void Pause();
    // An event while paused; true when the game goes on.
    bool HandlePausedEvent(const SDL_Event& e);

    // The window's title: the game's name, whether a demo plays, whether the game is paused and
    // for a moment what was just done.
    void UpdateTitle();
    void ShowNotice(std::string notice);
    void ExpireNotice();

    // Gamepads: the D-pad and the left stick are the arrow keys, held as HeldKeys says, A and
    // Start the space bar, Back Esc.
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

    bool pausing_ = false;  // inside Pause
    std::string title_;     // as set on the window
    std::string notice_;    // shown in the title until noticeUntil_ (CLOCK_MONOTONIC)
    int64_t noticeUntil_ = 0;

    // The shortest idle moment in which the gamepads are looked for.
    static constexpr int kGamepadStartMillis = 5;
    bool padsStarted_ = false;
    std::vector<SDL_GameController*> pads_;
    HeldKeys held_;
    std::vector<std::string> arrows_;  // the arrow keys the pad just gave, on their way in

    StartupProbe probe_;

    SDL_AudioDeviceID audio_ = 0;
    int audioRate_ = kSampleRate;
    // What a sound server holds of the stream: three buffers' worth. The server reports 22.5 ms
    // in the stream's buffer and 6.6 ms in the sink then.
    static constexpr const char* kSoundServerLatencyMillis = "30";
    // Samples a callback fills: 10.7 ms. The foreground waits account for the latency this
    // gives (about two buffers), and start-up waits for its click that long.
    int audioBuffer_ = 512;
    // Fills the device's buffers on its thread. A sample waits about one buffer in the device
    // after its fill: ALSA's two periods hold the one playing while the next is filled (and
    // PulseAudio, left to SDL's request, reports 8.0 ms in the stream and 2.3 ms in the sink).
    // A sound server is given more, above. Without a device the tones pass unheard.
    LiveSound sound_;
};

}  // namespace naj
