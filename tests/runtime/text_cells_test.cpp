/*
 * Checks how text is put on the pixel surface in cells of 8 by 16 pixels, and how the text cursor
 * moves as it is. Each test gets a new surface in graphics mode from the fixture, sets colours or
 * cursor, prints, and then compares a whole cell, turned into a picture, or single pixels and the
 * state kept in the surface. Rows and columns count from 1 but pixels from 0, so a cell's top left
 * pixel is at 8 * (column - 1), 16 * (row - 1).
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "runtime/surface.h"

namespace naj {
namespace {

// Glyphs of the VGA 8x16 font as the display shows them, '#' a set pixel, rows 0 to 15.
using Picture = std::vector<std::string>;

// Each picture has 16 strings of 8 characters, the shape that Cell builds, so == compares a glyph
// with a printed cell directly.
const Picture kLetterA = {
    "........", "........", "...#....", "..###...", ".##.##..", "##...##.", "##...##.", "#######.",
    "##...##.", "##...##.", "##...##.", "##...##.", "........", "........", "........", "........",
};
const Picture kRightArrow = {
    "........", "........", "........", "........", "........", "...##...", "....##..", "#######.",
    "....##..", "...##...", "........", "........", "........", "........", "........", "........",
};
const Picture kLeftArrow = {
    "........", "........", "........", "........", "........", "..##....", ".##.....", "#######.",
    ".##.....", "..##....", "........", "........", "........", "........", "........", "........",
};

class TextCellsTest : public ::testing::Test {
  protected:
    // The tests lean on what this call leaves: pixels of 0, text colour 15 and the cursor at row
    // 1, column 1.
    TextCellsTest() : surface_(std::make_unique<ScreenSurface>()) { SetGraphicsMode(*surface_); }

    ScreenSurface& s() { return *surface_; }

    // The cell at text row r, column c as a picture of the pixels of one colour.
    Picture Cell(int row, int column, uint8_t colour) const {
        Picture picture;
        for (int y = 0; y < 16; ++y) {
            std::string line;
            for (int x = 0; x < 8; ++x) {
                // Row 3, column 5 reads x 32 to 39 and y 32 to 47.
                const uint8_t p = surface_->at(8 * (column - 1) + x, 16 * (row - 1) + y);
                // A pixel that is neither the asked colour nor 0 becomes '?', so a leftover of
                // another colour fails the comparison instead of passing for background.
                line += p == colour ? '#' : p == 0 ? '.' : '?';
            }
            picture.push_back(line);
        }
        return picture;
    }

    // A colour other than 0 under the text tells a pixel painted black from one left alone.
    void PaintAll(uint8_t colour) { surface_->pixels.fill(colour); }

    std::unique_ptr<ScreenSurface> surface_;
};

TEST_F(TextCellsTest, LetterStandsInTextColourOnABlackCell) {
    PaintAll(9);
    SetColours(s(), 14, 0, 6);
    SetTextCursor(s(), 3, 5);
    PrintText(s(), "A");
    EXPECT_EQ(Cell(3, 5, 6), kLetterA);
    // The neighbours keep what lay under them.
    EXPECT_EQ(s().at(31, 32), 9);
    // The cell ends at x 39 and y 47, so the four probes lie one pixel beyond its left, right, top
    // and bottom edges.
    EXPECT_EQ(s().at(40, 32), 9);
    EXPECT_EQ(s().at(32, 31), 9);
    EXPECT_EQ(s().at(32, 48), 9);
    EXPECT_EQ(s().state.textColumn, 6);
}

TEST_F(TextCellsTest, TextColourAndDrawColourAreIndependent) {
    SetColours(s(), 14, 0, 6);
    PrintText(s(), "A");
    // No colour is given, so the line takes the 14 set above while the letter takes the 6.
    DrawLine(s(), Point{0, 100}, {10, 100});
    EXPECT_EQ(Cell(1, 1, 6), kLetterA);
    EXPECT_EQ(s().at(5, 100), 14);
}

TEST_F(TextCellsTest, BytesTwentySixAndTwentySevenAreTheArrows) {
    SetTextCursor(s(), 11, 1);
    // 0x1B is 27 and 0x1A is 26, so the left arrow comes first. 27 is ASCII's escape and must
    // still print as a glyph.
    PrintText(s(), std::string{'\x1B', '\x1A'});
    EXPECT_EQ(Cell(11, 1, 15), kLeftArrow);
    EXPECT_EQ(Cell(11, 2, 15), kRightArrow);
}

TEST_F(TextCellsTest, SpaceBlanksItsCell) {
    PaintAll(12);
    SetTextCursor(s(), 10, 10);
    PrintText(s(), " ");
    EXPECT_EQ(Cell(10, 10, 15), Picture(16, "........"));
    EXPECT_EQ(s().at(80, 144), 12);
}

TEST_F(TextCellsTest, PrintingWrapsAfterColumnEighty) {
    SetTextCursor(s(), 5, 79);
    // The letters fill columns 79 and 80 of row 5 and column 1 of row 6, which leaves the cursor
    // at column 2.
    PrintText(s(), "AAA");
    EXPECT_EQ(Cell(5, 79, 15), kLetterA);
    EXPECT_EQ(Cell(5, 80, 15), kLetterA);
    EXPECT_EQ(Cell(6, 1, 15), kLetterA);
    EXPECT_EQ(s().state.textRow, 6);
    EXPECT_EQ(s().state.textColumn, 2);
}

TEST_F(TextCellsTest, NewRowBelowRowThirtyScrollsTheWholeSurfaceUp) {
    PlotPoint(s(), 3, 16, 4);     // row 2 moves to row 1
    PlotPoint(s(), 3, 5, 4);      // row 1 leaves the surface
    PlotPoint(s(), 600, 479, 4);  // the bottom row moves up 16 pixel rows
    SetTextCursor(s(), 30, 80);
    PrintText(s(), "AA");
    EXPECT_EQ(s().at(3, 0), 4);
    EXPECT_EQ(s().at(3, 5), 0);
    EXPECT_EQ(s().at(600, 463), 4);
    EXPECT_EQ(Cell(29, 80, 15), kLetterA);
    EXPECT_EQ(Cell(30, 1, 15), kLetterA);
    // The row that comes in at the bottom, y 464 to 479, must be black. x starts at 8 because the
    // second A stands in column 1.
    for (int x = 8; x < kScreenWidth; ++x) {
        for (int y = 464; y < kScreenHeight; ++y) ASSERT_EQ(s().at(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(s().state.textRow, 30);
    EXPECT_EQ(s().state.textColumn, 2);
}

TEST_F(TextCellsTest, NewlineGoesToColumnOneOfTheNextRowAndScrollsAtTheBottom) {
    SetTextCursor(s(), 4, 10);
    PrintNewline(s());
    EXPECT_EQ(s().state.textRow, 5);
    EXPECT_EQ(s().state.textColumn, 1);

    PlotPoint(s(), 7, 20, 2);
    SetTextCursor(s(), 30, 5);
    PrintNewline(s());
    EXPECT_EQ(s().state.textRow, 30);
    EXPECT_EQ(s().state.textColumn, 1);
    // 20 less the 16 pixel rows of one text row is 4.
    EXPECT_EQ(s().at(7, 4), 2);
    EXPECT_EQ(s().at(7, 20), 0);
}

TEST_F(TextCellsTest, CursorKeepsWhatIsLeftOutAndDrawingAndPrintingKeepEachOthersPlace) {
    SetTextCursor(s(), 12, 40);
    SetTextCursor(s(), std::nullopt, 7);
    EXPECT_EQ(s().state.textRow, 12);
    SetTextCursor(s(), 20, std::nullopt);
    EXPECT_EQ(s().state.textColumn, 7);

    PlotPoint(s(), 100, 50);
    PrintText(s(), "AB");
    EXPECT_EQ(s().state.lastPoint, (Point{100, 50}));
    DrawLine(s(), Point{0, 0}, {5, 5});
    EXPECT_EQ(s().state.textRow, 20);
    // Column 7 plus the two letters printed.
    EXPECT_EQ(s().state.textColumn, 9);
}

TEST_F(TextCellsTest, CursorOutsideTheTextGridIsRefused) {
    const std::pair<std::optional<int>, std::optional<int>> positions[] = {
        {0, 1}, {31, 1}, {1, 0}, {1, 81}, {std::nullopt, 81}, {-3, std::nullopt}};
    // One coordinate outside 1 to 30 or 1 to 80 is enough, also with the other left out. In a
    // failure's text -99 stands for a coordinate left out.
    for (auto [row, column] : positions) {
        try {
            SetTextCursor(s(), row, column);
            ADD_FAILURE() << "not refused: " << row.value_or(-99) << ", " << column.value_or(-99);
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), 5);
        }
    }
    SetTextCursor(s(), 30, 80);  // the far corner is in range
}

}  // namespace
}  // namespace naj
