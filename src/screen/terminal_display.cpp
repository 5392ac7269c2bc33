// The terminal display: alternate screen, half-block cells, cell diffs,
// resizes, the status line, the key table and the mouse.
#include "screen/terminal_display.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/console.h"
#include "console/escape_decoder.h"
#include "console/keyboard.h"
#include "console/terminal_signals.h"
#include "screen/mouse_steer.h"
#include "screen/status_line.h"

namespace veltrin {

namespace {

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int nearest_cube_step(uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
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

void append_colour(std::string& out, int layer, Rgb8 colour, ColourDepth depth) {
    out += std::to_string(layer);
    if (depth == ColourDepth::kTrueColour) {
        out += ";2;";
        out += std::to_string(colour.red) + ';' + std::to_string(colour.green) + ';' + std::to_string(colour.blue);
    } else {
        out += ";5;";
        out += std::to_string(approximate_256(colour));
    }
}

// Sets the pen for one cell, naming only the layers that change. A cell of
// one colour is a space on that background, so its foreground is left alone.
void set_pen(std::string& out, Pen& pen, const Cell& cell, ColourDepth depth) {
    const bool flat = same(cell.top, cell.bottom);
    const bool set_fg = !flat && !(pen.foreground && same(*pen.foreground, cell.top));
    const bool set_bg = !(pen.background && same(*pen.background, cell.bottom));
    if (!set_fg && !set_bg) return;
    out += "\033[";
    if (set_fg) {
        append_colour(out, 38, cell.top, depth);
        pen.foreground = cell.top;
    }
    if (set_bg) {
        if (set_fg) out += ';';
        append_colour(out, 48, cell.bottom, depth);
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
    const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
    const int level = 8 + 10 * step;
    const int grey_distance = distance2(colour, level, level, level);
    return static_cast<uint8_t>(grey_distance < cube_distance ? 232 + step : cube);
}

std::string cell_updates(const CellGrid& shown, const CellGrid& next, ColourDepth depth, bool utf8) {
    const bool all = shown.columns != next.columns || shown.rows != next.rows;
    const char* glyph = utf8 ? "\xE2\x96\x80" : "\xDF";  // U+2580, or code page 437's upper half block
    std::string out;
    Pen pen;
    for (uint32_t row = 0; row < next.rows; ++row) {
        bool cursor_here = false;  // the cursor stands on this cell
        for (uint32_t column = 0; column < next.columns; ++column) {
            const Cell& cell = next.at(column, row);
            if (!all && cell == shown.at(column, row)) {
                cursor_here = false;
                continue;
            }
            if (!cursor_here) {
                out += "\033[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
            }
            set_pen(out, pen, cell, depth);
            out += same(cell.top, cell.bottom) ? " " : glyph;
            cursor_here = true;
        }
    }
    return out;
}

CellGrid view_cells(ViewOrigin origin, uint32_t columns, uint32_t rows, const SelectionView& frame) {
    const Palette8 rgb = current_palette();
    CellGrid grid{columns, rows, std::vector<Cell>(std::size_t{columns} * rows)};
    auto shown = [&](uint32_t column, uint32_t row) {
        return shown_colour(origin.x + column, origin.y + row, rgb[view_pixel(origin, column, row)], frame);
    };
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            grid.cells[std::size_t{row} * columns + column] = {shown(column, 2 * row), shown(column, 2 * row + 1)};
        }
    }
    return grid;
}

bool cell_pixel(ViewOrigin origin, uint32_t columns, uint32_t rows, uint32_t cell_column, uint32_t cell_row,
                uint32_t& x, uint32_t& y) {
    if (cell_column < 1 || cell_row < 1 || cell_column > columns || cell_row > rows) return false;
    x = origin.x + cell_column - 1;
    y = origin.y + 2 * (cell_row - 1);
    return true;
}

TerminalView terminal_view_size(uint32_t terminal_columns, uint32_t terminal_lines) {
    const uint32_t lines = terminal_lines > 0 ? terminal_lines - 1 : 0;
    return {std::min<uint32_t>(terminal_columns, kScreenWidth), std::min<uint32_t>(lines, kScreenHeight / 2)};
}

namespace {

// Reset colours, wrap on, cursor shown, mouse reports off, main screen back.
// The leading CAN ends any sequence a signal may have cut in half.
constexpr char kLeaveSequence[] = "\030\033[0m\033[?7h\033[?25h\033[?1006l\033[?1002l\033[?1000l\033[?1049l";
// Alternate screen, cursor hidden, no wrap at the right edge, mouse presses,
// drags and releases reported in SGR form, cleared.
constexpr char kEnterSequence[] = "\033[?1049h\033[?25l\033[?7l\033[?1000h\033[?1002h\033[?1006h\033[0m\033[2J";

class TerminalDisplay final : public Display, public KeySource {
public:
    TerminalDisplay() {
        const char* colour_term = std::getenv("COLORTERM");
        const std::string_view announced = colour_term != nullptr ? colour_term : "";
        depth_ = announced == "truecolor" || announced == "24bit" ? ColourDepth::kTrueColour : ColourDepth::k256;
        utf8_ = console_is_utf8();
    }
    ~TerminalDisplay() override { leave(); }

