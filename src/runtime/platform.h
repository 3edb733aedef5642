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

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/quit_signals.h"
#include "runtime/backend.h"
#include "runtime/clock.h"
#include "runtime/demo.h"
#include "runtime/keys.h"
#include "runtime/observer.h"
#include "runtime/random.h"
#include "runtime/record_file.h"
#include "runtime/sound.h"
#include "runtime/speaker.h"
#include "runtime/surface.h"

namespace naj {

class Platform : private RecordWait {
  public:
    // `recordPath` is where the file the game calls "NAJ.CAS" lives. With `input` the keys,
    // Ctrl+Break, the end and the clock's own moments come from that demo (which must outlive the
    // platform) instead of the back end's keyboard.
    // The record file's bytes live in `store` (not owned), or in a POSIX file when it is null.
    // With `liveAfterTick` the run picks a session up where it stood: the demo's keys and
    // Ctrl+Break up to that tick, then the keyboard's.
    Platform(Backend& backend, std::string recordPath = kRecordFileName,
             const Demo* input = nullptr, RecordStore* store = nullptr,
             std::optional<int64_t> liveAfterTick = std::nullopt);

    // Sees every input from now on; not owned. At most kMaxObservers.
    void AddObserver(PlatformObserver* observer);
    static constexpr size_t kMaxObservers = 4;
    // Room for the key codes a back end hands over at one edge before any allocation.
    static constexpr size_t kTypedKeysRoom = 64;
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
    // The last WriteRecord reached the file; false when it was left undone, the file being
    // another copy's (held by it for longer than the wait allows, or made by it meanwhile).
    bool RecordWriteKept() const { return file_.writeKept(); }
    // Tells the player something about the record file (a best time that could not be saved).
    void NoteAboutRecord(const std::string& note) { backend_.RecordNote(note); }
    // How long an open waits for a record file that another copy of the game holds before the
    // player is told, and before it goes on without the file.
    static constexpr int64_t kRecordNoticeNanos = 1000000000;
    static constexpr int64_t kLongestRecordWait = 10000000000;
    void SetLongestRecordWait(int64_t nanos) { longestRecordWait_ = nanos; }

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
    // Waiting for a record file that another copy holds: the back end keeps the window; closing
    // it, a signal or Esc give the wait up, and so does kLongestRecordWait.
    bool Waiting(int64_t waitedNanos) override;
    void WaitOver(bool taken) override;
    void Drew() { changed_ = true; }
    // The box an operation drew in, for a display that compares only what was drawn on.
    void Drew(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        surface_.drawn.Mark(x1, y1, x2, y2);
        changed_ = true;
    }
    void DrewAll() {
        surface_.drawn.MarkAll();
        changed_ = true;
    }
    // True while the picture is left undrawn (the back end will not show it: DrawsAfterClear);
    // the pixels then stand as they were, so the surface is stale until the next clear.
    bool Undrawn() {
        if (undrawn_) stale_ = true;
        return undrawn_;
    }
    // An image captured from a stale surface, and put where it is seen.
    void Captured(ConstSpriteBuffer buffer);
    void Putting(ConstSpriteBuffer buffer);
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
    static constexpr int64_t kLongestSoundWait = 3 * kNanosPerSecond;
    static constexpr int64_t kSoundPollNanos = 5 * kNanosPerMillisecond;
    void PassEdge(bool inWait);
    // A replay on a virtual clock, in a screen's loop that waits for a key the demo gives much
    // later (the title, the game-over rings): each round of the loop ends in a Delay of `n`
    // edges, and once the rounds repeat themselves (the same picture and state, the same edges
    // and clock readings between them) whole periods of them are passed at once, up to shortly
    // before the demo's next line. The game's state in such a loop is what the screen shows and
    // its waiting; nothing it cannot repeat (a key, a clock or random reading, a tone, a file)
    // may come between the rounds.
    void PassRepeatedRounds(int64_t n);
    // On a virtual clock, how many of the next edges, at most `most`, can be passed at once:
    // edges in which no key, end or break of the demo comes, that neither the back end nor an
    // observer must see, and, with `handlerBetween`, in which the one-second event does not come
    // due (its handler runs between the edges of a wait).
    int64_t QuietEdges(int64_t most, bool handlerBetween);
    // Passes `n` such edges.
    void PassQuietEdges(int64_t n);
    // Something a later round of a loop might not repeat.
    void Unrepeatable() { rounds_.count = 0; }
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
    const bool escEndsDemo_;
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
    // The rounds seen so far of a loop that may repeat, and a period being confirmed: the
    // pictures of one period kept, and those of the next compared with them.
    struct Rounds {
        struct Round {
            uint64_t print;  // of the picture, its drawing state, the sound state and `n`
            int64_t tick;
            int64_t calls;
        };
        static constexpr size_t kKept = 16;
        std::array<Round, kKept> seen{};  // oldest first
        size_t count = 0;
        size_t period = 0;  // rounds; 0: none is being confirmed
        size_t shortest = 1;
        size_t kept = 0;      // pictures of the period kept so far
        size_t compared = 0;  // rounds of the next period that matched
        std::vector<ScreenSurface> pictures;
        SoundState sound;
    } rounds_;
    // The stretch that is left before the demo's next line, at least, for a loop's rounds to be
    // watched: shorter ones pass faster round by round.
    static constexpr int64_t kRepeatStretch = 2048;
    RecordFile file_;
    std::string recordName_;  // of the file being opened, for what the player is told
    bool recordTimedOut_ = false;
    int64_t longestRecordWait_ = kLongestRecordWait;
    bool changed_ = true;
    int64_t clears_ = 0;
    bool undrawn_ = false;
    bool stale_ = false;
    // The images captured while the surface was stale (by where they live), up to a few; more
    // than that and every image counts as one.
    std::array<const int16_t*, 8> staleImages_{};
    size_t staleImageCount_ = 0;
    bool manyStaleImages_ = false;
    bool ended_ = false;
    bool finished_ = false;

    // Inputs.
    const Demo* input_;
    std::optional<int64_t> liveAfter_;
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
