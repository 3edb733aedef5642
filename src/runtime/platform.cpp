#include "runtime/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "runtime/numeric.h"
#include "runtime/shapes.h"

namespace naj {

Platform::Platform(Backend& backend, std::string recordPath, const Demo* input, RecordStore* store,
                   std::optional<int64_t> liveAfterTick)
    : backend_(backend),
      realTime_(backend.RealTime()),
      escEndsDemo_(backend.EscEndsDemo()),
      speaker_(backend.speaker()),
      recordPath_(std::move(recordPath)),
      clock_(backend.StartNanosSinceMidnight()),
      file_(store),
      input_(input),
      liveAfter_(liveAfterTick) {
    typed_.reserve(kTypedKeysRoom);
    file_.SetWait(this);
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
    Unrepeatable();
    Tell([&](PlatformObserver& o) { o.PassedLate(target, calls_); });
    while (clock_.ticksSinceStart() < target) {
        // However many edges a demo says passed, the run ends when it is told to.
        if (ToldToQuit()) EndProgram();
        PassQuietEdges(QuietEdges(target - clock_.ticksSinceStart() - 1, false));
        PassEdge(false);
    }
}

int64_t Platform::QuietEdges(int64_t most, bool handlerBetween) {
    if (!input_ || realTime_ || most <= 0) return 0;
    for (size_t i = 0; i < observerCount_; ++i) {
        if (observers_[i]->WatchesEveryEdge()) return 0;
    }
    const int64_t tick = clock_.ticksSinceStart();
    // The next edge at which something comes, which is passed as ever.
    int64_t next = backend_.NextWatchedEdge(tick);
    if (nextKey_ < input_->keys.size()) next = std::min(next, input_->keys[nextKey_].tick);
    if (input_->endTick) next = std::min(next, *input_->endTick);
    if (input_->breakTick) next = std::min(next, *input_->breakTick);
    int64_t quiet = std::min(most, next - tick - 1);
    if (handlerBetween && (event_.enabled() || event_.pending())) {
        if (event_.pending() || event_.interval() <= 0) return 0;
        quiet = std::min(quiet, event_.countdown() - 1);
    }
    return std::max<int64_t>(quiet, 0);
}

void Platform::PassQuietEdges(int64_t n) {
    if (n <= 0) return;
    clock_.AdvanceEdges(n);
    position_ = std::max(position_, clock_.EdgeTime(clock_.ticksSinceStart()));
    event_.OnEdges(n);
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
    Unrepeatable();
    if (keys_.Push(code)) Tell([&](PlatformObserver& o) { o.KeyEntered(tick, code); });
}

// The keys that arrived since the previous edge enter the queue together, in order. While a
// demo plays, its keys are the only ones the game gets; a session picked up where it stood gets
// the keyboard's once the demo's part of it is over.
void Platform::DeliverKeys(int64_t tick) {
    typed_.clear();
    backend_.TakeKeys(tick, typed_);
    const bool pressedBreak = backend_.TakeBreak();
    const bool fromDemo = input_ && !(liveAfter_ && tick > *liveAfter_);
    if (fromDemo) {
        for (; nextKey_ < input_->keys.size() && input_->keys[nextKey_].tick <= tick; ++nextKey_) {
            EnterKey(tick, input_->keys[nextKey_].code);
        }
        if (input_->endTick && tick >= *input_->endTick) quit_ = true;
        // Esc typed by someone watching a demo in a window ends it as the demo's end does.
        if (escEndsDemo_ && std::find(typed_.begin(), typed_.end(), "\x1B") != typed_.end()) {
            quit_ = true;
        }
    } else {
        for (const std::string& code : typed_) EnterKey(tick, code);
    }
    if (fromDemo ? input_->breakTick && tick >= *input_->breakTick : pressedBreak) {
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
    surface_.drawn.Clear();
    changed_ = false;
}

void Platform::WaitEdges(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (QuitRequested()) EndProgram();
        const int64_t quiet = QuietEdges(n - i - 1, true);
        PassQuietEdges(quiet);
        i += quiet;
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
    // A replay waits as long as the device of the demo's session made the game wait.
    int64_t demoWaitTick = -1;
    if (calls_ == nextClockCall_ && input_->clock[nextClock_].kind == DemoClock::Kind::Wait) {
        demoWaitTick = input_->clock[nextClock_].tick;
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
    } else if (demoWaitTick > before) {
        Unrepeatable();
        WaitEdges(demoWaitTick - before);
    }
    const int64_t after = clock_.ticksSinceStart();
    if (after > before) Tell([&](PlatformObserver& o) { o.WaitedLonger(after, call); });
}

// Screen and drawing. Each operation marks the box it drew in. While the picture is left
// undrawn (Undrawn()), the operations that the game repeats frame after frame move the drawing
// state as they would and touch no pixel; the rare ones draw as ever, on a surface that no one
// sees.

void Platform::SetGraphicsMode() {
    SafePoint();
    naj::SetGraphicsMode(surface_);
    DrewAll();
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
    // Every pixel is known again.
    stale_ = false;
    undrawn_ = !backend_.DrawsAfterClear(++clears_);
    DrewAll();
}
void Platform::PlotPoint(int x, int y, std::optional<int> colour) {
    SafePoint();
    if (Undrawn()) {
        surface_.state.lastPoint = {x, y};
        return;
    }
    naj::PlotPoint(surface_, x, y, colour);
    Drew(x, y, x, y);
}
void Platform::DrawLine(std::optional<Point> from, Point to, std::optional<int> colour,
                        LineForm form, uint16_t style) {
    SafePoint();
    if (Undrawn()) {
        surface_.state.lastPoint = to;
        return;
    }
    const Point a = from.value_or(surface_.state.lastPoint);
    naj::DrawLine(surface_, from, to, colour, form, style);
    Drew(a.x, a.y, to.x, to.y);
}
void Platform::DrawGlyph(int x, int y, std::span<const uint16_t> rows, int repeat, int colour) {
    SafePoint();
    if (Undrawn()) {
        if (const auto last = GlyphLastPoint(x, y, rows, repeat)) surface_.state.lastPoint = *last;
        return;
    }
    naj::DrawGlyph(surface_, x, y, rows, repeat, static_cast<uint8_t>(colour & 15));
    Drew(x, y, int64_t{x} + 15, y + static_cast<int64_t>(rows.size()) * repeat - 1);
}
void Platform::DrawCircle(int cx, int cy, double radius, std::optional<int> colour,
                          std::optional<double> startAngle, std::optional<double> endAngle) {
    SafePoint();
    if (Undrawn()) {
        surface_.state.lastPoint = {cx, cy};
        return;
    }
    naj::DrawCircle(surface_, cx, cy, radius, colour, startAngle, endAngle);
    // Its points and its radii lie within the rounded radius (at least 1) of the centre.
    const int64_t r = std::max<int64_t>(RoundHalfEven(std::min(std::fabs(radius), 1e6)), 1) + 1;
    Drew(cx - r, cy - r, cx + r, cy + r);
}
void Platform::FloodFill(int x, int y, std::optional<int> fillColour,
                         std::optional<int> borderColour) {
    SafePoint();
    if (Undrawn()) {
        surface_.state.lastPoint = {x, y};
        return;
    }
    naj::FloodFill(surface_, fillScratch_, x, y, fillColour, borderColour);
    Drew(fillScratch_.x1, fillScratch_.y1, fillScratch_.x2, fillScratch_.y2);
}
void Platform::Captured(ConstSpriteBuffer buffer) {
    const int16_t* image = buffer.data();
    const auto kept = staleImages_.begin() + static_cast<std::ptrdiff_t>(staleImageCount_);
    const auto at = std::find(staleImages_.begin(), kept, image);
    if (!stale_) {
        // Captured whole: no longer stale.
        if (at != kept) {
            *at = staleImages_[--staleImageCount_];
        }
        return;
    }
    if (at != kept) return;
    if (staleImageCount_ == staleImages_.size()) {
        manyStaleImages_ = true;
        return;
    }
    staleImages_[staleImageCount_++] = image;
}
void Platform::Putting(ConstSpriteBuffer buffer) {
    if (staleImageCount_ == 0 && !manyStaleImages_) return;
    const auto kept = staleImages_.begin() + static_cast<std::ptrdiff_t>(staleImageCount_);
    if (manyStaleImages_ || std::find(staleImages_.begin(), kept, buffer.data()) != kept)
        backend_.UndrawnPictureNeeded();
}
void Platform::CaptureSprite(int x1, int y1, int x2, int y2, SpriteBuffer buffer) {
    SafePoint();
    naj::CaptureSprite(surface_, x1, y1, x2, y2, buffer);
    Captured(buffer);
}
void Platform::PutSprite(int x, int y, ConstSpriteBuffer buffer, PutAction action) {
    SafePoint();
    if (Undrawn()) {
        CheckPut(x, y, buffer, action);
        surface_.state.lastPoint = {x, y};
        return;
    }
    Putting(buffer);
    naj::PutSprite(surface_, x, y, buffer, action);
    Drew(x, y, int64_t{x} + buffer[0] - 1, int64_t{y} + buffer[1] - 1);
}
void Platform::SetTextCursor(std::optional<int> row, std::optional<int> column) {
    SafePoint();
    naj::SetTextCursor(surface_, row, column);
}
void Platform::PrintText(std::string_view text) {
    SafePoint();
    CheckBreak();
    stale_ = stale_ || undrawn_;
    naj::PrintText(surface_, text);
    DrewAll();
}
void Platform::PrintNewline() {
    SafePoint();
    stale_ = stale_ || undrawn_;
    naj::PrintNewline(surface_);
    DrewAll();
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
    stale_ = stale_ || undrawn_;
    naj::RunShapeString(surface_, text);
    DrewAll();
}

void Platform::QueueTone(const Tone& tone) {
    Unrepeatable();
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
        WaitUntilTime(std::max(oldest.startNanos + 1, position_ + kNanosPerMillisecond));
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
    Unrepeatable();
    return clock_.ClockSeconds();
}

void Platform::Delay(double seconds) {
    ClockReading();
    const int64_t n = SecondsToTicks(seconds, "Delay");
    if (n == 0) return;
    if (input_ && !realTime_) PassRepeatedRounds(n);
    Present();
    WaitEdges(n);
}

namespace {

// Cheap, to find a period: every 61st pixel, the palette, the drawing and sound states and the
// wait. A period found so is confirmed on the whole pictures before anything is passed.
uint64_t RoundPrint(const ScreenSurface& s, const SoundState& sound, int64_t n) {
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (size_t i = 0; i < s.pixels.size(); i += 61) mix(s.pixels[i]);
    for (const uint8_t v : s.palette) mix(v);
    const DrawingState& d = s.state;
    for (const int v : {int{d.drawColour}, int{d.textColour}, int{d.penColour}, d.lastPoint.x,
                        d.lastPoint.y, d.textRow, d.textColumn, sound.octave, sound.length,
                        sound.tempo, int{sound.background}}) {
        mix(static_cast<uint64_t>(static_cast<uint32_t>(v)));
    }
    mix(static_cast<uint64_t>(n));
    return h;
}

bool SamePicture(const ScreenSurface& a, const ScreenSurface& b) {
    const DrawingState& x = a.state;
    const DrawingState& y = b.state;
    return a.pixels == b.pixels && a.palette == b.palette && x.drawColour == y.drawColour &&
           x.textColour == y.textColour && x.penColour == y.penColour &&
           x.lastPoint == y.lastPoint && x.textRow == y.textRow && x.textColumn == y.textColumn;
}

bool SameSound(const SoundState& a, const SoundState& b) {
    return a.octave == b.octave && a.length == b.length && a.tempo == b.tempo &&
           a.background == b.background;
}

}  // namespace

void Platform::PassRepeatedRounds(int64_t n) {
    Rounds& r = rounds_;
    const int64_t tick = clock_.ticksSinceStart();
    // The stretch ends at the demo's next line and at the next edge that must be seen.
    int64_t limit = backend_.NextWatchedEdge(tick);
    if (nextKey_ < input_->keys.size()) limit = std::min(limit, input_->keys[nextKey_].tick);
    if (nextClock_ < input_->clock.size()) limit = std::min(limit, input_->clock[nextClock_].tick);
    if (input_->endTick) limit = std::min(limit, *input_->endTick);
    if (input_->breakTick) limit = std::min(limit, *input_->breakTick);
    for (size_t i = 0; i < observerCount_; ++i) {
        if (observers_[i]->WatchesEveryEdge()) limit = tick;
    }
    ScheduledTone queued;
    const bool quiet = limit - tick >= kRepeatStretch && !event_.enabled() && !event_.pending() &&
                       !keys_.KeyWaiting() && !quit_ && !breakRequested_ &&
                       !speaker_.tones().Peek(queued) && soundEnd_ <= position_;
    if (!quiet) r.count = 0;
    if (r.count == 0) {
        r.period = 0;
        r.shortest = 1;
    }
    if (!quiet) return;
    if (r.count == Rounds::kKept) {
        std::copy(r.seen.begin() + 1, r.seen.end(), r.seen.begin());
        --r.count;
    }
    r.seen[r.count++] = Rounds::Round{RoundPrint(surface_, sound_, n), tick, calls_};
    // The round `k` rounds before this one.
    const auto back = [&r](size_t k) -> const Rounds::Round& { return r.seen[r.count - 1 - k]; };

    if (r.period == 0) {
        // The shortest period in which the last rounds repeat the ones before them, in their
        // prints, and twice over in edges and clock readings.
        for (size_t p = r.shortest; 2 * p + 1 <= r.count && p <= Rounds::kKept / 4; ++p) {
            bool repeats = true;
            for (size_t i = 0; i < p && repeats; ++i) repeats = back(i).print == back(i + p).print;
            repeats = repeats && back(0).tick - back(p).tick == back(p).tick - back(2 * p).tick &&
                      back(0).calls - back(p).calls == back(p).calls - back(2 * p).calls;
            if (!repeats) continue;
            r.period = p;
            r.kept = 0;
            r.compared = 0;
            r.sound = sound_;
            if (r.pictures.size() < p) r.pictures.resize(Rounds::kKept / 4);
            break;
        }
        if (r.period == 0) return;
    }
    const size_t p = r.period;
    if (r.kept < p) {
        // The pictures of one whole period, as they are.
        r.pictures[r.kept++] = surface_;
        return;
    }
    // The next period must give the same pictures, round by round, after the same edges and
    // clock readings.
    const int64_t periodTicks = back(0).tick - back(p).tick;
    const int64_t periodCalls = back(0).calls - back(p).calls;
    const bool same = periodTicks > 0 && periodCalls > 0 &&
                      periodTicks == back(p).tick - back(2 * p).tick &&
                      periodCalls == back(p).calls - back(2 * p).calls &&
                      SamePicture(surface_, r.pictures[r.compared]) && SameSound(sound_, r.sound);
    if (!same) {
        // The prints fooled: a longer period, if any.
        r.shortest = p + 1;
        r.period = 0;
        return;
    }
    if (++r.compared < p) return;
    // Two periods alike to the pixel: what the game does from here on repeats the last period
    // for as long as nothing comes in. Passed up to a period and this round's wait before the
    // stretch ends, and before the demo's next clock reading.
    int64_t periods = (limit - tick - periodTicks - n - 1) / periodTicks;
    if (nextClockCall_ >= 0) {
        periods = std::min(periods, (nextClockCall_ - calls_ - periodCalls - 1) / periodCalls);
    }
    r.count = 0;
    r.period = 0;
    if (periods <= 0) return;
    clock_.AdvanceEdges(periods * periodTicks);
    calls_ += periods * periodCalls;
    position_ = std::max(position_, clock_.EdgeTime(clock_.ticksSinceStart()));
    WaitBackend(position_);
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
    Unrepeatable();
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
    Unrepeatable();
    recordName_ = name == kRecordFileName ? recordPath_ : std::string(name);
    recordTimedOut_ = false;
    file_.OpenRecordFile(recordName_, recordLength);
}

// The wait for a record file happens outside the game's waits, on the device's time: edges that
// come meanwhile are passed late, at the next clock reading, as after any stall, and the demo of
// the session replays the same.
bool Platform::Waiting(int64_t waitedNanos) {
    if (ToldToQuit()) return false;
    const std::string notice =
        waitedNanos >= kRecordNoticeNanos
            ? "waiting for " + recordName_ + ", held by another copy of the game"
            : std::string();
    // Esc leaves, as it does on every screen; the run ends at the game's next wait.
    if (!backend_.WaitForRecord(notice, surface_)) {
        quit_ = true;
        return false;
    }
    if (waitedNanos < longestRecordWait_) return true;
    recordTimedOut_ = true;
    return false;
}

void Platform::WaitOver(bool taken) {
    if (taken || !recordTimedOut_) {
        backend_.RecordNote({});
        return;
    }
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.3g s",
                  static_cast<double>(longestRecordWait_) / kNanosPerSecond);
    backend_.RecordNote("gave up waiting for " + recordName_ + " after " + waited +
                        ": another copy of the game holds it; this one plays on, and saves its "
                        "best time once the file is free");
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
