// The terminal display's cells: what is written for a change, and the
// 256-colour approximation.
#include <gtest/gtest.h>

#include "screen/terminal_cells.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

constexpr Rgb8 kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

CellGrid grid(uint32_t columns, uint32_t rows, Cell fill) {
    return {columns, rows, std::vector<Cell>(std::size_t{columns} * rows, fill)};
}
void set(CellGrid& g, uint32_t column, uint32_t row, Cell cell) { g.cells[std::size_t{row} * g.columns + column] = cell; }

const char* const kBlock = "\xE2\x96\x80";

TEST(TerminalCells, WritesOnlyWhatChanged) {
    const Cell black{kBlack, kBlack};
    const Cell red_over_blue{kRed, kBlue};
    const CellGrid shown = grid(4, 3, black);

    EXPECT_EQ(cell_updates(shown, shown, ColourDepth::kTrueColour, true), "") << "nothing changed: no bytes";

    CellGrid one = shown;
    set(one, 2, 1, red_over_blue);
    EXPECT_EQ(cell_updates(shown, one, ColourDepth::kTrueColour, true),
              std::string("\033[2;3H\033[38;2;255;0;0;48;2;0;0;255m") + kBlock);

    // Neighbours share one cursor move and the pen; a gap costs a new move.
    CellGrid three = shown;
    set(three, 0, 2, red_over_blue);
    set(three, 1, 2, red_over_blue);
    set(three, 3, 2, red_over_blue);
    EXPECT_EQ(cell_updates(shown, three, ColourDepth::kTrueColour, true),
              std::string("\033[3;1H\033[38;2;255;0;0;48;2;0;0;255m") + kBlock + kBlock + "\033[3;4H" + kBlock);

    // A one-colour cell is a space on that background.
    CellGrid flat = shown;
    set(flat, 0, 0, {kRed, kRed});
    EXPECT_EQ(cell_updates(shown, flat, ColourDepth::kTrueColour, true), "\033[1;1H\033[48;2;255;0;0m ");

    // Without UTF-8 the half block is code page 437's byte.
    EXPECT_EQ(cell_updates(shown, one, ColourDepth::k256, false), "\033[2;3H\033[38;5;196;48;5;21m\xDF");
}

TEST(TerminalCells, NewSizeRewritesEveryCellEachRowFromItsStart) {
    const Cell black{kBlack, kBlack};
    const CellGrid next = grid(2, 2, black);
    EXPECT_EQ(cell_updates(CellGrid{}, next, ColourDepth::kTrueColour, true),
              "\033[1;1H\033[48;2;0;0;0m  \033[2;1H  ");
    EXPECT_EQ(cell_updates(grid(3, 2, black), next, ColourDepth::kTrueColour, true),
              cell_updates(CellGrid{}, next, ColourDepth::kTrueColour, true));
}

// A vertical scroll moves the lines in a scroll region over the view's rows
// alone (the status line below stays), and only the rows that came in are
// written again.
TEST(TerminalCells, AScrollMovesTheLinesAndWritesOnlyTheNewOnes) {
    const Cell black{kBlack, kBlack}, red{kRed, kRed}, blue{kBlue, kBlue};
    CellGrid shown = grid(2, 4, black);
    for (uint32_t row = 0; row < 4; ++row) set(shown, 0, row, row % 2 == 0 ? red : blue);
    // The view moved two cell rows down: rows 2 and 3 are now at 0 and 1.
    CellGrid next = grid(2, 4, black);
    set(next, 0, 0, red);
    set(next, 0, 1, blue);
    CellGrid moved = shown;
    EXPECT_EQ(scroll_lines(moved, 2), "\033[0m\033[1;4r\033[2S\033[r");
    EXPECT_EQ(cell_updates(moved, next, ColourDepth::kTrueColour, true), "\033[3;1H\033[48;2;0;0;0m  \033[4;1H  ")
        << "the two rows that came in, every cell of them";
    CellGrid up = shown;
    EXPECT_EQ(scroll_lines(up, -1), "\033[0m\033[1;4r\033[1T\033[r");
    EXPECT_TRUE(up.at(0, 1) == red && up.at(0, 2) == blue && up.at(0, 3) == red && up.stale_from == 0 && up.stale_to == 1);
    CellGrid same_grid = shown;
    EXPECT_EQ(scroll_lines(same_grid, 4), "") << "as many rows as the view: no scroll";
    EXPECT_EQ(scroll_lines(same_grid, 0), "");
}

TEST(TerminalCells, Approximates256Colours) {
    struct Case {
        Rgb8 colour;
        int index;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16},          {{255, 255, 255}, 231}, {{255, 0, 0}, 196},    {{0, 0, 255}, 21},
        {{128, 128, 128}, 244},   {{8, 8, 8}, 232},       {{238, 238, 238}, 255}, {{95, 135, 175}, 67},
        {{227, 32, 32}, 160},     {{250, 250, 250}, 231},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(approximate_256(c.colour), c.index)
            << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
    }
}

TEST(TerminalCells, ViewCellsPairRowsInTheTableColours) {
    screen.set_mode(kGraphicsMode);
    screen.set_colour(1, {63, 0, 0});
    screen.set_colour(2, {0, 0, 63});
    screen.put(16, 8, 1);  // upper pixel of cell (0, 0) for a view at (16, 8)
    screen.put(16, 9, 2);
    SelectionView far_frame;
    far_frame.x = 160;  // no outline in this view
    far_frame.picture_width = 100;
    far_frame.picture_height = 100;
    const CellGrid cells = view_cells(screen, {16, 8}, 2, 1, far_frame);
    EXPECT_EQ(cells.at(0, 0), (Cell{kRed, kBlue}));
    EXPECT_EQ(cells.at(1, 0), (Cell{kBlack, kBlack}));
    screen.set_mode(kTextMode);
}

}  // namespace
