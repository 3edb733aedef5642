// The sprites are drawn once in the top-left corner of the visible screen and captured from there.
// The game keeps no picture files.
#include "assets/sprites.h"

#include <optional>

#include "runtime/platform.h"

namespace naj {

namespace {

// A solid disc of colour c, 45 x 45, on a cleared screen.
void DrawBall(Platform& p, int c) {
    p.ClearScreen();
    p.DrawCircle(22, 22, 22, c);
    p.FloodFill(22, 22, c);
}

// Both eyes yellow again. Each paint starts on the black ring of the pupil drawn before, so the
// old pupil turns yellow with the rest of the eye.
void PaintEyes(Platform& p) {
    p.DrawCircle(12, 15, 5, 14);
    p.FloodFill(12, 15, 14);
    p.DrawCircle(34, 15, 5, 14);
    p.FloodFill(34, 15, 14);
}

// Two pupils: radius-2 rings, then filled black.
void DrawPupils(Platform& p, Point first, Point second) {
    p.DrawCircle(first.x, first.y, 2, 0);
    p.DrawCircle(second.x, second.y, 2, 0);
    p.FloodFill(second.x, second.y, 0);
    p.FloodFill(first.x, first.y, 0);
}

}  // namespace

void BuildSprites(Platform& p, Sprites& sprites) {
    p.SetGraphicsMode();
    p.SetPaletteEntry(0, 0);
    p.SetPaletteEntry(1, 1);

    DrawBall(p, 4);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallRed);
    p.CaptureSprite(0, 0, 44, 44, sprites.FallingBall);
    DrawBall(p, 5);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallMagenta);
    DrawBall(p, 2);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallGreen);
    DrawBall(p, 9);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallLightBlue);
    DrawBall(p, 6);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallBrown);
    DrawBall(p, 14);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallYellow);
    DrawBall(p, 12);
    p.CaptureSprite(0, 0, 44, 44, sprites.BallLightRed);

    // The face looking right: blue head, yellow eyes, red mouth.
    p.ClearScreen();
    p.DrawCircle(24, 24, 24, 1);
    p.FloodFill(23, 24, 1);
    p.DrawCircle(12, 15, 5, 14);
    p.FloodFill(12, 15, 14);
    p.DrawCircle(34, 15, 5, 14);
    p.FloodFill(34, 15, 14);
    p.DrawLine(Point{16, 35}, Point{30, 36}, 12, LineForm::FilledBox);
    p.DrawCircle(36, 14, 2, 0);
    p.DrawCircle(14, 14, 2, 0);
    // The rim turns light grey after the head was filled, so the inside stays blue.
    p.DrawCircle(24, 24, 24, 7);
    p.FloodFill(14, 14, 0);
    p.FloodFill(36, 14, 0);
    // The nose: a yellow slanted stroke, and a base in the draw colour, which is still white.
    p.PlotPoint(24, 20, 14);
    p.DrawLine(std::nullopt, Point{21, 28}, 14);
    p.DrawLine(Point{21, 28}, Point{25, 28});
    p.CaptureSprite(0, 0, 48, 48, sprites.FaceLookRight);

    // The other two faces repaint the eyes over the one before.
    PaintEyes(p);
    DrawPupils(p, {32, 14}, {10, 14});
    p.CaptureSprite(0, 0, 48, 48, sprites.FaceLookLeft);

    PaintEyes(p);
    DrawPupils(p, {34, 13}, {12, 13});
    p.CaptureSprite(0, 0, 48, 48, sprites.FaceLookUp);

    // The level indicator's segments. The white start point is covered by the closing stroke.
    p.ClearScreen();
    p.PlotPoint(0, 3);
    p.RunShapeString("C12E3R22F3G3L22H3");
    p.FloodFill(2, 4, 12);
    p.CaptureSprite(0, 0, 28, 6, sprites.SegmentHorizontal);
    p.PutSprite(0, 0, sprites.SegmentHorizontal, PutAction::Xor);

    p.PlotPoint(3, 0);
    p.RunShapeString("C12F3D30G3H3U30E3");
    p.FloodFill(4, 2, 12);
    p.CaptureSprite(0, 0, 6, 36, sprites.SegmentVertical);
}

}  // namespace naj
