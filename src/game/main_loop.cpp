// Start-up, the loop of games and the labels of the play screen.
#include <cmath>

#include "game/game.h"
#include "runtime/numeric.h"

namespace naj {

void StartUp(Game& g) {
    Platform& p = g.p;
    p.Randomize(p.ClockSeconds());
    p.SetTickHandler(1, [&g] { SecondTick(g.s); });
    LoadFonts(p, g.fonts);
    g.s.frameDelay = 0.028;
    CalibrateFrameDelay(g);
    BuildSprites(p, g.sprites);
    LoadBestTime(g);
    p.SetColours(14, 0, 6);
}

void CalibrateFrameDelay(Game& g) {
    const double t0 = g.p.ClockSeconds();
    for (int16_t i = 1; i <= 1000; ++i) {
        // Only the time the powers take matters; volatile keeps the loop from being optimised away.
        volatile double power = std::pow(static_cast<double>(i), 2.0);
        (void)power;
    }
    const double dt = g.p.ClockSeconds() - t0;
    if (0.6f < dt) g.s.frameDelay = 0;
}

namespace {

// Prints a label in the display's cells on the floor's blue: the patch is put with exclusive-or
// around the print, so the printed cells end light grey on blue and nothing else changes.
void PatchedLabel(Game& g, std::initializer_list<Point> patches, int row, int column,
                  std::string_view text) {
    for (Point at : patches) g.p.PutSprite(at.x, at.y, g.sprites.FloorPatch, PutAction::Xor);
    g.p.SetTextCursor(row, column);
    g.p.PrintText(text);
    for (Point at : patches) g.p.PutSprite(at.x, at.y, g.sprites.FloorPatch, PutAction::Xor);
}

}  // namespace

void DrawPlayLabels(Game& g) {
    Platform& p = g.p;
    PatchedLabel(g, {{264, 448}}, 29, 34, "Time: ");
    PatchedLabel(g, {{504, 160}}, 11, 64, " LEVEL ");
    PatchedLabel(g, {{288, 416}}, 27, 37, "\x1b -- \x1a");
    p.DrawLine(Point{296, 423}, Point{328, 423}, 14);
    p.DrawCircle(332, 423, 8, 15);
    p.DrawCircle(292, 423, 8, 15);
    PatchedLabel(g, {{560, 458}, {487, 458}}, 30, 66, "VORTELKAMIN");
    for (int x : {561, 593}) {
        p.PlotPoint(x, 462);
        p.RunShapeString("C15F2E3");
    }
}

void BeginGame(Game& g) {
    GameState& s = g.s;
    DrawLevelIndicator(g);
    s.gridOffset = 0;
    s.clockMinutes = 0;
    s.levelTicks = 0;
    g.p.EnableTicks();
    DrawPlayLabels(g);
    s.nextBallY = 404;
    s.gridStep = 4;
    s.levelLength = 30;
    s.fallSpeed = 8;
    s.level = 1;
    s.faceX = 287;
    s.faceVelocity = 0;
}

void RunProgram(Game& g) {
    Platform& p = g.p;
    GameState& s = g.s;
    StartUp(g);
    for (;;) {
        p.ClearScreen();
        s.ballY = 0;
        s.gridOffset = 0;
        s.ballX = Floor(2 * p.Random()) == 0 ? 243 : 332;
        ShowTitleScreen(g);
        BeginGame(g);
        if (g.observer) g.observer->PlayStarted(g.p.ticksSinceStart(), s);
        FrameResult result;
        do {
            result = PlayFrame(g);
            if (g.observer) g.observer->FrameDone(g.p.ticksSinceStart(), s, result);
        } while (result == FrameResult::Continue);
        if (result == FrameResult::Quit) {
            p.SetTextCursor(15, 38);
            p.PrintText("END");
            p.PrintNewline();
            p.DisableTicks();
            p.EndProgram();
        }
        GameOver(g, s.gridOffset, s.ballX, s.ballY, s.faceX, s.secondsText, s.clockMinutes);
    }
}

}  // namespace naj
