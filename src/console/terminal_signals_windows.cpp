// The console's modes and its handing back (Windows): raw input by
// SetConsoleMode, the exit bytes written on Ctrl+C, Ctrl+Break, the console's
// close and at exit. Resizes come as console events (keyboard_windows.cpp).
#include "console/terminal_signals.h"

#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace veltrin {

namespace {

HANDLE input_handle() { return reinterpret_cast<HANDLE>(_get_osfhandle(0)); }
HANDLE output_handle() { return reinterpret_cast<HANDLE>(_get_osfhandle(1)); }

DWORD saved_mode = 0;
volatile bool mode_saved = false;
const char* volatile exit_sequence = nullptr;

void write_sequence(const char* sequence) {
    if (sequence == nullptr) return;
    DWORD length = 0;
    while (sequence[length] != '\0') ++length;
    DWORD written = 0;
    WriteFile(output_handle(), sequence, length, &written, nullptr);
}

void restore_terminal_now() {
    write_sequence(exit_sequence);
    if (mode_saved) SetConsoleMode(input_handle(), saved_mode);
}

// Runs on a thread of its own for each console event; FALSE lets the next
// handler (in the end the default one, which ends the process) have it.
BOOL WINAPI on_console_event(DWORD) {
    restore_terminal_now();
    return FALSE;
}

}  // namespace

void enter_raw_mode() {
    DWORD mode = 0;
    if (!GetConsoleMode(input_handle(), &mode)) return;
    install_terminal_restore();
    saved_mode = mode;
    mode_saved = true;
    // Keys one at a time without echo; Ctrl+C stays a signal; mouse and
    // size events; no Quick Edit, which would take the mouse for itself.
    SetConsoleMode(input_handle(),
                   ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
}

void leave_raw_mode() {
    if (!mode_saved) return;
    SetConsoleMode(input_handle(), saved_mode);
    mode_saved = false;
}

void set_terminal_exit_sequence(const char* sequence, const char*) { exit_sequence = sequence; }

void install_terminal_restore() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    std::atexit(restore_terminal_now);
}

// The console's resizes wake the wait as events of its own.
int start_resize_notices() { return -1; }
void stop_resize_notices() {}
void drain_resize_notices() {}

TerminalSize terminal_size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_handle(), &info)) return {};
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return {};
    return {static_cast<unsigned>(columns), static_cast<unsigned>(rows)};
}

void discard_terminal_input() {
    DWORD mode = 0;
    if (GetConsoleMode(input_handle(), &mode)) FlushConsoleInputBuffer(input_handle());
}

// Ctrl+C and the console's close are answered by the process's console
// handler (sys/process_windows.cpp), which holds them while a block is
// written and then ends the run.
void install_stop_request() {}
int stop_request() { return 0; }
int stop_request_fd() { return -1; }
void end_by_stop_request() {}

struct StopWatch::State {};
StopWatch::StopWatch(void (*)(void*), void*) {}
StopWatch::~StopWatch() = default;

}  // namespace veltrin
