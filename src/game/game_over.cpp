// After a hit: the sound, the frozen collision with its burst, the final time, the best time,
// and the rings that pulse until a key.
#include "game/game.h"
#include "runtime/format.h"
#include "runtime/numeric.h"

namespace naj {

namespace {

void Rings(Platform& p, int x, int y, bool rainbow) {
    for (int i = 1; i <= 8; ++i) p.DrawCircle(x, y, 2 * i, rainbow ? i : 9);
}

}  // namespace

void GameOver(Game& g, int16_t gridOffset, int16_t ballX, int16_t ballY, int16_t faceX,
              const std::string& secondsText, int16_t clockMinutes) {
    Platform& p = g.p;
    p.PlayNoteString("MBO6C64O1C16");
    p.DisableTicks();

    const int hitX = static_cast<int>(RoundHalfEven((ballX + faceX) / 2.0 + 22));
    const int hitY = static_cast<int>(RoundHalfEven((ballY + 320) / 2.0 + 20));
    if (g.observer) g.observer->GameOverShown(g.p.ticksSinceStart(), g.s, hitX, hitY);

    p.PutSprite(ballX, ballY, g.sprites.FallingBall, PutAction::Copy);
    if (ballY > 355) p.DrawLine(Point{178, 402}, Point{443, 412}, 1, LineForm::FilledBox);
    p.PutSprite(faceX, 320, g.sprites.FaceLookUp, PutAction::Xor);

    p.DrawCircle(hitX, hitY, 4, 12);
    p.FloodFill(hitX, hitY, 12);
    // Fifteen spokes: equal negative angles draw only the radius line.
    for (float a = 0.00001f; a <= 6.273f; a += 0.423949f) {
        p.DrawCircle(hitX, hitY, 14, 14, -static_cast<double>(a), -static_cast<double>(a));
    }

    DrawGrid(p, gridOffset, 1, 7);

    int16_t timeX = 32;
    g.Text(FormatNumber("##:", clockMinutes) + secondsText, timeX, 207, 14, 32);

    ShowAndSaveBestTime(g);

    std::string key;
    while (p.KeyWaiting()) key = p.ReadKey();
    for (;;) {
        if (p.KeyWaiting()) break;
        Rings(p, hitX, hitY, true);
        p.Delay(0.2);
        key = p.ReadKey();
        if (!key.empty()) break;
        Rings(p, hitX, hitY, false);
        p.Delay(0.2);
    }

    LoadBestTime(g);
    if (key.size() == 1 && key[0] == 27) p.EndProgram();
    p.ClearScreen();
}

}  // namespace naj