    KeySource* key_source() override {
        if (screen.mode() == kGraphicsMode) enter();
        return active_ ? this : nullptr;
    }
    void show_selection(const SelectionView& view) override {
        if (!same_rectangle(view, told_)) follow_ = true;
        told_ = view;
        steer_view_ = view;
    }
    void end_selection() override { leave(); }

    bool next_codes(std::vector<uint8_t>& codes) override {
        const std::size_t before = codes.size();
        for (;;) {
            present();
            const TerminalWait wait = wait_for_terminal(decoder_, codes, resize_fd_);
            if (wait == TerminalWait::kWoken) {
                drain_resize_notices();
                resized_ = true;
                continue;
            }
            const std::size_t decoded = codes.size();
            if (const bool table = key_table_after(key_table_, codes, before); table != key_table_) {
                key_table_ = table;
                repaint_ = true;
            } else if (key_table_ && decoded != before) {
                repaint_ = true;  // "?" again: drawn again
            }
            for (const MouseReport& report : decoder_.mouse_reports()) mouse(report, codes);
            decoder_.mouse_reports().clear();
            if (codes.size() != before) return true;
            if (wait == TerminalWait::kEnd) return false;
        }
    }
    // "u" here is the undo request, which standard input can never send.
    bool next_keys(std::vector<int>& keys) override { return next_display_keys(*this, keys); }
    bool ready() override {
        if (decoder_.pending()) return true;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        return poll(&fd, 1, 0) > 0;
    }

private:
    void enter() {
        if (active_) return;
        resize_fd_ = start_resize_notices();
        raw_.emplace();
        install_terminal_restore();
        set_terminal_exit_sequence(kLeaveSequence, kEnterSequence);
        console_write(kEnterSequence);
        console_flush();
        active_ = true;
        resized_ = true;
        follow_ = true;
        view_ = {};
    }

    void leave() {
        if (!active_) return;
        active_ = false;
        console_write(kLeaveSequence + 1);
        console_flush();
        set_terminal_exit_sequence(nullptr);
        raw_.reset();
        stop_resize_notices();
        shown_ = {};
    }

    void mouse(const MouseReport& report, std::vector<uint8_t>& codes) {
        using Kind = MouseReport::Kind;
        uint32_t x = 0, y = 0;
        const bool on_view = cell_pixel(view_, columns_, rows_, report.column, report.row, x, y);
        std::vector<uint8_t> steered;
        switch (report.kind) {
            case Kind::kPress:
                if (report.button == 0 && on_view) {
                    steered = steer_.press(steer_view_, x, y);
                    repaint_ = true;
                }
                break;
            case Kind::kDrag:
                if (on_view && steer_.drag_to(x, y)) repaint_ = true;
                break;
            case Kind::kRelease:
                if (steer_.held()) {
                    steered = on_view ? steer_.release(steer_view_, x, y) : steer_.release(steer_view_);
                    repaint_ = true;
                }
                break;
            // Two tiles a notch; with Shift, sideways.
            case Kind::kWheelUp: scroll(report.shift ? -2 : 0, report.shift ? 0 : -2); break;
            case Kind::kWheelDown: scroll(report.shift ? 2 : 0, report.shift ? 0 : 2); break;
            case Kind::kWheelLeft: scroll(-2, 0); break;
            case Kind::kWheelRight: scroll(2, 0); break;
        }
        codes.insert(codes.end(), steered.begin(), steered.end());
    }

