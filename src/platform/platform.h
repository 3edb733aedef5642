// The services as the game sees them: one object that owns the surface, the clock, the
// one-second event, the random numbers, the key queue, the sound state and the record file, and
// that runs a pending one-second event at the entry of every call and between edges in waits.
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
#include "platform/keys.h"
#include "platform/record_file.h"
#include "platform/sound.h"
#include "platform/surface.h"

namespace naj {

class Platform {
  public:
    // `recordPath` is where the file the game calls "NAJ.CAS" lives.
    Platform(Backend& backend, std::string recordPath = "NAJ.CAS");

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
    ScreenSurface& mutableSurface() { return surface_; }
    int64_t ticksSinceStart() const { return clock_.ticksSinceStart(); }
    const TickEvent& tickEvent() const { return event_; }
    const SoundState& soundState() const { return sound_; }
    const std::string& recordPath() const { return recordPath_; }
    Backend& backend() { return backend_; }

  private:
    // On the real clock edges may have come since the last wait; then a pending event runs.
    void SafePoint() {
        if (realTime_) PassMissedEdges();
        if (event_.pending()) event_.RunPending();
    }
    void PassMissedEdges();
    void Drew() { changed_ = true; }
    void Present();
    // Waits for `n` tick edges, running a pending event after each.
    void WaitEdges(int64_t n);
    // Waits until run time `t`, passing the edges on the way.
    void WaitUntilTime(int64_t t);
    void PassEdge();
    void CheckBreak();
    // Places a tone on the time line after the ones queued, waiting for an edge first when the
    // speaker has been idle.
    void QueueTone(const Tone& tone);

    Backend& backend_;
    const bool realTime_;
    std::string recordPath_;
    ScreenSurface surface_;
    TickClock clock_;
    TickEvent event_;
    RandomGenerator random_;
    KeyQueue keys_;
    SoundState sound_;
    std::vector<Tone> parsed_;
    int64_t soundEnd_ = INT64_MIN / 4;  // run time at which the last queued tone ends (long ago)
    int64_t lastToneStart_ = -1;        // of the last queued tone
    int lastToneSoundTicks_ = 0;
    RecordFile file_;
    bool changed_ = true;
    bool ended_ = false;
};

}  // namespace naj
