// The process's start and its standard streams (Windows): binary mode, the
// console in UTF-8 with VT sequences, and Ctrl+C held back during a hold.
#define _CRT_RAND_S  // rand_s: the system's random source
#include "sys/process.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "sys/signal_hold.h"

namespace veltrin {

bool is_terminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

namespace {

std::atomic<int> holds{0};
std::atomic<DWORD> held_event{~DWORD{0}};

// Called on the system's own thread for each console event, after the
// terminal's restore (handlers run last registered first). While a hold
// lives the event waits; otherwise Ctrl+C and Ctrl+Break end the run as
// Windows' own handler would (not every console's does), and the rest go to it.
BOOL WINAPI hold_handler(DWORD event) {
    if (holds.load() == 0) {
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
        return FALSE;
    }
    held_event.store(event);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning ends the process for these: wait (the system allows
        // some seconds) until the block is whole.
        while (holds.load() != 0) Sleep(5);
    }
    return TRUE;
}

}  // namespace

void begin_signal_hold() { holds.fetch_add(1); }

void end_signal_hold() {
    if (holds.fetch_sub(1) != 1) return;
    const DWORD event = held_event.exchange(~DWORD{0});
    // The held Ctrl+C ends the run now, as it would have (the terminal's
    // handler, called before this one, has restored the console already).
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool desktop_always_there() { return true; }

Outcome set_up_process() {
    // A standard descriptor the process was started without is held by the
    // null device, so that no file the run opens takes its number; all
    // three pass their bytes unchanged.
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
            const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened < 0) return Outcome::from_errno().in_context("cannot open 'NUL' for a closed " + standard_stream_name(fd) + ": ");
            if (opened != fd) {
                const bool moved = _dup2(opened, fd) == 0;
                const Outcome why = moved ? Outcome{} : Outcome::from_errno();
                _close(opened);
                if (!moved) return why.in_context("cannot hold the closed " + standard_stream_name(fd) + ": ");
            }
        }
        _setmode(fd, _O_BINARY);
    }
    if (is_terminal(kStandardOutput) || is_terminal(kStandardError)) {
        SetConsoleOutputCP(CP_UTF8);
        for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            HANDLE out = GetStdHandle(which);
            DWORD mode = 0;
            if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    if (is_terminal(kStandardInput)) SetConsoleCP(CP_UTF8);
    SetConsoleCtrlHandler(hold_handler, TRUE);
    std::setlocale(LC_CTYPE, "");
    return {};
}

std::string random_token() {
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        high = GetCurrentProcessId();
        low = GetTickCount();
    }
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", high, low);
    return text;
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace veltrin
