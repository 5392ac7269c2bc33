// Terminal modes and signals: raw mode, restoration on exit and on signals,
// the hand-over on Ctrl+Z, and resizes as a pipe.
#include "console/terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace veltrin {

namespace {

// Terminal state, kept where a signal handler may reach it.
struct termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
const char* volatile exit_sequence = nullptr;

void write_sequence(const char* sequence);

void restore_terminal_now() {
    write_sequence(exit_sequence);
    if (termios_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

// Only async-signal-safe calls (write, tcsetattr, signal, raise): the
// handler also runs for faults, in the middle of anything. The signal is
// blocked while the handler runs, so the raise lands on return, with the
// default action: the process dies of the signal it got.
void on_fatal_signal(int signal_number) {
    restore_terminal_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The stop request: the signal that came, and the pipe that wakes the waits.
volatile sig_atomic_t stop_signal = 0;
int stop_pipe[2] = {-1, -1};
bool stop_installed = false;

void on_stop(int signal_number) {
    if (stop_signal != 0) {
        // Asked twice: the run did not stop in time for the user.
        on_fatal_signal(signal_number);
        return;
    }
    const int saved = errno;
    stop_signal = signal_number;
    const char byte = 1;
    ssize_t ignored = write(stop_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

bool is_stop_signal(int signal_number) {
    return stop_installed && (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP);
}

// SIGPIPE ends the run only while the terminal display holds the terminal.
// Otherwise it is ignored, as before the handler came, so a write to a
// closed pipe fails and the driver reports it.
void on_broken_pipe(int signal_number) {
    if (exit_sequence != nullptr) on_fatal_signal(signal_number);
}

// The signals whose default action ends the process: the terminal is given
// back before any of them does.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

const char* volatile resume_sequence = nullptr;

void write_sequence(const char* sequence) {
    if (sequence == nullptr) return;
    std::size_t length = 0;
    while (sequence[length] != '\0') ++length;
    ssize_t ignored = write(STDOUT_FILENO, sequence, length);
    (void)ignored;
}

// Ctrl+Z: hand the shell its terminal as it was, stop, and on return put
// raw mode and the display back; SIGWINCH makes a display redraw in full.
void on_suspend(int) {
    const int saved_errno = errno;
    struct termios raw;
    const bool was_raw = termios_saved && tcgetattr(STDIN_FILENO, &raw) == 0;
    write_sequence(exit_sequence);
    if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);

    std::signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    std::raise(SIGTSTP);  // stops here until SIGCONT

    struct sigaction action {};
    action.sa_handler = on_suspend;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    if (exit_sequence != nullptr) write_sequence(resume_sequence);
    std::raise(SIGWINCH);
    errno = saved_errno;
}

// Wakes a wait on the terminal when it is resized.
int resize_pipe[2] = {-1, -1};
struct sigaction previous_resize_action {};
bool watching_resizes = false;

void on_resize(int) {
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = write(resize_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

void enter_raw_mode() {
    if (!isatty(STDIN_FILENO)) return;
    install_terminal_restore();
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0) return;
    saved_termios = raw;
    termios_saved = 1;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void leave_raw_mode() {
    if (!termios_saved) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    termios_saved = 0;
}

void set_terminal_exit_sequence(const char* sequence, const char* resume) {
    exit_sequence = sequence;
    resume_sequence = resume;
}

void install_terminal_restore() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal_number : kEndingSignals) {
        if (is_stop_signal(signal_number)) continue;
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    struct sigaction pipe_action {};
    pipe_action.sa_handler = on_broken_pipe;
    pipe_action.sa_flags = SA_RESTART;
    sigemptyset(&pipe_action.sa_mask);
    sigaction(SIGPIPE, &pipe_action, nullptr);
    // A shell without job control leaves Ctrl+Z ignored; keep it so.
    struct sigaction current {};
    sigaction(SIGTSTP, nullptr, &current);
    if (current.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = on_suspend;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTSTP, &action, nullptr);
    }
    std::atexit(restore_terminal_now);
}

void install_stop_request() {
    if (stop_installed) return;
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals then end the run as before
    stop_installed = true;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        // A signal the run was started deaf to (nohup) stays so.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_stop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

int stop_request() { return stop_signal; }

int stop_request_fd() { return stop_pipe[0]; }

void end_by_stop_request() {
    const int signal_number = stop_signal;
    if (signal_number == 0) return;
    restore_terminal_now();
    std::signal(signal_number, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, signal_number);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    std::raise(signal_number);
}

struct StopWatch::State {
    void (*on_stop)(void*);
    void* context;
    int quit[2];
    pthread_t thread;
};

namespace {

void* watch_for_stop(void* argument) {
    auto* state = static_cast<StopWatch::State*>(argument);
    pollfd fds[2] = {{stop_pipe[0], POLLIN, 0}, {state->quit[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (fds[1].revents != 0) return nullptr;
        if (stop_signal != 0) {
            state->on_stop(state->context);
            return nullptr;
        }
    }
}

}  // namespace

StopWatch::StopWatch(void (*on_stop)(void*), void* context) {
    if (stop_pipe[0] < 0) return;
    auto* state = new State{on_stop, context, {-1, -1}, {}};
    if (pipe2(state->quit, O_CLOEXEC) != 0) {
        delete state;
        return;
    }
    // The thread takes no signal: they stay the main thread's.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&state->thread, nullptr, watch_for_stop, state) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        close(state->quit[0]);
        close(state->quit[1]);
        delete state;
        return;
    }
    state_ = state;
}

StopWatch::~StopWatch() {
    if (state_ == nullptr) return;
    const char byte = 1;
    ssize_t ignored = write(state_->quit[1], &byte, 1);
    (void)ignored;
    pthread_join(state_->thread, nullptr);
    close(state_->quit[0]);
    close(state_->quit[1]);
    delete state_;
}

int start_resize_notices() {
    if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) resize_pipe[0] = resize_pipe[1] = -1;
    if (resize_pipe[0] < 0) return -1;
    if (!watching_resizes) {
        struct sigaction action {};
        action.sa_handler = on_resize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, &previous_resize_action);
        watching_resizes = true;
    }
    return resize_pipe[0];
}

void stop_resize_notices() {
    if (!watching_resizes) return;
    sigaction(SIGWINCH, &previous_resize_action, nullptr);
    watching_resizes = false;
}

void drain_resize_notices() {
    if (resize_pipe[0] < 0) return;
    char drain[64];
    while (read(resize_pipe[0], drain, sizeof drain) > 0) {
    }
}

TerminalSize terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return {};
    }
    return {size.ws_col, size.ws_row};
}

void discard_terminal_input() {
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace veltrin
