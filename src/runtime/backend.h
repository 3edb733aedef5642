// What a device back end supplies to the services: a time source with a way to wait, the keys
// typed on its keyboard, the picture, the speaker and the end of the run. Nothing else: where
// keys come from a demo, when the run ends, what a demo keeps and how edges are passed are the
// services' business. Fill in each call for a new back end; the defaults are those of a back end
// without the device.
//
//   headless/   a virtual clock that moves only in waits, PNG shots and the speaker as a WAV file
//   sdl/        a window, its keyboard, gamepads and the sound card, on the real clock of live/,
//               or for a played demo the clock of live/ that the demo paces
//   web/        a canvas, the page's keys and touch, Web Audio, on the real clock of live/, the
//               clock of live/ that a played demo paces, or the virtual clock for a demo played
//               as fast as the browser allows
//   libretro/   a frontend's frames: a virtual clock that the frontend moves a frame at a time,
//               the game running only inside its calls; each frame's picture and samples
//
// docs/architecture.md has the template of a new back end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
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
    // Where the device's own clock stands now, on run time's line: what the edges are timed by
    // where the clock's keeping of its schedule is measured. Now() but on a clock whose run time
    // moves only in waits while a real clock paces them (a demo played in a window).
    virtual int64_t ClockNow() { return Now(); }
    // True where Esc typed on the device's keyboard ends a demo that plays, as the demo's end
    // does: someone watches it in a window, whatever paces the window's clock.
    virtual bool EscEndsDemo() const { return RealTime(); }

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
    // The screen has just been cleared, for the `clears`-th time in the run (counted from 1).
    // False: nothing drawn from now to the next clear will be seen, and the platform may leave
    // its pixels undrawn (a saved state's session played again to where the state stood, of
    // which only what follows its last clear is shown). The drawing state moves on as ever.
    virtual bool DrawsAfterClear(int64_t /*clears*/) { return true; }
    // A picture left undrawn was needed after all (an image captured from it is put where it is
    // seen): the surface is not the one the run would have drawn.
    virtual void UndrawnPictureNeeded() {}
    // At tick edge `tick`, after its keys: the surface as the screen shows it then.
    virtual void AtEdge(int64_t /*tick*/, const ScreenSurface& /*surface*/) {}
    // The first edge after `tick` whose AtEdge, or whose time on the clock and the speaker, must
    // be seen as it passes; edges before it may be passed many at once, on a virtual clock, where
    // nothing else happens in them. Every edge unless a back end says otherwise.
    virtual int64_t NextWatchedEdge(int64_t tick) const { return tick + 1; }
    // The speaker the tones are placed on (see Speaker): the sound device's, the WAV writer's, or
    // one that nobody hears.
    virtual Speaker& speaker() = 0;

    // The record file is held by another copy of the game, and the platform waits for it: called
    // over and over while the wait lasts, each call returning after a few milliseconds. The
    // picture (`surface`, as the game has drawn it so far) stays shown and the devices' events are
    // handled; `notice` is what to tell the player meanwhile, empty while the wait is still short
    // enough to pass unseen. False when the player asked to leave (Esc); closing the window and
    // the signals end the wait through QuitRequested.
    virtual bool WaitForRecord(const std::string& /*notice*/, const ScreenSurface& /*surface*/) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    // What came of the record file, to tell the player: empty when a wait for it ended with the
    // file taken (a notice shown can go), else a line such as "gave up waiting for NAJ.CAS".
    virtual void RecordNote(const std::string& /*note*/) {}

    // The run has ended with `status` after `tick` ticks: flush what the back end writes.
    // Called exactly once.
    virtual void Finish(int status, int64_t tick) = 0;
    // A fatal error ended the run with `status`: shown to the player as the back end can (a
    // message box), once everything the run writes has been written. A terminating signal ends
    // the showing, and the program, with that status.
    virtual void ShowFatal(const std::string& /*report*/, int /*status*/) {}
};

}  // namespace naj
