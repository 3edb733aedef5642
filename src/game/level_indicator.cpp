// The level number as a light-red seven-segment display in the right-hand panel, drawn from
// scratch every time: the box is wiped, the segments are put with exclusive-or (so their corners
// never cut a neighbour) and the dot is filled.
#include <array>
#include <initializer_list>

#include "game/game.h"
#include "runtime/numeric.h"

namespace naj {

namespace {

enum Segment { Top, Middle, Bottom, UpperLeft, LowerLeft, UpperRight, LowerRight };

struct SegmentPlace {
    bool horizontal;
    Point at;
};

constexpr std::array<SegmentPlace, 7> kPlaces = {{
    {true, {523, 197}},   // top
    {true, {523, 234}},   // middle
    {true, {523, 273}},   // bottom
    {false, {517, 200}},  // upper left
    {false, {517, 238}},  // lower left
    {false, {550, 200}},  // upper right
    {false, {550, 238}},  // lower right
}};

// The segments of each units digit in the order they are put.
const std::initializer_list<Segment> kDigits[10] = {
    {LowerLeft, UpperRight, UpperLeft, LowerRight, Top, Bottom},
    {UpperRight, LowerRight},
    {LowerLeft, UpperRight, Middle, Top, Bottom},
    {UpperRight, LowerRight, Middle, Top, Bottom},
    {UpperLeft, LowerRight, Middle, UpperRight},
    {UpperLeft, LowerRight, Middle, Top, Bottom},
    {LowerLeft, UpperLeft, LowerRight, Middle, Top, Bottom},
    {UpperRight, LowerRight, Top},
    {LowerLeft, UpperRight, UpperLeft, LowerRight, Middle, Top, Bottom},
    {UpperRight, UpperLeft, LowerRight, Middle, Top, Bottom},
};

}  // namespace

void DrawLevelIndicator(Game& g) {
    Platform& p = g.p;
    p.DrawLine(Point{477, 180}, Point{582, 288}, 0, LineForm::FilledBox);
    if (g.s.level > 9) {
        p.PutSprite(495, 200, g.sprites.SegmentVertical, PutAction::Xor);
        p.PutSprite(495, 238, g.sprites.SegmentVertical, PutAction::Xor);
    }
    for (Segment segment : kDigits[Mod(g.s.level, 10)]) {
        const SegmentPlace& place = kPlaces[segment];
        if (place.horizontal) {
            p.PutSprite(place.at.x, place.at.y, g.sprites.SegmentHorizontal, PutAction::Xor);
        } else {
            p.PutSprite(place.at.x, place.at.y, g.sprites.SegmentVertical, PutAction::Xor);
        }
    }
    p.DrawCircle(570, 273, 4, 12);
    p.FloodFill(570, 273, 12);
}

}  // namespace naj