    void scroll(int tiles_right, int tiles_down) { view_ = scroll_view(view_, tiles_right, tiles_down); }

    void measure() {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
            if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) size = {24, 80, 0, 0};
        }
        lines_ = size.ws_row;
        const TerminalView view = terminal_view_size(size.ws_col, size.ws_row);
        columns_ = view.columns;
        rows_ = view.rows;
        status_width_ = size.ws_col;
    }

    // What the outline marks: the frame, or while the button is held the
    // span a release would give.
    SelectionView outlined() const {
        return steer_.outlined(told_);
    }

    // Draws what changed since the last call; nothing when nothing did.
    void present() {
        if (!active_) return;
        bool full = false;
        if (resized_) {
            measure();
            resized_ = false;
            full = true;
            follow_ = true;
        }
        // The view follows the frame when the frame changes; the wheel may
        // take it elsewhere in between.
        if (follow_) view_ = follow_frame(view_, columns_, 2 * rows_, told_);
        follow_ = false;
        const std::string status = status_line(told_, utf8_);
        const bool status_changed = status != shown_status_;
        if (!full && !repaint_ && !status_changed && screen.generation() == shown_generation_ && view_ == shown_view_) {
            return;
        }
        std::string out;
        if (full || (repaint_ && shown_key_table_)) {
            out += "\033[0m\033[2J";
            shown_ = {};
        }
        CellGrid next = view_cells(view_, columns_, rows_, outlined());
        out += cell_updates(shown_, next, depth_, utf8_);
        shown_ = std::move(next);
        shown_generation_ = screen.generation();
        shown_view_ = view_;
        if (key_table_) out += key_table_text();
        shown_key_table_ = key_table_;
        if (lines_ > 0) {
            out += "\033[" + std::to_string(lines_) + ";1H\033[0m";
            out += told_.failure.empty() ? "\033[7m" : "\033[1;31m";
            out += fit(status, status_width_) + "\033[0m\033[K";
        }
        shown_status_ = status;
        repaint_ = false;
        console_write(out);
        console_flush();
    }

    // The key table over the top-left of the view, in the terminal's colours.
    std::string key_table_text() const {
        std::string out;
        uint32_t row = 1;
        for (const std::string& line : key_table_lines()) {
            if (row >= lines_) break;
            out += "\033[" + std::to_string(row++) + ";1H\033[0m\033[7m " + fit(line, status_width_ - 2) + " \033[0m";
        }
        return out;
    }

    // A text as one line of at most `width` characters, without control bytes.
    static std::string fit(const std::string& text, uint32_t width) {
        std::string line;
        uint32_t characters = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127) continue;
            const bool starts_character = (byte & 0xC0) != 0x80;
            if (starts_character && ++characters > width) break;
            line += c;
        }
        return line;
    }

    ColourDepth depth_;
    bool utf8_;
    bool active_ = false;
    bool resized_ = true;
    bool follow_ = true;
    bool repaint_ = false;
    bool key_table_ = false;
    bool shown_key_table_ = false;
    int resize_fd_ = -1;
    SelectionView told_;
    SelectionView steer_view_;
    MouseSteer steer_;
    std::string shown_status_;
    std::optional<RawTerminal> raw_;
    EscapeDecoder decoder_;
    uint32_t columns_ = 0, rows_ = 0, lines_ = 0, status_width_ = 0;
    ViewOrigin view_{};
    ViewOrigin shown_view_{};
    uint64_t shown_generation_ = 0;
    CellGrid shown_;
};

}  // namespace

std::unique_ptr<Display> open_terminal_display(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "veltrin: the terminal display needs standard input and output on a terminal";
        return nullptr;
    }
    return std::make_unique<TerminalDisplay>();
}

}  // namespace veltrin
