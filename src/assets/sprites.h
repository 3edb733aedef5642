// The thirteen sprites drawn and captured at start-up, and the floor patch the title screen
// captures, in fixed buffers whose capacities are part of the game: the play loop copies a whole
// 601-element ball buffer into FallingBall.
#pragma once

#include <array>
#include <cstdint>

namespace naj {

class Platform;

using BallBuffer = std::array<int16_t, 601>;
using FaceBuffer = std::array<int16_t, 721>;
using SegmentBuffer = std::array<int16_t, 80>;
using PatchBuffer = std::array<int16_t, 560>;

struct Sprites {
    BallBuffer BallRed{}, FallingBall{}, BallMagenta{}, BallGreen{}, BallLightBlue{}, BallBrown{},
        BallYellow{}, BallLightRed{};
    FaceBuffer FaceLookRight{}, FaceLookLeft{}, FaceLookUp{};
    SegmentBuffer SegmentHorizontal{}, SegmentVertical{};
    PatchBuffer FloorPatch{};  // captured by the title screen before every game
};

// Enters the graphics mode and draws and captures the sprites on the visible screen.
void BuildSprites(Platform& p, Sprites& sprites);

}  // namespace naj
