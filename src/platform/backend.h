// What a device back end supplies to the services: a time source with a way to wait, the keys
// typed on its keyboard, the picture, the speaker and the end of the run. Nothing else: where
// keys come from a demo, when the run ends, what is recorded and how edges are passed are the
// services' business. Fill in each call for a new back end; the defaults are those of a back end
// without the device.
//
//   headless/   a virtual clock that moves only in waits, PNG shots and the speaker as a WAV file
//   sdl/        a window, its keyboard, gamepads and the sound card, on the real clock of live/
//   web/        a canvas, the page's keys and touch, Web Audio, on the real clock of live/, or
//               the virtual clock for a demo played as fast as the browser allows
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace naj {

struct ScreenSurface;
class Speaker;

class Backend {
  public:
    virtual ~Backend() = default;

    // The clock. Run time is in nanoseconds from the start; the start lies
    // StartNanosSinceMidnight() after local midnight.
    virtual int64_t StartNanosSinceMidnight() = 0;
    virtual int64_t Now() = 0;
    // Returns when run time `deadline` is reached (at once if it has passed), handling the
    // devices' events meanwhile. A virtual clock jumps there.
    virtual void WaitUntil(int64_t deadline) = 0;
    // True for a clock that moves on its own, so edges can fall between two waits.
    virtual bool RealTime() const { return false; }

    // The keyboard, at tick edge `tick`: the key codes typed since the last call, in order,
    // appended to `codes`.
    virtual void TakeKeys(int64_t /*tick*/, std::vector<std::string>& /*codes*/) {}
    // Ctrl+Break pressed since the last call.
    virtual bool TakeBreak() { return false; }
    // The window was closed or a terminating signal came: the run ends in its next wait.
    virtual bool QuitRequested() { return false; }

    // The picture as it stands; called when the game begins a wait. `changed` is false when
    // nothing was drawn since the last call.
    virtual void Present(const ScreenSurface& surface, bool changed) = 0;
    // At tick edge `tick`, after its keys: the surface as the screen shows it then.
    virtual void AtEdge(int64_t /*tick*/, const ScreenSurface& /*surface*/) {}
    // The speaker the tones are placed on (see Speaker): the sound device's, the WAV writer's, or
    // one that nobody hears.
    virtual Speaker& speaker() = 0;

    // The run has ended with `status` after `tick` ticks: flush what the back end writes.
    // Called exactly once.
    virtual void Finish(int status, int64_t tick) = 0;
    // A fatal error ended the run with `status`: shown to the player as the back end can (a
    // message box), once everything the run writes has been written. A terminating signal ends
    // the showing, and the program, with that status.
    virtual void ShowFatal(const std::string& /*report*/, int /*status*/) {}
};

}  // namespace naj
