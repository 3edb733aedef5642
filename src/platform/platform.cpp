#include "platform/platform.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/shapes.h"

namespace naj {

Platform::Platform(Backend& backend, std::string recordPath)
    : backend_(backend),
      realTime_(backend.RealTime()),
      recordPath_(std::move(recordPath)),
      clock_(backend.StartNanosSinceMidnight()) {
    // Keys that stand at tick 0 are in the queue before the program does anything.
    backend_.DeliverKeys(0, keys_);
}

// Edges that came while the game was busy outside a wait (a frame that took longer than a tick)
// are passed at the next service call.
void Platform::PassMissedEdges() {
    const int64_t now = backend_.Now();
    while (clock_.nextEdgeTime() <= now) {
        backend_.MissedTick(clock_.ticksSinceStart() + 1);
        PassEdge();
    }
}

void Platform::PassEdge() {
    clock_.AdvanceOneEdge();
    const int64_t tick = clock_.ticksSinceStart();
    backend_.DeliverKeys(tick, keys_);
    event_.OnEdge();
    if (backend_.AtEdge(tick, surface_)) EndProgram();
}

void Platform::Present() {
    backend_.Present(surface_, changed_);
    changed_ = false;
}

void Platform::WaitEdges(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (backend_.QuitRequested()) EndProgram();
        backend_.WaitUntil(clock_.nextEdgeTime());
        if (backend_.QuitRequested()) EndProgram();
        PassEdge();
        event_.RunPending();
    }
}

void Platform::WaitUntilTime(int64_t t) {
    while (clock_.nextEdgeTime() <= t) WaitEdges(1);
    if (backend_.QuitRequested()) EndProgram();
    backend_.WaitUntil(t);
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
    naj::FloodFill(surface_, x, y, fillColour, borderColour);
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
        // The queued tones play to their end before the program stops.
        const int64_t drained = backend_.SoundDrainedAt(soundEnd_);
        event_.DisableTicks();
        Present();
        if (drained > backend_.Now()) backend_.WaitUntil(drained);
        if (file_.isOpen()) file_.CloseRecordFile();
        backend_.Finish(0, clock_.ticksSinceStart());
    }
    throw ProgramEnd{0};
}

// Shape strings, note strings and the beep.

void Platform::RunShapeString(std::string_view text) {
    SafePoint();
    naj::RunShapeString(surface_, text);
    Drew();
}

void Platform::QueueTone(const Tone& tone) {
    const int64_t now = backend_.Now();
    // A speaker that has stood silent for a while starts its next tone on a clock edge.
    if (now - soundEnd_ >= SoundTicksToNanos(kIdleSoundTicks)) {
        Present();
        WaitEdges(1);
    }
    ScheduledTone st{tone, std::max(backend_.Now(), soundEnd_)};
    // A full queue makes the caller wait until the speaker has taken the oldest tone.
    while (!backend_.Tones().Push(st)) {
        ScheduledTone oldest;
        if (!backend_.Tones().Peek(oldest)) break;
        WaitUntilTime(std::max(oldest.startNanos + 1, backend_.Now() + 1000000));
    }
    lastToneStart_ = st.startNanos;
    lastToneSoundTicks_ = tone.soundTicks;
    soundEnd_ = st.endNanos();
}

void Platform::PlayNoteString(std::string_view text) {
    SafePoint();
    parsed_.clear();
    ParseNoteString(text, sound_, parsed_);
    for (const Tone& tone : parsed_) QueueTone(tone);
    if (!sound_.background && lastToneStart_ >= 0) {
        // In the foreground the call returns once the last note has at most ten sound ticks of
        // its sounding part left.
        const int64_t ticks = std::max(0, lastToneSoundTicks_ - kForegroundTailTicks);
        const int64_t until = lastToneStart_ + SoundTicksToNanos(ticks);
        if (until > backend_.Now()) {
            Present();
            WaitUntilTime(until);
        }
    }
}

void Platform::Beep() {
    SafePoint();
    QueueTone(Tone{kBeepDivisor, kBeepSoundTicks, 0});
    Present();
    WaitEdges(kBeepWaitEdges);
}

// Time, waits, the one-second event and random numbers.

double Platform::ClockSeconds() {
    SafePoint();
    return clock_.ClockSeconds();
}

void Platform::Delay(double seconds) {
    SafePoint();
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
    if (backend_.BreakRequested()) {
        keys_.Clear();
        EndProgram();
    }
}

bool Platform::KeyWaiting() {
    SafePoint();
    return keys_.KeyWaiting();
}

std::string Platform::ReadKey() {
    SafePoint();
    CheckBreak();
    return keys_.ReadKey();
}

void Platform::OpenRecordFile(std::string_view name, int recordLength) {
    SafePoint();
    file_.OpenRecordFile(name == "NAJ.CAS" ? recordPath_ : std::string(name), recordLength);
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
