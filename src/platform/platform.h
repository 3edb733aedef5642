// The services as the game sees them: one object that owns the surface, the clock, the
// one-second event, the random numbers, the key queue, the sound state and the record file, and
// that runs a pending one-second event at the entry of every call and between edges in waits.
//
// A run is a pure function of its start time, its keys, the record file and the moments at which
// the clock moved on its own. The platform takes them all in one place: keys from the back end's
// keyboard or from a demo, edges in waits from the back end's clock, and, on a real clock, edges
// that came outside a wait and waits that a device made longer, counted by clock reading; a demo
// gives the same moments back to a replay. Observers see every input as it is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/demo.h"
#include "platform/keys.h"
#include "platform/observer.h"
#include "platform/quit_signals.h"
#include "platform/random.h"
#include "platform/record_file.h"
#include "platform/sound.h"
#include "platform/speaker.h"
#include "platform/surface.h"

namespace naj {

class Platform {
  public:
    // `recordPath` is where the file the game calls "NAJ.CAS" lives. With `input` the keys,
    // Ctrl+Break, the end and the clock's own moments come from that demo (which must outlive the
    // platform) instead of the back end's keyboard.
    // The record file's bytes live in `store` (not owned), or in a POSIX file when it is null.
    Platform(Backend& backend, std::string recordPath = kRecordFileName,
             const Demo* input = nullptr, RecordStore* store = nullptr);

    // Sees every input from now on; not owned. At most kMaxObservers.
    void AddObserver(PlatformObserver* observer);
    static constexpr size_t kMaxObservers = 4;
    // Before the game starts: the back end sees the blank screen at tick 0 (a shot asked for then).
    void Start();
    // Ends the run with `status` for the back end and the observers, once; later calls do nothing.
    void Finish(int status);

    // Screen and drawing.
    void SetGraphicsMode();
    void SetPaletteEntry(int entry, int value);
    void SetColours(std::optional<int> foreground, std::optional<int> background,
                    std::optional<int> text);
    void ClearScreen();
    void PlotPoint(int x, int y, std::optional<int> colour = std::nullopt);
    void DrawLine(std::optional<Point> from, Point to, std::optional<int> colour = std::nullopt,
                  LineForm form = LineForm::Line, uint16_t style = 0xFFFF);
    // A glyph of the game's fonts, all its rows in one call (see naj::DrawGlyph).
    void DrawGlyph(int x, int y, std::span<const uint16_t> rows, int repeat, int colour);
    void DrawCircle(int cx, int cy, double radius, std::optional<int> colour = std::nullopt,
                    std::optional<double> startAngle = std::nullopt,
                    std::optional<double> endAngle = std::nullopt);
    void FloodFill(int x, int y, std::optional<int> fillColour = std::nullopt,
                   std::optional<int> borderColour = std::nullopt);
    void CaptureSprite(int x1, int y1, int x2, int y2, SpriteBuffer buffer);
    void PutSprite(int x, int y, ConstSpriteBuffer buffer, PutAction action);
    void SetTextCursor(std::optional<int> row, std::optional<int> column);
    void PrintText(std::string_view text);
    void PrintNewline();
    // Lets the queued tones play, stops the sound and the event, closes the file and ends.
    [[noreturn]] void EndProgram();

    // Shape strings, note strings and the beep.
    void RunShapeString(std::string_view text);
    void PlayNoteString(std::string_view text);
    void Beep();

    // Time, waits, the one-second event and random numbers.
    double ClockSeconds();
    void Delay(double seconds);
    void SetTickHandler(double intervalSeconds, std::function<void()> handler);
    void EnableTicks();
    void DisableTicks();
    void Randomize(double seed);
    double Random();

    // Keys and the record file.
    bool KeyWaiting();
    std::string ReadKey();
    void OpenRecordFile(std::string_view name, int recordLength);
    void DefineFields(std::initializer_list<int> widths);
    int32_t FileLength();
    void ReadRecord(int n);
    void WriteRecord(int n);
    void SetField(int field, std::string_view bytes);
    std::string Field(int field);
    void CloseRecordFile();

