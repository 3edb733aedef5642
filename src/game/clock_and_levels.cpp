// The one-second event that raises the level, and the game clock in the small and big displays.
#include "game/game.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "runtime/numeric.h"

namespace naj {

void SecondTick(GameState& s) {
    ++s.levelTicks;
    if (s.levelTicks == s.levelLength) {
        s.fallSpeed = static_cast<int16_t>(s.fallSpeed + 4);
        s.levelTicks = 0;
        ++s.level;
        s.levelLength = static_cast<int16_t>(s.levelLength - 5);
        if (s.levelLength < 10) s.levelLength = 10;
    }
}

// The time of day falls back to 0 at midnight; a game that runs across it goes on counting from
// where it was instead of showing a negative time.
double SecondsSince(double now, double start) {
    double d = now - start;
    if (d < 0) d += static_cast<double>(kTicksPerDay) * kTickSeconds;
    return d;
}

void UpdateClock(Game& g) {
    g.s.clockSeconds = RoundDecimals(SecondsSince(g.p.ClockSeconds(), g.s.clockStart), 1);
}

void ShowClock(Game& g) {
    Platform& p = g.p;
    GameState& s = g.s;
    s.smallClockX = 341;
    s.smallClockY = 450;
    s.smallClockColour = 14;
    p.PutSprite(338, 448, g.sprites.FloorPatch, PutAction::Copy);
    p.DrawLine(Point{331, 449}, Point{370, 447}, 1, LineForm::FilledBox);
    if (s.clockSeconds >= 60) {
        ++s.clockMinutes;
        s.clockSeconds = 0;
        s.clockStart = p.ClockSeconds();
        p.DrawLine(Point{32, 210}, Point{64, 242}, 8, LineForm::FilledBox);
        p.DrawLine(Point{315, 449}, Point{339, 467}, 1, LineForm::FilledBox);
        int16_t minutesX = 315;
        g.Text(FormatNumber("##:", s.clockMinutes), minutesX, s.smallClockY - 2, s.smallClockColour,
               16);
        s.secondsText = "00.0";
    } else {
        s.secondsText = FormatNumber("##.#", s.clockSeconds);
    }
    s.secondsText = ReplaceAny(s.secondsText, " ", "0");
    g.Text(s.secondsText, s.smallClockX, s.smallClockY - 2, s.smallClockColour, 16);
    if (s.frameDelay > 0) {
        p.DrawLine(Point{78, 210}, Point{155, 242}, 8, LineForm::FilledBox);
        int16_t bigX = 32;
        g.Text(FormatNumber("##:", s.clockMinutes) + s.secondsText, bigX, 207, 12, 32);
    }
}

}  // namespace naj
