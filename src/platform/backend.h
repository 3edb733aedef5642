// What a device back end supplies to the services: a time source with a way to wait, the keys
// that arrive, the picture, the speaker and the end of the run. The headless back end plays a
// demo on a virtual clock; the SDL back end plays in a window on the real clock.
#pragma once

#include <cstdint>
#include <string>

namespace naj {

struct ScreenSurface;
class KeyQueue;
class ToneQueue;
struct ScheduledTone;

class Backend {
  public:
    virtual ~Backend() = default;

    // Nanoseconds since midnight at which the run starts (the time of day at start).
    virtual int64_t StartNanosSinceMidnight() = 0;
    // Run time now, in nanoseconds since the start.
    virtual int64_t Now() = 0;
    // Returns when run time `deadline` is reached (at once if it has passed), handling window
    // events meanwhile. The virtual clock jumps there.
    virtual void WaitUntil(int64_t deadline) = 0;
    // True for a clock that moves on its own, so edges can fall between two waits.
    virtual bool RealTime() const { return false; }

    // At tick edge `tick` (ticks since start): the keys that arrived since the previous edge
    // enter the queue, in order.
    virtual void DeliverKeys(int64_t tick, KeyQueue& queue) = 0;
    // At tick edge `tick`, after the keys: shots of the surface, and true when the run is to
    // end here (the demo's end).
    virtual bool AtEdge(int64_t tick, const ScreenSurface& surface) = 0;
    // An edge that was passed outside a wait: the frame overran its tick.
    virtual void MissedTick(int64_t /*tick*/) {}
    // Ctrl+Break since the last call: the program ends at the next ReadKey or print.
    virtual bool BreakRequested() { return false; }
    // The window was closed or a terminating signal came: the program ends in the next wait.
    virtual bool QuitRequested() { return false; }

    // The picture as it stands; called when the game begins a wait. `changed` is false when
    // nothing was drawn since the last call.
    virtual void Present(const ScreenSurface& surface, bool changed) = 0;
    // The tone queue the speaker plays; tones are pushed with their start times.
    virtual ToneQueue& Tones() = 0;
    // Run time at which everything queued so far has been played by the speaker.
    virtual int64_t SoundDrainedAt(int64_t scheduledEnd) { return scheduledEnd; }

    // The run ends with `status` after `tick` ticks; flush what the back end writes.
    virtual void Finish(int status, int64_t tick) = 0;
    // A fatal error while running: shown to the player as the back end can (a message box).
    virtual void ShowFatal(const std::string& /*report*/) {}
};

}  // namespace naj
