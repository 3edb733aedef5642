// One run of the game: the platform it plays on, its state, its sprites and its fonts.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assets/fonts.h"
#include "assets/sprites.h"
#include "game/game_state.h"
#include "runtime/platform.h"

namespace naj {

// Watches a run from outside (the trace, the per-game summary, the page's events); the game does
// not depend on it. Each call has the ticks since the start at that moment.
class GameObserver {
  public:
    virtual ~GameObserver() = default;
    virtual void TitleShown(int64_t /*tick*/, const GameState&) {}
    virtual void PlayStarted(int64_t /*tick*/, const GameState&) {}
    virtual void FrameDone(int64_t /*tick*/, const GameState&, FrameResult) {}
    virtual void GameOverShown(int64_t /*tick*/, const GameState&, int /*hitX*/, int /*hitY*/) {}
    virtual void RecordSaved(int64_t /*tick*/, int /*minutes*/, int /*tenths*/) {}
};

struct Game {
    explicit Game(Platform& platform, GameObserver* watcher = nullptr)
        : p(platform), observer(watcher) {}

    Platform& p;
    GameObserver* observer;
    GameState s;
    Sprites sprites;
    Fonts fonts;
    // A best time that this copy could not write, another copy holding the file: kept, and
    // written at the next open of the file that is this copy's.
    struct Time {
        int minutes;
        int tenths;
    };
    std::optional<Time> unsaved;

    // DrawText with the run's fonts and remembered settings.
    void Text(std::string_view text, int16_t& x, int y, int colourCode, int sizeCode) {
        DrawText(p, fonts, s.text, text, x, y, colourCode, sizeCode);
    }
};

// The program: start-up, then one game after another until the player leaves. Ends only through
// EndProgram.
[[noreturn]] void RunProgram(Game& g);

// The pieces of a run, in the order the program uses them.
void StartUp(Game& g);
void CalibrateFrameDelay(Game& g);
void ShowTitleScreen(Game& g);
void DrawLevelIndicator(Game& g);
void DrawPlayLabels(Game& g);
// After the title screen: the level indicator, the counters, the event on, the labels.
void BeginGame(Game& g);
FrameResult PlayFrame(Game& g);
void SecondTick(GameState& s);
void UpdateClock(Game& g);
void ShowClock(Game& g);
void GameOver(Game& g, int16_t gridOffset, int16_t ballX, int16_t ballY, int16_t faceX,
              const std::string& secondsText, int16_t clockMinutes);
void LoadBestTime(Game& g);
void ShowAndSaveBestTime(Game& g);

// NAJ.CAS is read and written in records of this many bytes, of which the game uses the first:
// the minutes, then the tenths, each a 16-bit integer.
inline constexpr int kBestTimeRecordLength = 4;

// A best time as NAJ.CAS holds it: the whole minutes, then the tenths of a second within the
// minute. Times compare as the game compares them: the minutes first.
struct BestTime {
    int minutes = 0;
    int tenths = 0;
    auto operator<=>(const BestTime&) const = default;
};
// The best time that the bytes of NAJ.CAS hold (its first record); nullopt for fewer bytes than a
// record, which hold none.
std::optional<BestTime> DecodeBestTime(std::string_view bytes);

// The light-grey grid over the field: its lines are this many pixels apart, across and down; the
// horizontal ones scroll down through one spacing and start again.
inline constexpr int kGridSpacing = 40;
// The horizontal lines from `gridOffset` down, then the vertical ones from `verticalTop` to the
// floor.
void DrawHorizontalGridLines(Platform& p, int gridOffset, int colour);
void DrawGrid(Platform& p, int gridOffset, int verticalTop, int colour);

// Seconds of the time of day from `start` to `now`, also when midnight lies between them.
double SecondsSince(double now, double start);

}  // namespace naj
