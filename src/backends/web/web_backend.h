// The browser back end: the real clock of live/ (performance.now() under the monotonic clock, the
// local time of day from the page), whose waits give the browser its thread; the page's keys
// through the PC keyboard table; touch zones that steer; the picture on a canvas; the speaker
// through Web Audio, buffers scheduled back to back on the audio clock and filled by the live
// speaker as that clock asks for them. Pause, or the page losing the focus or going out of
// sight, stops the clock and the sound until a key or a tap. A played demo may go faster than
// real time (the page's fast forward), unheard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/input/key_router.h"
#include "backends/live/key_intake.h"
#include "backends/live/live_sound.h"
#include "backends/live/real_clock.h"
#include "backends/live/replay_clock.h"
#include "runtime/backend.h"

namespace naj::web {

// What a touch zone of the page gives: the arrow of its half, or the program's end.
enum class Touch : int { Left = 0, Right = 1, Quit = 2 };

class WebBackend : public Backend, private EventWaiter {
  public:
    // `startOfDay`: the time of day the run starts at (a played demo's, or today's run's);
    // otherwise the run starts now. `playingDemo`: the run is a demo's, on the clock it paces;
    // else a live game in real time.
    WebBackend(std::optional<int64_t> startOfDay, bool playingDemo);
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    int64_t StartNanosSinceMidnight() override { return clock_.startNanosSinceMidnight(); }
    int64_t Now() override { return demo_ ? replay_.Now() : clock_.Now(); }
    void WaitUntil(int64_t deadline) override;
    bool RealTime() const override { return !demo_; }
    void TakeKeys(int64_t tick, std::vector<std::string>& codes) override;
    bool TakeBreak() override { return keys_.TakeBreak(); }
    bool QuitRequested() override { return quit_; }
    void Present(const ScreenSurface& surface, bool changed) override;
    void AtEdge(int64_t tick, const ScreenSurface&) override { edge_ = tick; }
    Speaker& speaker() override { return sound_; }
    void Finish(int status, int64_t tick) override;

    // From the page's event handlers, between two steps of the game.
    // True when the key is the game's (the page then does nothing else with it).
    bool KeyDown(const std::string& domCode, const std::string& domKey, bool shift, bool ctrl,
                 bool alt, bool meta, bool repeat);
    void Touched(Touch touch);
    // The page lost the focus or went out of sight: the game pauses.
    void FocusLost();
    // A played demo's run time goes `speed` times as fast as real time from now (1: real time);
    // a live game keeps real time.
    void SetSpeed(int speed);

  private:
    bool HandleEvents() override;
    void WaitForEvents(int millis) override;
    // The pause, in the game's wait: the clock and the sound stand still until a key or a tap
    // ends it, or the program is to end.
    void StandPaused();
    // Schedules the speaker's samples until the audio clock has enough ahead of it.
    void TopUpSound();
    // How far a played demo's run time stands behind the real clock's (0 in a live game).
    int64_t ReplayLag() const { return demo_ ? replay_.lag() : 0; }

    RealClock clock_;
    // A played demo runs on the clock the demo paces (see ReplayClock): a page that cannot keep
    // up passes no edge late that the demo does not say, and the run is the demo's, as a headless
    // one is.
    bool demo_ = false;
    ReplayClock replay_{clock_};
    int64_t edge_ = 0;  // the last tick edge passed
    LiveSound sound_;
    int rate_ = 0;
    int chunk_ = 0;           // samples a buffer holds
    double lead_ = 0;         // seconds of sound kept scheduled ahead of the audio clock
    double nextAt_ = 0;       // audio clock time of the next buffer
    double audioOrigin_ = 0;  // audio clock time at run time runOrigin_
    int64_t runOrigin_ = 0;
    // A played demo's lag behind the real clock then: a stall that delays the replay delays its
    // sound as much.
    int64_t lagOrigin_ = 0;
    std::vector<int16_t> samples_;
    // While nothing is to be heard no silence is scheduled; a tone starts the speaker again.
    int64_t lastTone_ = 0;    // run time a tone was last waiting
    bool suspended_ = false;  // the audio clock is stopped (faster than real time)
    bool quiet_ = false;      // nothing to be heard: no silence is scheduled
    KeyIntake keys_;
    // The hotkeys, and the pause: asked for by a key or the focus lost, until a key or a tap goes
    // on; the game stands still from its next wait.
    KeyRouter router_;
    bool shown_ = false;
    bool quit_ = false;
    bool finished_ = false;
};

}  // namespace naj::web
