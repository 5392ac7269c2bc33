// The terminal display's modes and input: the alternate screen on and off,
// the terminal's size, keys and the mouse from its escape sequences.
#include "screen/terminal_display.h"

#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/terminal_signals.h"
#include "screen/status_line.h"
#include "screen/terminal_display_class.h"
#include "screen/video.h"
#include "sys/process.h"

namespace veltrin {

namespace {

// Reset colours, wrap on, cursor shown, mouse reports off, main screen back.
// The leading CAN ends any sequence a signal may have cut in half.
constexpr char kLeaveSequence[] = "\030\033[0m\033[?7h\033[?25h\033[?1006l\033[?1002l\033[?1000l\033[?1049l";
// Alternate screen, cursor hidden, no wrap at the right edge, mouse presses,
// drags and releases reported in SGR form, cleared.
constexpr char kEnterSequence[] = "\033[?1049h\033[?25l\033[?7l\033[?1000h\033[?1002h\033[?1006h\033[0m\033[2J";

}  // namespace

TerminalDisplay::TerminalDisplay(ScreenModel& model) : model_(model) {
    const char* colour_term = std::getenv("COLORTERM");
    const std::string_view announced = colour_term != nullptr ? colour_term : "";
    depth_ = announced == "truecolor" || announced == "24bit" ? ColourDepth::kTrueColour : ColourDepth::k256;
    utf8_ = console_is_utf8();
    decoder_.set_shift_steps(true);
}

void TerminalDisplay::begin_selection() {
    if (model_.mode() == kGraphicsMode) enter();
}

bool TerminalDisplay::wait_events(DisplayPump& pump) {
    std::vector<uint8_t> codes;
    const TerminalWait wait = wait_for_terminal(decoder_, codes, resize_fd_, pump.wait_limit_ms());
    if (wait == TerminalWait::kTimedOut) return true;  // the animation's next frame is due
    if (wait == TerminalWait::kWoken) {
        drain_resize_notices();
        resized_ = true;
        return true;
    }
    pump.typed(std::move(codes));
    for (const MouseReport& report : decoder_.mouse_reports()) mouse(report);
    decoder_.mouse_reports().clear();
    return wait != TerminalWait::kEnd;
}

void TerminalDisplay::enter() {
    if (active_) return;
    resize_fd_ = start_resize_notices();
    raw_.emplace();
    install_terminal_restore();
    set_terminal_exit_sequence(kLeaveSequence, kEnterSequence);
    console_write(kEnterSequence);
    console_flush();
    active_ = true;
    resized_ = true;
    pump_.start();
}

void TerminalDisplay::leave() {
    if (!active_) return;
    active_ = false;
    console_write(kLeaveSequence + 1);
    console_flush();
    set_terminal_exit_sequence(nullptr);
    raw_.reset();
    stop_resize_notices();
    shown_ = {};
    cells_ = {};
}

void TerminalDisplay::mouse(const MouseReport& report) {
    using Kind = MouseReport::Kind;
    uint32_t x = 0, y = 0;
    const bool on_view = cell_pixel(axes_, report.column, report.row, x, y);
    switch (report.kind) {
        case Kind::kPress: pump_.press(report.button == 0, on_view, x, y); break;
        case Kind::kDrag: pump_.drag(on_view, x, y); break;
        case Kind::kRelease: pump_.release(on_view, x, y); break;
        // Two tiles a notch; with Shift, sideways.
        case Kind::kWheelUp: pump_.gesture(Gesture::kWheelUp, report.shift ? Held::kShift : Held::kNone); break;
        case Kind::kWheelDown: pump_.gesture(Gesture::kWheelDown, report.shift ? Held::kShift : Held::kNone); break;
        case Kind::kWheelLeft: pump_.gesture(Gesture::kWheelLeft, Held::kNone); break;
        case Kind::kWheelRight: pump_.gesture(Gesture::kWheelRight, Held::kNone); break;
    }
}

void TerminalDisplay::measure() {
    const TerminalSize size = terminal_size();
    lines_ = size.rows;
    const TerminalView view = terminal_view_size(size.columns, size.rows);
    columns_ = view.columns;
    rows_ = view.rows;
    status_width_ = size.columns;
}

Expected<std::unique_ptr<Display>> open_terminal_display(ScreenModel& model) {
    if (!is_terminal(kStandardInput) || !is_terminal(kStandardOutput)) {
        return Outcome::failure("the terminal display needs standard input and output on a terminal");
    }
    return std::unique_ptr<Display>(std::make_unique<TerminalDisplay>(model));
}

}  // namespace veltrin
