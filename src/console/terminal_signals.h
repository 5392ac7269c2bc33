// The terminal's modes and signals: raw mode, the bytes that hand the
// terminal back on exit and on every signal that ends the process, Ctrl+Z
// and resizes.
#pragma once

namespace veltrin {

// Each system's side of RawTerminal (terminal_signals.cpp,
// terminal_signals_windows.cpp): the terminal on standard input saved and
// put into raw mode, when it is one; and put back as it was saved.
void enter_raw_mode();
void leave_raw_mode();

// Puts the terminal on standard input into raw mode without echo (signals
// still on) and restores it when the guard ends, at exit, or on a signal
// that ends the process (see install_terminal_restore). Nested guards share
// one saved state: the outermost enters and leaves.
class RawTerminal {
public:
    RawTerminal() {
        if (depth_++ == 0) enter_raw_mode();
    }
    ~RawTerminal() {
        if (--depth_ == 0) leave_raw_mode();
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    static inline int depth_ = 0;
};

// Bytes written to the terminal when the program ends or is suspended while
// they are set (leaving the alternate screen, showing the cursor), and the
// bytes that take the display back after a suspension. Both must be strings
// that outlive their use; nullptr clears.
void set_terminal_exit_sequence(const char* sequence, const char* resume = nullptr);

// Ctrl+C, SIGTERM and SIGHUP end a run the way the end of its keys does,
// whatever shows it: once installed, each one asks the run to stop, every
// wait for a key returns as at the end of the input, the block under way is
// finished, and the run writes what is due before it restores the terminal;
// then end_by_stop_request() ends the process of that signal. A second one
// before that ends the process at once (the terminal restored first).
void install_stop_request();
// The signal that asked the run to stop, or 0.
int stop_request();
// A descriptor that becomes readable once a stop is asked (for a wait that
// must wake then); -1 before install_stop_request.
int stop_request_fd();
// Ends the process of the signal that asked it to stop (the exit status
// 128 + N the shell expects); returns when none did.
void end_by_stop_request();

// For a wait that cannot watch a descriptor (a toolkit's own event wait):
// while it lives, a thread of its own calls `on_stop(context)` once when a
// stop is asked; it may only call what is safe from another thread. Nothing
// on Windows, or without a stop request.
class StopWatch {
public:
    StopWatch(void (*on_stop)(void*), void* context);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    struct State;

private:
    State* state_ = nullptr;
};

// Installs the signal handlers that restore the terminal and then let the
// signal end the process (SIGINT, SIGTERM, SIGHUP unless a stop request is
// installed for them, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, and the faults SIGSEGV,
// SIGBUS, SIGFPE, SIGILL; SIGPIPE only while an exit sequence is set), and
// that hand it over during Ctrl+Z; idempotent.
void install_terminal_restore();

// Resizes (SIGWINCH) as a readable file descriptor, for a wait on the
// terminal that must also wake when its size changes. start_ returns the
// descriptor (-1 when no pipe could be made); stop_ puts the previous
// handler back. drain_resize_notices empties the pipe.
int start_resize_notices();
void stop_resize_notices();
void drain_resize_notices();

// The terminal's size in cells, from standard output, else standard input;
// 80 by 24 when neither tells.
struct TerminalSize {
    unsigned columns = 80, rows = 24;
};
TerminalSize terminal_size();

// Throws away what was typed on the terminal and not yet read (keys typed
// there while another window had the keyboard).
void discard_terminal_input();

}  // namespace veltrin
