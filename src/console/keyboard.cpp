// Key sources for standard input, the key queue, and terminal restoration.
#include "console/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/escape_decoder.h"

namespace veltrin {

namespace {

std::deque<uint8_t> queued;
KeySource* graphics_source = nullptr;

// Blocks on standard input for up to timeout_ms (-1: forever); true when readable.
bool wait_readable(int timeout_ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int n = poll(&fd, 1, timeout_ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true;  // let read() report the problem
    }
}

// Reads what is there; 0 at end of input or on an error.
ssize_t read_some(uint8_t* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) return 0;
    }
}

// Not a terminal: every byte is one key code, unchanged.
class PipeKeys final : public KeySource {
public:
    bool next_codes(std::vector<uint8_t>& codes) override {
        uint8_t buffer[4096];
        ssize_t n = read_some(buffer, sizeof buffer);
        if (n <= 0) return false;
        codes.insert(codes.end(), buffer, buffer + n);
        return true;
    }
    bool ready() override { return wait_readable(0); }
};

// A terminal: raw bytes decoded; a lone Esc is known by 50 ms of silence.
class TerminalKeys final : public KeySource {
public:
    bool next_codes(std::vector<uint8_t>& codes) override {
        RawTerminal raw;
        std::size_t before = codes.size();
        while (codes.size() == before) {
            int timeout = decoder_.pending() ? 50 : -1;
            if (!wait_readable(timeout)) {
                decoder_.flush(codes);
                continue;
            }
            uint8_t buffer[256];
            ssize_t n = read_some(buffer, sizeof buffer);
            if (n <= 0) {
                decoder_.flush(codes);
                return codes.size() != before;
            }
            for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i], codes);
        }
        return true;
    }
    bool ready() override { return decoder_.pending() || wait_readable(0); }

private:
    EscapeDecoder decoder_;
};

bool fill_queue() {
    std::vector<uint8_t> codes;
    if (!current_key_source()->next_codes(codes)) return false;
    queued.insert(queued.end(), codes.begin(), codes.end());
    return !queued.empty();
}

// Terminal state, kept where a signal handler may reach it.
struct termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
int raw_depth = 0;
const char* volatile exit_sequence = nullptr;

void write_sequence(const char* sequence);

void restore_terminal_now() {
    write_sequence(exit_sequence);
    if (termios_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void on_fatal_signal(int signal_number) {
    restore_terminal_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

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

}  // namespace

KeySource& console_key_source() {
    static PipeKeys pipe_keys;
    static TerminalKeys terminal_keys;
    static KeySource& chosen = isatty(STDIN_FILENO) ? static_cast<KeySource&>(terminal_keys) : pipe_keys;
    return chosen;
}

KeySource* current_key_source() { return graphics_source != nullptr ? graphics_source : &console_key_source(); }

void use_key_source(KeySource* source) { graphics_source = source; }

bool key_waiting() { return !queued.empty() || current_key_source()->ready(); }

int read_key() {
    if (queued.empty() && !fill_queue()) return kEndOfInput;
    uint8_t code = queued.front();
    queued.pop_front();
    return code;
}

void reset_keyboard() {
    queued.clear();
    graphics_source = nullptr;
}

RawTerminal::RawTerminal() {
    if (raw_depth++ > 0 || !isatty(STDIN_FILENO)) return;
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

RawTerminal::~RawTerminal() {
    if (--raw_depth > 0 || !termios_saved) return;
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
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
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

}  // namespace veltrin
