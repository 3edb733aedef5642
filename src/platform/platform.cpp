#include "platform/platform.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/shapes.h"

namespace naj {

Platform::Platform(Backend& backend, std::string recordPath, const Demo* input, RecordStore* store)
    : backend_(backend),
      realTime_(backend.RealTime()),
      speaker_(backend.speaker()),
      recordPath_(std::move(recordPath)),
      clock_(backend.StartNanosSinceMidnight()),
      file_(store),
      input_(input) {
    typed_.reserve(64);
    NextClockLine();
    // Keys that stand at tick 0 are in the queue before the program does anything.
    DeliverKeys(0);
}

void Platform::Start() {
    backend_.AtEdge(0, surface_);
}

void Platform::AddObserver(PlatformObserver* observer) {
    if (observerCount_ == kMaxObservers) IllegalCall("AddObserver", "one too many");
    observers_[observerCount_++] = observer;
}

void Platform::NextClockLine() {
    nextClockCall_ =
        input_ && nextClock_ < input_->clock.size() ? input_->clock[nextClock_].call : -1;
}

// Edges that came while the game was busy outside a wait (a frame that took longer than a tick,
// a stalled process) are passed when the game next reads the clock, where a replay passes them
// too.
void Platform::PassLateEdges() {
    int64_t target = clock_.ticksSinceStart();
    if (calls_ == nextClockCall_ && input_->clock[nextClock_].kind == DemoClock::Kind::Late) {
        target = std::max(target, input_->clock[nextClock_].tick);
        ++nextClock_;
        NextClockLine();
    }
    if (realTime_) {
        const int64_t now = backend_.Now();
        while (clock_.EdgeTime(target + 1) <= now) ++target;
    }
    if (target == clock_.ticksSinceStart()) return;
    Tell([&](PlatformObserver& o) { o.PassedLate(target, calls_); });
    while (clock_.ticksSinceStart() < target) {
        // However many edges a demo says passed, the run ends when it is told to.
        if (ToldToQuit()) EndProgram();
        PassEdge(false);
    }
}

void Platform::PassEdge(bool inWait) {
    clock_.AdvanceOneEdge();
    const int64_t tick = clock_.ticksSinceStart();
    position_ = std::max(position_, clock_.EdgeTime(tick));
    DeliverKeys(tick);
    event_.OnEdge();
    backend_.AtEdge(tick, surface_);
    Tell([&](PlatformObserver& o) { o.EdgePassed(tick, inWait); });
}

void Platform::EnterKey(int64_t tick, std::string_view code) {
    if (keys_.Push(code)) Tell([&](PlatformObserver& o) { o.KeyEntered(tick, code); });
}

// The keys that arrived since the previous edge enter the queue together, in order. While a
// demo plays, its keys are the only ones the game gets.
void Platform::DeliverKeys(int64_t tick) {
    typed_.clear();
    backend_.TakeKeys(tick, typed_);
    const bool pressedBreak = backend_.TakeBreak();
    if (input_) {
        for (; nextKey_ < input_->keys.size() && input_->keys[nextKey_].tick <= tick; ++nextKey_) {
            EnterKey(tick, input_->keys[nextKey_].code);
        }
        if (input_->endTick && tick >= *input_->endTick) quit_ = true;
        // Esc typed by someone watching a demo on a real clock ends it as the demo's end does.
        if (realTime_ && std::find(typed_.begin(), typed_.end(), "\x1B") != typed_.end()) {
            quit_ = true;
        }
    } else {
        for (const std::string& code : typed_) EnterKey(tick, code);
    }
    if (input_ ? input_->breakTick && tick >= *input_->breakTick : pressedBreak) {
        breakRequested_ = true;
        if (!breakNoticed_) {
            breakNoticed_ = true;
            Tell([&](PlatformObserver& o) { o.BreakNoticed(tick); });
        }
    }
}

void Platform::WaitBackend(int64_t t) {
    backend_.WaitUntil(t);
    speaker_.Reached(backend_.Now());
}

void Platform::Present() {
    backend_.Present(surface_, changed_);
    changed_ = false;
}

void Platform::WaitEdges(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (QuitRequested()) EndProgram();
        WaitBackend(clock_.nextEdgeTime());
        if (QuitRequested()) EndProgram();
        PassEdge(true);
        event_.RunPending();
    }
}

void Platform::WaitUntilTime(int64_t t) {
    while (clock_.nextEdgeTime() <= t) WaitEdges(1);
    if (QuitRequested()) EndProgram();
    WaitBackend(t);
    position_ = std::max(position_, t);
}

