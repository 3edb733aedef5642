/*
 * Draws the scrolling grid; the horizontal lines have their own function so a frame can erase them
 * alone.
 */
#include "game/game.h"

namespace naj {

void DrawHorizontalGridLines(Platform& p, int gridOffset, int colour) {
    // Offset 39 ends at y 399, above the floor strip.
    for (int y = gridOffset; y <= gridOffset + 360; y += kGridSpacing)
        p.DrawLine(Point{190, y}, Point{430, y}, colour);
}

void DrawGrid(Platform& p, int gridOffset, int verticalTop, int colour) {
    DrawHorizontalGridLines(p, gridOffset, colour);
    for (int x = 210; x <= 410; x += kGridSpacing)
        p.DrawLine(Point{x, verticalTop}, Point{x, 400}, colour);
}

}  // namespace naj
