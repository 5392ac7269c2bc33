// The terminal's cells: colours, cell diffs, view cells, sizes and line fitting.
#include "screen/terminal_cells.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "screen/colour_maps.h"

namespace veltrin {

namespace {

// Turns drawn pixels into the bytes a terminal needs to show them, two pixels to a character cell.
// cell_axes decides which plane pixel or grid line each position shows, view_cells draws the
// picture and packs it into cells by that layout, and cell_pixel reads the same layout backwards
// for the mouse. cell_updates then compares two grids and writes the difference, with a pen that
// lasts for one call. When lines can be moved instead, scroll_lines has to run first, since it
// alters the grid that cell_updates compares against and marks the incoming rows stale.
constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int nearest_cube_step(uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        // The strict comparison keeps the lower step on a tie: 115 is 20 away from both 95 and 135
        // and stays at step 1.
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
}

int distance2(Rgb8 a, int r, int g, int b) {
    const int dr = a.red - r, dg = a.green - g, db = a.blue - b;
    return dr * dr + dg * dg + db * db;
}

// What the terminal's pen holds; unknown until the first colour is set.
struct Pen {
    std::optional<Rgb8> foreground;
    std::optional<Rgb8> background;
};

void append_colour(std::string& out, int layer, Rgb8 colour, ColourDepth depth, const Colour256Map* indices) {
    out += std::to_string(layer);
    if (depth == ColourDepth::kTrueColour) {
        out += ";2;";
        out += std::to_string(colour.red) + ';' + std::to_string(colour.green) + ';' + std::to_string(colour.blue);
    } else {
        out += ";5;";
        // Without a map the index is computed from the fixed cube and grey ramp, so callers may
        // pass null.
        out += std::to_string(indices != nullptr ? indices->index(colour) : approximate_256(colour));
    }
}

// Sets the pen for one cell, naming only the layers that change. A cell of
// one colour is a space on that background, so its foreground is left alone.
void set_pen(std::string& out, Pen& pen, const Cell& cell, ColourDepth depth, const Colour256Map* indices) {
    const bool flat = same(cell.top, cell.bottom);
    // An empty pen layer counts as different, so the first use of a layer always names its colour.
    const bool set_fg = !flat && !(pen.foreground && same(*pen.foreground, cell.top));
    const bool set_bg = !(pen.background && same(*pen.background, cell.bottom));
    if (!set_fg && !set_bg) return;
    out += "\033[";
    if (set_fg) {
        append_colour(out, 38, cell.top, depth, indices);
        // The pen records just what was sent; a flat cell leaves the old foreground here, and a
        // later half-block cell is compared with that one.
        pen.foreground = cell.top;
    }
    if (set_bg) {
        // Both layers share one escape sequence, so a separator is needed when the foreground came
        // first, as in 38;5;n;48;5;m.
        if (set_fg) out += ';';
        append_colour(out, 48, cell.bottom, depth, indices);
        pen.background = cell.bottom;
    }
    out += 'm';
}

}  // namespace

uint8_t approximate_256(Rgb8 colour) {
    const int r = nearest_cube_step(colour.red), g = nearest_cube_step(colour.green), b = nearest_cube_step(colour.blue);
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cube_distance = distance2(colour, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
    // Grey ramp 232..255 holds 8, 18, ..., 238.
    const int average = (colour.red + colour.green + colour.blue) / 3;
    // Adding 5 rounds to the nearest ramp level, and the clamp keeps very dark and very light
    // averages on the ramp. An average of 100 gives 97 / 10 = step 9, level 98.
    const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
    const int level = 8 + 10 * step;
    const int grey_distance = distance2(colour, level, level, level);
    // A tie goes to the cube. For 100,100,100 the cube's 95s are 75 away in squared distance and
    // grey 98 is 12 away, so the result is 232 + 9 = 241.
    return static_cast<uint8_t>(grey_distance < cube_distance ? 232 + step : cube);
}

std::string cell_updates(const CellGrid& shown, const CellGrid& next, ColourDepth depth, bool utf8,
                         const Colour256Map* indices) {
    // When the sizes differ, this must be tested before shown.at is reached below, because the old
    // grid may have no such cell.
    const bool all = shown.columns != next.columns || shown.rows != next.rows;
    const char* glyph = utf8 ? "\xE2\x96\x80" : "\xDF";  // U+2580, or code page 437's upper half block
    std::string out;
    // Starts unknown on every call, so nothing is assumed about the colours left by earlier
    // output, such as the reset scroll_lines sends.
    Pen pen;
    for (uint32_t row = 0; row < next.rows; ++row) {
        bool cursor_here = false;  // the cursor stands on this cell
        for (uint32_t column = 0; column < next.columns; ++column) {
            const Cell& cell = next.at(column, row);
            const bool stale = row >= shown.stale_from && row < shown.stale_to;
            if (!all && !stale && cell == shown.at(column, row)) {
                // A skipped cell leaves the cursor behind, so the next written cell needs a
                // position of its own; a run of changed cells needs just one.
                cursor_here = false;
                continue;
            }
            if (!cursor_here) {
                out += "\033[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
            }
            set_pen(out, pen, cell, depth, indices);
            out += same(cell.top, cell.bottom) ? " " : glyph;
            cursor_here = true;
        }
    }
    return out;
}

std::string scroll_lines(CellGrid& shown, int rows) {
    // Widened before negating, so the lowest int value does not overflow.
    const uint32_t count = static_cast<uint32_t>(rows < 0 ? -int64_t{rows} : rows);
    if (rows == 0 || count >= shown.rows) return {};
    const std::size_t moved = std::size_t{shown.rows - count} * shown.columns;
    const std::size_t by = std::size_t{count} * shown.columns;
    if (rows > 0) {
        // The ranges overlap, so the copy direction matters: moving up copies from the front,
        // moving down from the back. Scrolling 50 rows up by 3 leaves rows 47 to 49 stale; their
        // cells keep old contents that must not be trusted.
        std::copy(shown.cells.begin() + std::ptrdiff_t(by), shown.cells.end(), shown.cells.begin());
        shown.stale_from = shown.rows - count;
        shown.stale_to = shown.rows;
    } else {
        std::copy_backward(shown.cells.begin(), shown.cells.begin() + std::ptrdiff_t(moved), shown.cells.end());
        shown.stale_from = 0;
        shown.stale_to = count;
    }
    // The pen reset first, so the lines that come in are blank in the
    // terminal's own colours; resetting the region puts the cursor home.
    return "\033[0m\033[1;" + std::to_string(shown.rows) + "r\033[" + std::to_string(count) + (rows > 0 ? 'S' : 'T') +
           "\033[r";
}

namespace {

// Lays out `count` positions from `origin`, putting a grid line before each multiple of 8 except
// at the very start. `shown` counts the plane pixels among them: origin 6 with count 5 gives 6, 7,
// line, 8, 9 and `shown` = 4.
std::vector<int64_t> axis(uint32_t origin, uint32_t count, bool grid, uint32_t& shown) {
    std::vector<int64_t> positions;
    positions.reserve(count);
    uint64_t p = origin;
    shown = 0;
    while (positions.size() < count) {
        // A line does not advance p, so the check on the last entry is what lets the pixel follow
        // it instead of another line.
        if (grid && p % 8 == 0 && !positions.empty() && positions.back() != kGridLine) {
            positions.push_back(kGridLine);
            continue;
        }
        positions.push_back(int64_t(p++));
        ++shown;
    }
    return positions;
}

// Packs each pair of pixel rows into one row of cells; the image must hold at least 2 * rows rows
// of `columns` pixels.
CellGrid cells_of(const std::vector<Rgb8>& image, uint32_t columns, uint32_t rows) {
    CellGrid grid{columns, rows, std::vector<Cell>(std::size_t{columns} * rows)};
    for (uint32_t row = 0; row < rows; ++row) {
        const Rgb8* upper = image.data() + std::size_t{2 * row} * columns;
        for (uint32_t column = 0; column < columns; ++column) {
            grid.cells[std::size_t{row} * columns + column] = {upper[column], upper[columns + column]};
        }
    }
    return grid;
}

}  // namespace

CellAxes cell_axes(ViewOrigin origin, uint32_t columns, uint32_t pixel_rows, bool grid) {
    CellAxes axes{origin, {}, {}, 0, 0};
    axes.columns = axis(origin.x, columns, grid, axes.plane_width);
    axes.rows = axis(origin.y, pixel_rows, grid, axes.plane_height);
    return axes;
}

CellGrid view_cells(const ScreenModel& model, ViewOrigin origin, uint32_t columns, uint32_t rows, const SelectionView& frame,
                    const ViewMarks& marks) {
    std::vector<Rgb8> image;
    draw_view(model, origin, columns, 2 * rows, frame, marks, image);
    return cells_of(image, columns, rows);
}

CellGrid view_cells(const ScreenModel& model, const CellAxes& axes, const SelectionView& frame, const ViewMarks& marks,
                    const BlockMarks* blocks) {
    const auto columns = static_cast<uint32_t>(axes.columns.size()), pixel_rows = static_cast<uint32_t>(axes.rows.size());
    if (!marks.grid) {
        std::vector<Rgb8> image;
        // An odd last pixel row has no partner to make a cell with, so it is dropped.
        draw_view(model, axes.origin, columns, pixel_rows / 2 * 2, frame, marks, image, blocks);
        return cells_of(image, columns, pixel_rows / 2);
    }
    ViewMarks plain = marks;
    // The plane is drawn without its own grid, since the lines get positions of their own below
    // and would otherwise also cover picture pixels.
    plain.grid = false;
    std::vector<Rgb8> plane;
    draw_view(model, axes.origin, axes.plane_width, axes.plane_height, frame, plain, plane, blocks);
    std::vector<Rgb8> image(std::size_t{columns} * pixel_rows);
    for (uint32_t row = 0; row < pixel_rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            const int64_t x = axes.columns[column], y = axes.rows[row];
            image[std::size_t{row} * columns + column] =
                x == kGridLine || y == kGridLine
                    ? kGridLineColour
                    : plane[std::size_t(y - axes.origin.y) * axes.plane_width + std::size_t(x - axes.origin.x)];
        }
    }
    return cells_of(image, columns, pixel_rows / 2);
}

bool cell_pixel(const CellAxes& axes, uint32_t cell_column, uint32_t cell_row, uint32_t& x, uint32_t& y) {
    // Also rejects everything while the axes are still empty; x and y are then left untouched.
    if (cell_column < 1 || cell_row < 1 || cell_column > axes.columns.size() || 2 * cell_row > axes.rows.size()) {
        return false;
    }
    // A grid line stands for the pixel after it (the last one before it at the end).
    const auto pixel = [](const std::vector<int64_t>& positions, std::size_t at) {
        for (std::size_t i = at; i < positions.size(); ++i) {
            if (positions[i] != kGridLine) return positions[i];
        }
        // Reached when a line is the last entry: in 6, 7, line the third column gives 7.
        for (std::size_t i = at; i-- > 0;) {
            if (positions[i] != kGridLine) return positions[i];
        }
        return int64_t{0};
    };
    x = static_cast<uint32_t>(pixel(axes.columns, cell_column - 1));
    // A cell covers two pixel rows and reports the upper one: cell row 3 reads entry 4.
    y = static_cast<uint32_t>(pixel(axes.rows, 2 * std::size_t(cell_row - 1)));
    return true;
}

TerminalView terminal_view_size(uint32_t terminal_columns, uint32_t terminal_lines) {
    // Zero lines stay zero; the unsigned subtraction would otherwise wrap to a huge height.
    const uint32_t lines = terminal_lines > 0 ? terminal_lines - 1 : 0;
    return {terminal_columns, lines};
}

std::string fit_text(const std::string& text, uint32_t width) {
    std::string line;
    uint32_t characters = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) continue;
        // UTF-8 continuation bytes (10xxxxxx) do not count towards the width, so a multi-byte
        // character counts once.
        const bool starts_character = (byte & 0xC0) != 0x80;
        // Stops at the first byte of the character past the width, so the last one kept still has
        // all its bytes.
        if (starts_character && ++characters > width) break;
        line += c;
    }
    return line;
}

}  // namespace veltrin
