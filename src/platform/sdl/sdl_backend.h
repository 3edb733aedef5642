// The window back end: the surface in an SDL window, the keyboard, the real clock and the
// speaker on the sound card. Ticks are counted from the monotonic clock anchored to the time of
// day at start; waits sleep to absolute deadlines and handle window events meanwhile. Keys that
// arrive between two tick edges enter the queue together at the next edge, so a session can be
// written as a demo that replays it exactly.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless/demo.h"
#include "platform/live/speaker.h"
#include "platform/sdl/window_options.h"
#include "platform/sound.h"
#include "platform/surface.h"

namespace naj {

class SdlBackend : public Backend {
  public:
    // Opens the window (and the sound device unless muted). Without a display: nullptr and a
    // one-line reason in `error`.
    static std::unique_ptr<SdlBackend> Create(const SdlOptions& options, std::string& error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    int64_t StartNanosSinceMidnight() override { return startNanos_; }
    int64_t Now() override;
    void WaitUntil(int64_t deadline) override;
    bool RealTime() const override { return true; }

    void DeliverKeys(int64_t tick, KeyQueue& queue) override;
    bool AtEdge(int64_t tick, const ScreenSurface& surface) override;
    void MissedTick(int64_t tick) override;
    bool BreakRequested() override;
    bool QuitRequested() override;

    void Present(const ScreenSurface& surface, bool changed) override;
    ToneQueue& Tones() override { return tones_; }
    int64_t SoundDrainedAt(int64_t scheduledEnd) override;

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

    void WriteDemo(int64_t finishTick);
    void WriteTickLog();

    SdlOptions options_;
    int64_t originMonotonic_ = 0;  // CLOCK_MONOTONIC nanoseconds at run time 0
    int64_t startNanos_ = 0;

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

    // Keys that arrived since the last edge, and the keys of a demo being played.
    std::vector<std::string> arrived_;
    size_t nextDemoKey_ = 0;
    bool breakPressed_ = false;    // Ctrl+Break since the last edge
    bool breakRequested_ = false;  // noticed at an edge, for the game's next key read
    std::optional<int64_t> breakTick_;
    bool demoEnded_ = false;
    bool closeRequested_ = false;

    // What the session writes as a demo.
    std::vector<DemoKey> recorded_;
    std::vector<std::pair<int64_t, std::string>> comments_;
    bool finished_ = false;

    // The tick log: when each edge was passed, against the ideal times of the run's clock.
    struct EdgePassed {
        int64_t tick;
        int64_t actual;  // run time
    };
    TickClock edges_;
    std::vector<EdgePassed> tickLog_;
    int64_t waitDeadline_ = -1;  // of the last wait, and when it returned
    int64_t waitReturned_ = 0;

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