template <typename Wait>
void Platform::WaitUntilHeard(int64_t t, Wait wait) {
    wait(t + speaker_.latencyNanos());
    if (speaker_.Taken(t)) return;
    // A device that has not yet taken the sound plays it once it does: the wait goes on until
    // then, and for the latency the device has then.
    const int64_t giveUp = t + kLongestSoundWait;
    while (!speaker_.Taken(t)) {
        const int64_t now = backend_.Now();
        if (now >= giveUp || ToldToQuit()) return;
        wait(std::min(now + kSoundPollNanos, giveUp));
    }
    wait(t + speaker_.latencyNanos());
}

void Platform::WaitForSound(int64_t heard) {
    const int64_t call = calls_;
    const int64_t before = clock_.ticksSinceStart();
    // A replay waits as long as the recorded device made the game wait.
    int64_t recorded = -1;
    if (calls_ == nextClockCall_ && input_->clock[nextClock_].kind == DemoClock::Kind::Wait) {
        recorded = input_->clock[nextClock_].tick;
        ++nextClock_;
        NextClockLine();
    }
    if (realTime_) {
        // The wait passes the edges on its way, and leaves the time line where it stands: a
        // replay, which has no device, places the next tone where the live run did.
        WaitUntilHeard(heard, [this](int64_t t) {
            while (clock_.nextEdgeTime() <= t) WaitEdges(1);
            if (QuitRequested()) EndProgram();
            WaitBackend(t);
        });
    } else if (recorded > before) {
        WaitEdges(recorded - before);
    }
    const int64_t after = clock_.ticksSinceStart();
    if (after > before) Tell([&](PlatformObserver& o) { o.WaitedLonger(after, call); });
}

// Screen and drawing.

void Platform::SetGraphicsMode() {
    SafePoint();
    naj::SetGraphicsMode(surface_);
    Drew();
}
void Platform::SetPaletteEntry(int entry, int value) {
    SafePoint();
    naj::SetPaletteEntry(surface_, entry, value);
    Drew();
}
void Platform::SetColours(std::optional<int> foreground, std::optional<int> background,
                          std::optional<int> text) {
    SafePoint();
    naj::SetColours(surface_, foreground, background, text);
    Drew();
}
void Platform::ClearScreen() {
    SafePoint();
    naj::ClearScreen(surface_);
    Drew();
}
void Platform::PlotPoint(int x, int y, std::optional<int> colour) {
    SafePoint();
    naj::PlotPoint(surface_, x, y, colour);
    Drew();
}
void Platform::DrawLine(std::optional<Point> from, Point to, std::optional<int> colour,
                        LineForm form, uint16_t style) {
    SafePoint();
    naj::DrawLine(surface_, from, to, colour, form, style);
    Drew();
}
void Platform::DrawGlyph(int x, int y, std::span<const uint16_t> rows, int repeat, int colour) {
    SafePoint();
    naj::DrawGlyph(surface_, x, y, rows, repeat, static_cast<uint8_t>(colour & 15));
    Drew();
}
void Platform::DrawCircle(int cx, int cy, double radius, std::optional<int> colour,
                          std::optional<double> startAngle, std::optional<double> endAngle) {
    SafePoint();
    naj::DrawCircle(surface_, cx, cy, radius, colour, startAngle, endAngle);
    Drew();
}
void Platform::FloodFill(int x, int y, std::optional<int> fillColour,
                         std::optional<int> borderColour) {
    SafePoint();
    naj::FloodFill(surface_, fillScratch_, x, y, fillColour, borderColour);
    Drew();
}
void Platform::CaptureSprite(int x1, int y1, int x2, int y2, SpriteBuffer buffer) {
    SafePoint();
    naj::CaptureSprite(surface_, x1, y1, x2, y2, buffer);
}
void Platform::PutSprite(int x, int y, ConstSpriteBuffer buffer, PutAction action) {
    SafePoint();
    naj::PutSprite(surface_, x, y, buffer, action);
    Drew();
}
void Platform::SetTextCursor(std::optional<int> row, std::optional<int> column) {
    SafePoint();
    naj::SetTextCursor(surface_, row, column);
}
void Platform::PrintText(std::string_view text) {
    SafePoint();
    CheckBreak();
    naj::PrintText(surface_, text);
    Drew();
}
void Platform::PrintNewline() {
    SafePoint();
    naj::PrintNewline(surface_);
    Drew();
}

void Platform::EndProgram() {
    if (!ended_) {
        ended_ = true;
        // The queued tones play to their end, as the speaker makes them heard, before the
        // program stops (unless the window was closed or a signal came).
        event_.DisableTicks();
        Present();
        WaitUntilHeard(soundEnd_, [this](int64_t t) {
            if (t > backend_.Now()) WaitBackend(t);
        });
        if (file_.isOpen()) file_.CloseRecordFile();
        Finish(0);
    }
    throw ProgramEnd{0};
}

