// The terminal display's pure cell helpers: the view as character cells of
// two pixels each, the bytes that change one terminal screen into another,
// the 256-colour approximation and the sizes. No terminal is touched here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/video.h"
#include "screen/view.h"

namespace veltrin {

class Colour256Map;

inline bool same(Rgb8 a, Rgb8 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// One character cell: two pixels of one column, the upper drawn as the
// foreground of U+2580, the lower as the background.
struct Cell {
    Rgb8 top{};
    Rgb8 bottom{};
    bool operator==(const Cell& other) const { return same(top, other.top) && same(bottom, other.bottom); }
};

struct CellGrid {
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<Cell> cells;  // row by row
    // Rows [stale_from, stale_to) are not known (a scroll brought them in):
    // cell_updates writes every cell there.
    uint32_t stale_from = 0, stale_to = 0;
    const Cell& at(uint32_t column, uint32_t row) const { return cells[std::size_t{row} * columns + column]; }
};

enum class ColourDepth { kTrueColour, k256 };

// The xterm 256-colour index nearest to a colour (the 6x6x6 cube or the grey ramp).
uint8_t approximate_256(Rgb8 colour);

// The bytes that turn a terminal showing `shown` into one showing `next`,
// writing only the cells that differ; every cell when the sizes differ.
// The grid's top-left cell is at the terminal's top-left. In 256 colours,
// `indices` (when given) names the palette's colours.
std::string cell_updates(const CellGrid& shown, const CellGrid& next, ColourDepth depth, bool utf8,
                         const Colour256Map* indices = nullptr);

// The bytes that move the lines of a terminal showing `shown` (its top
// shown.rows lines, in a scroll region) by `rows`: up when positive, as when
// the view moved down. `shown` is moved alike and the rows that come in are
// stale. Nothing when `rows` is 0 or not less than shown.rows.
std::string scroll_lines(CellGrid& shown, int rows);

// Which plane pixel each of a view's columns and pixel rows (two a cell)
// shows: one for one, or with the tile grid on, a line of their own between
// tiles, so that the grid covers no pixel of the picture.
inline constexpr int64_t kGridLine = -1;
struct CellAxes {
    ViewOrigin origin;
    std::vector<int64_t> columns, rows;  // a plane x or y each, or kGridLine
    uint32_t plane_width = 0, plane_height = 0;  // the plane pixels they show
};
CellAxes cell_axes(ViewOrigin origin, uint32_t columns, uint32_t pixel_rows, bool grid);

// The grid lines' colour in the terminal, between the tiles.
inline constexpr Rgb8 kGridLineColour{88, 88, 104};

// The cells of the view the axes lay out, as shown with the selection
// `frame` and the marks (see draw_view; the grid as the axes' own lines).
CellGrid view_cells(const ScreenModel& model, const CellAxes& axes, const SelectionView& frame, const ViewMarks& marks = {},
                    const BlockMarks* blocks = nullptr);
// The same one for one: `columns` x `rows` cells of the model at `origin`.
CellGrid view_cells(const ScreenModel& model, ViewOrigin origin, uint32_t columns, uint32_t rows, const SelectionView& frame,
                    const ViewMarks& marks = {});

// The plane pixel under a mouse report's one-based cell (a grid line counts
// as the pixel after it), or false when the cell is outside the view (the
// status line).
bool cell_pixel(const CellAxes& axes, uint32_t cell_column, uint32_t cell_row, uint32_t& x, uint32_t& y);

// The view of a terminal of the given size: all of it but the last line,
// which is kept for the status, so a large terminal shows a whole Genesis
// screen (320 x 224 pixels: 320 columns, 112 rows) and more.
struct TerminalView {
    uint32_t columns;
    uint32_t rows;
};
TerminalView terminal_view_size(uint32_t terminal_columns, uint32_t terminal_lines);

// A text as one line of at most `width` characters, without control bytes.
std::string fit_text(const std::string& text, uint32_t width);

}  // namespace veltrin
