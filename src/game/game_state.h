// The game's scalar state: one structure that every procedure of the game reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "assets/text_renderer.h"

namespace naj {

enum class FrameResult { Continue, Hit, Quit };

struct GameState {
    // Levels.
    int16_t level = 0;        // 1 at each new game, +1 at each level change
    int16_t fallSpeed = 0;    // pixels the ball falls per frame: 8, then +4 a level
    int16_t levelLength = 0;  // periods the level lasts: 30, then 5 less, never below 10
    int16_t levelTicks = 0;   // periods elapsed in the current level
    double frameDelay = 0;    // the wait that ends a frame; above 0 also shows the big clock

    // The game clock.
    double clockStart = 0;     // time of day at which the current minute began
    int16_t clockMinutes = 0;  // whole minutes
    double clockSeconds = 0;   // seconds within the minute, whole tenths
    std::string secondsText;   // clockSeconds as shown, such as 07.4

    // The ball, the grid and the face.
    int16_t ballX = 0, ballY = 0;  // upper-left corner of the falling ball
    int16_t nextBallY = 0;         // the next ball is launched when ballY reaches this
    int16_t ballKind = 0;          // colour kind 1..7 of the ball last launched
    int16_t gridOffset = 0;        // scroll position 0..39 of the horizontal grid lines
    int16_t gridStep = 0;          // 4, then 6 from level 3 on
    int16_t faceX = 0;             // left edge of the face, 191..382
    int16_t faceVelocity = 0;      // 0 at rest
    int16_t faceLook = 0;          // 1 right, 2 left, 3 up: the sprite the frame drew
    std::string keyText;           // the last key the play loop read; never reset

    // The small clock's place and colour, set in every frame.
    int16_t smallClockX = 0, smallClockY = 0, smallClockColour = 0;

    // The best time as loaded from the record file.
    int16_t bestMinutes = 0;
    float bestSeconds = 0;  // tenths / 10

    // The text renderer's remembered size settings.
    TextSettings text;
};

}  // namespace naj