void Platform::Finish(int status) {
    if (finished_) return;
    finished_ = true;
    const int64_t tick = clock_.ticksSinceStart();
    // The observers first: what the back end writes at its end may fail.
    Tell([&](PlatformObserver& o) { o.Ended(tick); });
    backend_.Finish(status, tick);
}

// Shape strings, note strings and the beep.

void Platform::RunShapeString(std::string_view text) {
    SafePoint();
    naj::RunShapeString(surface_, text);
    Drew();
}

void Platform::QueueTone(const Tone& tone) {
    // A speaker that has stood silent for a while starts its next tone on a clock edge.
    if (position_ - soundEnd_ >= SoundTicksToNanos(kIdleSoundTicks)) {
        Present();
        WaitEdges(1);
    }
    ScheduledTone st{tone, std::max(position_, soundEnd_)};
    // A full queue makes the caller wait until the speaker has taken the oldest tone. (The game
    // never queues more than a few tones at once.)
    while (!speaker_.tones().Push(st)) {
        ScheduledTone oldest;
        if (!speaker_.tones().Peek(oldest)) break;
        WaitUntilTime(std::max(oldest.startNanos + 1, position_ + 1000000));
    }
    lastToneStart_ = st.startNanos;
    lastToneSoundTicks_ = tone.soundTicks;
    soundEnd_ = st.endNanos();
}

void Platform::PlayNoteString(std::string_view text) {
    ClockReading();
    parsed_.clear();
    ParseNoteString(text, sound_, parsed_);
    for (const Tone& tone : parsed_) QueueTone(tone);
    if (!sound_.background && lastToneStart_ >= 0) {
        // In the foreground the call returns once the last note has at most ten sound ticks of
        // its sounding part left.
        const int64_t ticks = std::max(0, lastToneSoundTicks_ - kForegroundTailTicks);
        const int64_t until = lastToneStart_ + SoundTicksToNanos(ticks);
        if (until > position_) {
            Present();
            WaitUntilTime(until);
            WaitForSound(until);
        }
    }
}

void Platform::Beep() {
    ClockReading();
    QueueTone(Tone{kBeepDivisor, kBeepSoundTicks, 0});
    Present();
    WaitEdges(kBeepWaitEdges);
    WaitForSound(lastToneStart_ + SoundTicksToNanos(kBeepSoundTicks));
}

// Time, waits, the one-second event and random numbers.

double Platform::ClockSeconds() {
    ClockReading();
    return clock_.ClockSeconds();
}

void Platform::Delay(double seconds) {
    ClockReading();
    const int64_t n = SecondsToTicks(seconds, "Delay");
    if (n == 0) return;
    Present();
    WaitEdges(n);
}

void Platform::SetTickHandler(double intervalSeconds, std::function<void()> handler) {
    SafePoint();
    event_.SetTickHandler(intervalSeconds, std::move(handler));
}
void Platform::EnableTicks() {
    SafePoint();
    event_.EnableTicks();
}
void Platform::DisableTicks() {
    SafePoint();
    event_.DisableTicks();
}
void Platform::Randomize(double seed) {
    SafePoint();
    random_.Randomize(seed);
}
double Platform::Random() {
    SafePoint();
    return random_.Random();
}

// Keys and the record file.

void Platform::CheckBreak() {
    if (breakRequested_) {
        keys_.Clear();
        EndProgram();
    }
}

bool Platform::KeyWaiting() {
    ClockReading();
    return keys_.KeyWaiting();
}

std::string Platform::ReadKey() {
    ClockReading();
    CheckBreak();
    return keys_.ReadKey();
}

void Platform::OpenRecordFile(std::string_view name, int recordLength) {
    SafePoint();
    file_.OpenRecordFile(name == kRecordFileName ? recordPath_ : std::string(name), recordLength);
}
void Platform::DefineFields(std::initializer_list<int> widths) {
    SafePoint();
    file_.DefineFields(widths);
}
int32_t Platform::FileLength() {
    SafePoint();
    return file_.FileLength();
}
void Platform::ReadRecord(int n) {
    SafePoint();
    file_.ReadRecord(n);
}
void Platform::WriteRecord(int n) {
    SafePoint();
    file_.WriteRecord(n);
}
void Platform::SetField(int field, std::string_view bytes) {
    SafePoint();
    file_.SetField(field, bytes);
}
std::string Platform::Field(int field) {
    SafePoint();
    return file_.Field(field);
}
void Platform::CloseRecordFile() {
    SafePoint();
    file_.CloseRecordFile();
}

}  // namespace naj
