// The title screen, drawn before every game: the lasting background of the play screen, the
// best time, the level indicator and the credit line; the face looks around until a key, hops,
// and the game clock starts.
#include "game/game.h"

namespace naj {

void ShowTitleScreen(Game& g) {
    Platform& p = g.p;
    GameState& s = g.s;
    Sprites& sp = g.sprites;

    // The background.
    const int bandHeight = 480 / 14;
    for (int c = 14, y = 0; c >= 1; --c, y += bandHeight + 1) {
        p.DrawLine(Point{0, y}, Point{639, y + bandHeight}, c, LineForm::FilledBox);
    }
    p.DrawLine(Point{178, 0}, Point{443, 490}, 0, LineForm::FilledBox);
    p.DrawLine(Point{472, 175}, Point{587, 293}, 49, LineForm::FilledBox);
    p.DrawLine(Point{477, 180}, Point{582, 288}, 0, LineForm::FilledBox);
    p.DrawLine(Point{178, 0}, Point{435, 0}, 1);
    p.DrawLine(Point{178, 0}, Point{189, 410}, 1, LineForm::FilledBox);
    p.DrawLine(Point{432, 0}, Point{443, 410}, 1, LineForm::FilledBox);
    p.DrawLine(Point{178, 402}, Point{443, 490}, 1, LineForm::FilledBox);
    p.CaptureSprite(178, 402, 250, 422, sp.FloorPatch);
    DrawGrid(p, 0, 1, 7);

    // The panels and the credit line.
    s.level = 1;
    ShowAndSaveBestTime(g);
    DrawLevelIndicator(g);
    int16_t creditX = 165;
    g.Text("Narejeno po igri <TROMBOLINO> na ORB.7", creditX, 470, 0, 8);
    if (g.observer) g.observer->TitleShown(g.p.ticksSinceStart(), s);

    // The face looks up, left, up, right... until a key.
    while (p.KeyWaiting()) p.ReadKey();
    int direction = 1;
    int step = -1;
    while (!p.KeyWaiting()) {
        direction += step;
        if (direction == -1) step = 1;
        if (direction == 1) step = -1;
        const FaceBuffer& face = direction == 1    ? sp.FaceLookRight
                                 : direction == -1 ? sp.FaceLookLeft
                                                   : sp.FaceLookUp;
        p.PutSprite(287, 350, face, PutAction::Copy);
        p.Delay(0.5);
    }

    // The hop.
    p.DrawLine(Point{287, 350}, Point{335, 398}, 0, LineForm::FilledBox);
    for (int y = 350; y >= 320; y -= 5) {
        p.PutSprite(287, y, sp.FaceLookUp, PutAction::Xor);
        p.Delay(0.035);
        p.DrawLine(Point{290, 1}, Point{290, 400}, 7);
        p.DrawLine(Point{330, 1}, Point{330, 400}, 7);
        p.PutSprite(287, y, sp.FaceLookUp, PutAction::Xor);
    }
    const std::string key = p.ReadKey();
    DrawGrid(p, 0, 0, 0);
    s.clockStart = p.ClockSeconds();
    if (key.size() == 1 && key[0] == 27) p.EndProgram();
}

}  // namespace naj
