// One frame of play: the face slides, the ball falls, both are drawn under the grid, the clock
// is brought up to date, the frame waits for the next tick, the moving images are erased, and the
// frame ends with the collision test and one key.
#include <algorithm>

#include "game/game.h"
#include "runtime/numeric.h"

namespace naj {

namespace {

const char kRightArrow[] = {'\0', 'M'};
const char kLeftArrow[] = {'\0', 'K'};
bool IsKey(const std::string& key, const char (&code)[2]) {
    return key.size() == 2 && key[0] == code[0] && key[1] == code[1];
}

const FaceBuffer& FaceSprite(const Game& g, int look) {
    switch (look) {
        case 1:
            return g.sprites.FaceLookRight;
        case 2:
            return g.sprites.FaceLookLeft;
        default:
            return g.sprites.FaceLookUp;
    }
}

const BallBuffer& BallOfKind(const Game& g, int kind) {
    switch (kind) {
        case 1:
            return g.sprites.BallMagenta;
        case 2:
            return g.sprites.BallRed;
        case 3:
            return g.sprites.BallBrown;
        case 4:
            return g.sprites.BallLightRed;
        case 5:
            return g.sprites.BallYellow;
        case 6:
            return g.sprites.BallGreen;
        default:
            return g.sprites.BallLightBlue;
    }
}

// Only inside the hit zone can the ball hit. At level 1 a ball that only grazes the face's edge
// above y 362 passes; otherwise the hit range is d = ballX - faceX from -48 to 46.
bool BallHitsFace(const GameState& s) {
    if (s.ballY < 290 || s.ballY > 369) return false;
    const int d = s.ballX - s.faceX;
    if (s.fallSpeed < 11 && s.ballY < 362 && ((d >= -48 && d <= -46) || (d >= 41 && d <= 43)))
        return false;
    return d >= -48 && d <= 46;
}

}  // namespace

FrameResult PlayFrame(Game& g) {
    Platform& p = g.p;
    GameState& s = g.s;

    // 1. The level indicator, and the faster grid from level 3 on.
    DrawLevelIndicator(g);
    if (s.level == 3) s.gridStep = 6;

    // 2. Slide the face; a wall stops it.
    s.faceX = static_cast<int16_t>(s.faceX + s.faceVelocity);
    if (s.faceX <= 191) {
        s.faceX = 191;
        s.faceVelocity = 0;
    } else if (s.faceX > 382) {
        s.faceX = 382;
        s.faceVelocity = 0;
    }

    // 3. and 4. Move the ball; launch a new one when it has gone far enough.
    s.ballY = static_cast<int16_t>(s.ballY + s.fallSpeed);
    if (s.ballY >= s.nextBallY) {
        const double r1 = p.Random();
        const double r2 = p.Random();
        const double r3 = p.Random();
        s.nextBallY = static_cast<int16_t>(380 + Floor(100 * r1) + s.fallSpeed);
        s.ballY = 1;
        s.ballX = static_cast<int16_t>(192 + 10 * Floor(19 * r2));
        s.ballKind = static_cast<int16_t>(1 + Floor(7 * r3));
        g.sprites.FallingBall = BallOfKind(g, s.ballKind);
    }

    // 5. Scroll the grid.
    s.gridOffset = static_cast<int16_t>(s.gridOffset + s.gridStep);
    if (s.gridOffset >= kGridSpacing)
        s.gridOffset = static_cast<int16_t>(s.gridOffset - kGridSpacing);

    // 6. The ball, while it is above the floor.
    if (s.ballY <= 364) p.PutSprite(s.ballX, s.ballY, g.sprites.FallingBall, PutAction::Copy);

    // 7. The face, looking at the ball.
    if (s.faceX <= s.ballX - 50) {
        s.faceLook = 1;
    } else if (s.faceX >= s.ballX + 48) {
        s.faceLook = 2;
    } else {
        s.faceLook = 3;
    }
    p.PutSprite(s.faceX, 320, FaceSprite(g, s.faceLook), PutAction::Copy);

    // 8. The floor strip covers a ball that has reached it.
    if (s.ballY > 355) p.DrawLine(Point{178, 402}, Point{443, 412}, 1, LineForm::FilledBox);

    // 9. and 10. The grid over everything.
    DrawGrid(p, s.gridOffset, 0, 7);

    // 11. to 13. The clock, the wait for the next tick, the clock's display.
    UpdateClock(g);
    p.Delay(s.frameDelay);
    ShowClock(g);

    // 14. Erase the ball.
    if (s.ballY <= 364) p.PutSprite(s.ballX, s.ballY, g.sprites.FallingBall, PutAction::Xor);

    // 15. Steer with the key read in the previous frame; a sliding face ignores keys.
    if (s.faceVelocity == 0) {
        if (IsKey(s.keyText, kRightArrow)) {
            s.faceVelocity = static_cast<int16_t>(s.level + 9);
        } else if (IsKey(s.keyText, kLeftArrow)) {
            s.faceVelocity = static_cast<int16_t>(-(9 + s.level));
        }
    }

    // 16. and 17. Erase the face and the horizontal grid lines.
    p.PutSprite(s.faceX, 320, FaceSprite(g, s.faceLook), PutAction::Xor);
    DrawHorizontalGridLines(p, s.gridOffset, 0);

    // 18. The collision test.
    if (BallHitsFace(s)) return FrameResult::Hit;

    // 19. One key, without waiting.
    s.keyText = p.ReadKey();
    if (s.keyText.size() == 1 && s.keyText[0] == 27) return FrameResult::Quit;
    return FrameResult::Continue;
}

}  // namespace naj
