// What the terminal display draws: the view's cells with the frame's
// outline, the exported blocks and the grid, the key table over them and the
// status on the last line; a vertical scroll moves the lines already shown.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/key_table.h"
#include "screen/status_line.h"
#include "screen/terminal_display_class.h"
#include "screen/video.h"

namespace veltrin {

void TerminalDisplay::present() {
    if (!active_) return;
    bool full = false;
    if (resized_) {
        measure();
        resized_ = false;
        full = true;
        pump_.selection().follow();
    }
    const ViewMarks marks = pump_.marks();
    // The view's size in plane pixels: with the grid, its lines take
    // columns and rows of their own.
    const CellAxes sizing = cell_axes(pump_.origin(), columns_, 2 * rows_, marks.grid);
    pump_.lay_out(sizing.plane_width, sizing.plane_height);
    axes_ = cell_axes(pump_.origin(), columns_, 2 * rows_, marks.grid);
    const SelectionView& told = pump_.told();
    const std::string status = status_line(told, utf8_, status_width_, pump_.extras(0));
    // A failed export in red; VRAM past the budget, written or with the
    // frame, in yellow: a change of colour alone is a change of the line.
    const char* status_colour = !told.failure.empty()                    ? "\033[1;31m"
                                : vram_over(told) != VramOver::kNone ? "\033[30;43m"
                                                                       : "\033[7m";
    if (map_colours()) full = true;
    Shown now = pump_.shown(status_colour + status);
    const ShownChanges changes = compare(shown_, now);
    const bool redraw = pump_.take_redraw();
    if (!full && !redraw && !changes.any()) return;
    std::string out;
    // The key table's text lay over the cells, which cells_ does not know.
    if (full || shown_.key_table) {
        out += "\033[0m\033[2J";
        cells_ = {};
    }
    if (marks.outlines) block_marks_.update(now.outline.blocks);
    CellGrid next = view_cells(model_, axes_, now.outline, marks, &block_marks_);
    // The key table's lines are not what cells_ holds, so they are never moved.
    if (now.key_table || shown_.key_table || marks.grid) {
        out += cell_updates(cells_, next, depth_, utf8_, colour_indices());
    } else {
        out += view_updates(next, shown_.origin, now.origin);
    }
    cells_ = std::move(next);
    if (now.key_table) out += key_table_text();
    if (lines_ > 0) {
        out += "\033[" + std::to_string(lines_) + ";1H\033[0m";
        out += status_colour;
        out += fit_text(status, status_width_) + "\033[0m\033[K";
    }
    shown_ = std::move(now);
    console_write(out);
    console_flush();
}

std::string TerminalDisplay::view_updates(const CellGrid& next, ViewOrigin from, ViewOrigin to) {
    std::string cells = cell_updates(cells_, next, depth_, utf8_, colour_indices());
    const int64_t moved = int64_t{to.y} - from.y;
    if (to.x != from.x || moved == 0 || moved % 2 != 0 || cells_.columns != next.columns || cells_.rows != next.rows) {
        return cells;
    }
    CellGrid scrolled = cells_;
    std::string out = scroll_lines(scrolled, static_cast<int>(moved / 2));
    if (out.empty()) return cells;
    out += cell_updates(scrolled, next, depth_, utf8_, colour_indices());
    return out.size() < cells.size() ? out : cells;
}

std::string TerminalDisplay::key_table_text() const {
    std::string out;
    uint32_t row = 1;
    for (const std::string& line : binding_lines(KeysFor::kTerminal)) {
        if (row >= lines_) break;
        out += "\033[" + std::to_string(row++) + ";1H\033[0m\033[7m " + fit_text(line, status_width_ - 2) + " \033[0m";
    }
    return out;
}

bool TerminalDisplay::map_colours() {
    if (depth_ != ColourDepth::k256) return false;
    const bool genesis = pump_.keys().genesis_colours;
    const Palette8 shown = shown_palette(model_, genesis);
    std::array<Rgb8, kPictureColours> palette;
    std::copy_n(shown.begin(), kPictureColours, palette.begin());
    if (mapped_palette_ && mapped_genesis_ == genesis &&
        std::equal(palette.begin(), palette.end(), mapped_palette_->begin(), same)) {
        return false;
    }
    mapped_palette_ = palette;
    mapped_genesis_ = genesis;
    colours256_ = genesis ? Colour256Map::for_genesis(picture_palette(model_)) : Colour256Map(palette);
    return true;
}

}  // namespace veltrin
