// The terminal display: alternate screen, half-block cells, cell diffs,
// resizes and the status line.
#include "screen/terminal_display.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/console.h"
#include "console/escape_decoder.h"
#include "console/keyboard.h"
#include "selection/selection_state.h"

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

bool same(Rgb8 a, Rgb8 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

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

CellGrid view_cells(ViewOrigin origin, uint32_t columns, uint32_t rows) {
    std::array<Rgb8, 256> rgb;
    for (int i = 0; i < 256; ++i) rgb[i] = colour_to_rgb8(screen.colour(static_cast<uint8_t>(i)));
    CellGrid grid{columns, rows, std::vector<Cell>(std::size_t{columns} * rows)};
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            grid.cells[std::size_t{row} * columns + column] = {rgb[view_pixel(origin, column, 2 * row)],
                                                               rgb[view_pixel(origin, column, 2 * row + 1)]};
        }
    }
    return grid;
}

TerminalView terminal_view_size(uint32_t terminal_columns, uint32_t terminal_lines) {
    const uint32_t lines = terminal_lines > 0 ? terminal_lines - 1 : 0;
    return {std::min<uint32_t>(terminal_columns, kScreenWidth), std::min<uint32_t>(lines, kScreenHeight / 2)};
}

namespace {

// Wakes the key wait when the terminal is resized.
int resize_pipe[2] = {-1, -1};

void on_resize(int) {
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = write(resize_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// Reset colours, wrap on, cursor shown, main screen back. The leading CAN
// ends any sequence a signal may have cut in half.
constexpr char kLeaveSequence[] = "\030\033[0m\033[?7h\033[?25h\033[?1049l";
// Alternate screen, cursor hidden, no wrap at the right edge, cleared.
constexpr char kEnterSequence[] = "\033[?1049h\033[?25l\033[?7l\033[0m\033[2J";

class TerminalDisplay final : public Display, public KeySource {
public:
    TerminalDisplay() {
        const char* colour_term = std::getenv("COLORTERM");
        const std::string_view announced = colour_term != nullptr ? colour_term : "";
        depth_ = announced == "truecolor" || announced == "24bit" ? ColourDepth::kTrueColour : ColourDepth::k256;
        utf8_ = console_is_utf8();
    }
    ~TerminalDisplay() override { leave(); }

    void mode_changed(uint8_t mode) override {
        if (mode == kGraphicsMode) enter();
        else leave();
    }
    KeySource* key_source() override { return active_ ? this : nullptr; }
    void show_status(std::string_view text) override {
        if (text == status_) return;
        status_ = std::string(text);
        status_changed_ = true;
    }

    bool next_codes(std::vector<uint8_t>& codes) override {
        const std::size_t before = codes.size();
        for (;;) {
            present();
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
            const int n = poll(fds, 2, decoder_.pending() ? 50 : -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) {  // a lone Esc, known by the silence after it
                decoder_.flush(codes);
                if (codes.size() != before) return true;
                continue;
            }
            if (fds[1].revents != 0) {
                char drain[64];
                while (read(resize_pipe[0], drain, sizeof drain) > 0) {
                }
                resized_ = true;
            }
            if (fds[0].revents != 0) {
                uint8_t buffer[256];
                const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    decoder_.flush(codes);
                    return codes.size() != before;
                }
                for (ssize_t i = 0; i < got; ++i) decoder_.feed(buffer[i], codes);
            }
            if (codes.size() != before) return true;
        }
    }
    bool ready() override {
        if (decoder_.pending()) return true;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        return poll(&fd, 1, 0) > 0;
    }

private:
    void enter() {
        if (active_) return;
        if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) resize_pipe[0] = resize_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = on_resize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, &previous_resize_action_);
        raw_.emplace();
        install_terminal_restore();
        set_terminal_exit_sequence(kLeaveSequence, kEnterSequence);
        console_write(kEnterSequence);
        console_flush();
        active_ = true;
        resized_ = true;
        view_ = {};
    }

    void leave() {
        if (!active_) return;
        active_ = false;
        console_write(kLeaveSequence + 1);
        console_flush();
        set_terminal_exit_sequence(nullptr);
        raw_.reset();
        sigaction(SIGWINCH, &previous_resize_action_, nullptr);
        shown_ = {};
    }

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

    // Draws what changed since the last call; nothing when nothing did.
    void present() {
        if (!active_) return;
        bool full = false;
        if (resized_) {
            measure();
            resized_ = false;
            full = true;
        }
        view_ = follow_frame(view_, columns_, 2 * rows_, selection_frame);
        if (!full && !status_changed_ && screen.generation() == shown_generation_ && view_ == shown_view_) return;

        std::string out;
        if (full) {
            out += "\033[0m\033[2J";
            shown_ = {};
            status_changed_ = true;
        }
        CellGrid next = view_cells(view_, columns_, rows_);
        out += cell_updates(shown_, next, depth_, utf8_);
        shown_ = std::move(next);
        shown_generation_ = screen.generation();
        shown_view_ = view_;
        if (status_changed_ && lines_ > 0) {
            out += "\033[" + std::to_string(lines_) + ";1H\033[0m";
            if (!status_.empty()) out += "\033[1;31m" + fit_status() + "\033[0m";
            out += "\033[K";
            status_changed_ = false;
        }
        console_write(out);
        console_flush();
    }

    // The status as one line of the terminal's width, without control bytes.
    std::string fit_status() const {
        std::string line;
        uint32_t characters = 0;
        for (char c : status_) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127) continue;
            const bool starts_character = (byte & 0xC0) != 0x80;
            if (starts_character && ++characters > status_width_) break;
            line += c;
        }
        return line;
    }

    ColourDepth depth_;
    bool utf8_;
    bool active_ = false;
    bool resized_ = true;
    bool status_changed_ = false;
    std::string status_;
    std::optional<RawTerminal> raw_;
    struct sigaction previous_resize_action_ {};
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
