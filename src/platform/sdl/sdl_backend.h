// The window back end: the surface in an SDL window, its keyboard and the speaker on the sound
// card, on the real clock of the live layer. Device work only: what a key means on a PC, how the
// clock is kept, what a session records and how the speaker keeps in step are shared with every
// live back end.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/live/quit_signals.h"
#include "platform/live/real_clock.h"
#include "platform/live/speaker.h"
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
    bool TakeBreak() override { return std::exchange(breakPressed_, false); }
    bool QuitRequested() override { return closeRequested_ || QuitSignals::Received(); }

    void Present(const ScreenSurface& surface, bool changed) override;
    ToneQueue& Tones() override { return tones_; }
    int64_t SoundLatency() override { return audio_ != 0 ? speaker_.latencyNanos() : 0; }

    void Finish(int status, int64_t tick) override;
    void ShowFatal(const std::string& report) override;

    // True when tones go to a sound device (not muted, and one could be opened).
    bool hasSound() const { return audio_ != 0; }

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
    void HandleKey(const SDL_KeyboardEvent& key);
    void ToggleFullscreen();
    void Screenshot();

    // Converts the shown surface into the texture, and draws the texture into the window.
    void Upload();
    void Draw();
    void ProbeStartup();

    // The sound card asks for samples on its own thread.
    static void AudioCallback(void* self, Uint8* stream, int bytes);
    void FillAudio(int16_t* out, size_t count);
    // Without a sound device the speaker takes each tone when its time comes.
    void ConsumeDueTones();

    SdlOptions options_;
    RealClock clock_;
    std::optional<QuitSignals> signals_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    bool fullscreen_ = false;
    bool needRedraw_ = false;
    // The picture as last presented: what the window shows and what a screenshot saves.
    std::unique_ptr<ScreenSurface> shown_;
    bool haveShown_ = false;
    std::vector<uint32_t> rgba_;  // for a texture whose rows are padded

    // Keys that arrived since the last edge.
    std::vector<std::string> arrived_;
    bool breakPressed_ = false;  // Ctrl+Break since the last edge
    bool closeRequested_ = false;
    bool finished_ = false;

    // NAJCAS_STARTUP_PROBE: the CLOCK_MONOTONIC nanoseconds at which the program was started,
    // until the first picture that is not blank has been presented; else -1.
    int64_t startupProbe_ = -1;

    ToneQueue tones_;
    SDL_AudioDeviceID audio_ = 0;
    int audioRate_ = 48000;
    int audioBuffer_ = 512;  // samples a callback fills
    // Fills the device's buffers on its thread; a sample waits two buffers in the device.
    LiveSpeaker speaker_{tones_, audioRate_, audioBuffer_, 2 * audioBuffer_};
};

}  // namespace naj
