// What the terminal display draws: the view's cells with the frame's
// outline, the exported blocks and the grid, the key table over them and the
// status on the last line; a vertical scroll moves the lines already shown.
#include <algorithm>
#include <string>

#include "console/console.h"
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
        selection_.follow();
    }
    const SelectionView& told = selection_.view();
    // The view follows the frame when the frame changes; the wheel may
    // take it elsewhere in between.
    if (selection_.take_follow()) view_ = follow_frame(view_, columns_, 2 * rows_, told);
    const StatusExtras extras{keys_.genesis_colours, genesis_merges(picture_palette()), 0};
    const std::string status = status_line(told, utf8_, status_width_, extras);
    if (map_colours()) full = true;
    ViewMarks marks = marks_;
    marks.genesis_colours = keys_.genesis_colours;
    const bool status_changed = status != shown_status_;
    if (!full && !repaint_ && !status_changed && screen.generation() == shown_generation_ && view_ == shown_view_ &&
        marks == shown_marks_ && told.blocks == shown_blocks_) {
        return;
    }
    std::string out;
    if (full || (repaint_ && shown_key_table_)) {
        out += "\033[0m\033[2J";
        shown_ = {};
    }
    CellGrid next = view_cells(view_, columns_, rows_, selection_.outlined(), marks);
    // The key table's text lies over the cells: those lines are not what
    // shown_ holds, so they are never moved.
    if (keys_.key_table || shown_key_table_) {
        out += cell_updates(shown_, next, depth_, utf8_, colour_indices());
    } else {
        out += view_updates(next);
    }
    shown_ = std::move(next);
    shown_generation_ = screen.generation();
    shown_view_ = view_;
    shown_marks_ = marks;
    shown_blocks_ = told.blocks;
    if (keys_.key_table) out += key_table_text();
    shown_key_table_ = keys_.key_table;
    if (lines_ > 0) {
        out += "\033[" + std::to_string(lines_) + ";1H\033[0m";
        out += told.failure.empty() ? "\033[7m" : "\033[1;31m";
        out += fit_text(status, status_width_) + "\033[0m\033[K";
    }
    shown_status_ = status;
    repaint_ = false;
    console_write(out);
    console_flush();
}

std::string TerminalDisplay::view_updates(const CellGrid& next) {
    std::string cells = cell_updates(shown_, next, depth_, utf8_, colour_indices());
    const int64_t moved = int64_t{view_.y} - shown_view_.y;
    if (view_.x != shown_view_.x || moved == 0 || moved % 2 != 0 || shown_.columns != next.columns ||
        shown_.rows != next.rows) {
        return cells;
    }
    CellGrid scrolled = shown_;
    std::string out = scroll_lines(scrolled, static_cast<int>(moved / 2));
    if (out.empty()) return cells;
    out += cell_updates(scrolled, next, depth_, utf8_, colour_indices());
    return out.size() < cells.size() ? out : cells;
}

std::string TerminalDisplay::key_table_text() const {
    std::string out;
    uint32_t row = 1;
    for (const std::string& line : key_table_lines(KeyTableFor::kTerminal)) {
        if (row >= lines_) break;
        out += "\033[" + std::to_string(row++) + ";1H\033[0m\033[7m " + fit_text(line, status_width_ - 2) + " \033[0m";
    }
    return out;
}

bool TerminalDisplay::map_colours() {
    if (depth_ != ColourDepth::k256) return false;
    const Palette8 shown = shown_palette(keys_.genesis_colours);
    std::array<Rgb8, kPictureColours> palette;
    std::copy_n(shown.begin(), kPictureColours, palette.begin());
    if (mapped_palette_ && std::equal(palette.begin(), palette.end(), mapped_palette_->begin(), same)) return false;
    mapped_palette_ = palette;
    colours256_ = Colour256Map(palette);
    return true;
}

}  // namespace veltrin