    // For the back ends, the observers and the tests; these are not safe points.
    const ScreenSurface& surface() const { return surface_; }
    int64_t ticksSinceStart() const { return clock_.ticksSinceStart(); }
    const SecondEvent& secondEvent() const { return event_; }
    const SoundState& soundState() const { return sound_; }

  private:
    // At the entry of every service call: a pending one-second event runs.
    void SafePoint() {
        if (event_.pending()) event_.RunPending();
    }
    // At the entry of a call that reads the clock or waits on it (ClockSeconds, KeyWaiting,
    // ReadKey, Delay, PlayNoteString, Beep): edges that came outside a wait are passed first (a
    // real clock that moved, or a demo that says it did). These calls are counted, from 1: the
    // count names the moment in a demo, and it does not change when drawing is done in fewer or
    // more calls.
    void ClockReading() {
        ++calls_;
        if (realTime_ || calls_ == nextClockCall_) PassLateEdges();
        if (event_.pending()) event_.RunPending();
    }
    void PassLateEdges();
    void Drew() { changed_ = true; }
    void Present();
    // Waits on the back end's clock until run time `t`; the speaker learns where it stands.
    void WaitBackend(int64_t t);
    // The window was closed or a terminating signal came; or, with the demo's end, the run is over.
    bool ToldToQuit() { return backend_.QuitRequested() || QuitSignals::Received(); }
    bool QuitRequested() { return quit_ || ToldToQuit(); }
    // Waits for `n` tick edges, running a pending event after each.
    void WaitEdges(int64_t n);
    // Waits until run time `t`, passing the edges on the way.
    void WaitUntilTime(int64_t t);
    // After the game's own wait for a sound that must be heard by run time `heard`: a speaker
    // with latency is heard later, and the wait goes on until it has been.
    void WaitForSound(int64_t heard);
    // Waits until the sound of run time `t` has been heard, for at most kLongestSoundWait after
    // `t`, or until the window is closed; `wait` waits to a run time.
    template <typename Wait>
    void WaitUntilHeard(int64_t t, Wait wait);
    // How long after its time a sound is waited for when the device has not taken it: a sink
    // that sleeps takes a second or two to wake; one that never does must not hold the game.
    static constexpr int64_t kLongestSoundWait = 3000000000;
    static constexpr int64_t kSoundPollNanos = 5000000;
    void PassEdge(bool inWait);
    void DeliverKeys(int64_t tick);
    void EnterKey(int64_t tick, std::string_view code);
    void CheckBreak();
    // The demo's next clock moment, and the call it belongs to.
    void NextClockLine();
    // Places a tone on the time line after the ones queued, waiting for an edge first when the
    // speaker has been idle.
    void QueueTone(const Tone& tone);

    Backend& backend_;
    const bool realTime_;
    Speaker& speaker_;
    std::string recordPath_;
    ScreenSurface surface_;
    FillScratch fillScratch_;
    TickClock clock_;
    SecondEvent event_;
    RandomGenerator random_;
    KeyQueue keys_;
    SoundState sound_;
    std::vector<Tone> parsed_;
    // The run time the game has reached: the last edge passed or the end of the last wait. Tones
    // are placed by it, never by a clock reading, so that they fall alike in every run.
    int64_t position_ = 0;
    int64_t soundEnd_ = INT64_MIN / 4;  // run time at which the last queued tone ends (long ago)
    int64_t lastToneStart_ = -1;        // of the last queued tone
    int lastToneSoundTicks_ = 0;
    RecordFile file_;
    bool changed_ = true;
    bool ended_ = false;
    bool finished_ = false;

    // Inputs.
    const Demo* input_;
    size_t nextKey_ = 0;
    size_t nextClock_ = 0;
    int64_t nextClockCall_ = -1;      // of input_->clock[nextClock_]; -1 when there is none
    int64_t calls_ = 0;               // clock readings so far
    std::vector<std::string> typed_;  // keys from the back end's keyboard at an edge
    bool breakRequested_ = false;
    bool breakNoticed_ = false;
    bool quit_ = false;  // the demo's end was reached
    PlatformObserver* observers_[kMaxObservers] = {};
    size_t observerCount_ = 0;
    template <class F>
    void Tell(F f) {
        for (size_t i = 0; i < observerCount_; ++i) f(*observers_[i]);
    }
};

}  // namespace naj
