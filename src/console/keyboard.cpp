// Key sources for standard input, the key queue and the one wait on a terminal.
#include "console/keyboard.h"

#include "console/key_codes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <unistd.h>

#include "console/escape_decoder.h"
#include "console/key_codes.h"
#include "console/terminal_signals.h"

namespace veltrin {

namespace {

// Blocks on standard input for up to timeout_ms (-1: forever); true when readable.
bool wait_readable(int timeout_ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int n = poll(&fd, 1, timeout_ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true;  // let read() report the problem
    }
}

// Reads what is there; 0 at end of input or on an error. A read that fails
// (EIO once the terminal has hung up, EBADF) can give no more keys either,
// so it ends the input as its end does: the run leaves as on Esc, and every
// export it made stays.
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

// A terminal: raw bytes decoded.
class TerminalKeys final : public KeySource {
public:
    bool next_codes(std::vector<uint8_t>& codes) override {
        RawTerminal raw;
        const std::size_t before = codes.size();
        while (codes.size() == before) {
            if (wait_for_terminal(decoder_, codes, -1) == TerminalWait::kEnd) break;
            decoder_.mouse_reports().clear();  // no mouse outside a display
        }
        return codes.size() != before;
    }
    bool ready() override { return decoder_.pending() || wait_readable(0); }

private:
    EscapeDecoder decoder_;
};

}  // namespace

bool KeySource::next_keys(std::vector<int>& keys) {
    std::vector<uint8_t> codes;
    if (!next_codes(codes)) return false;
    keys.insert(keys.end(), codes.begin(), codes.end());
    return true;
}

void append_display_keys(std::vector<int>& keys, const std::vector<uint8_t>& codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == key::kExtended && i + 1 < codes.size()) {
            keys.push_back(key::kExtended);
            keys.push_back(codes[++i]);  // a scan code stays what it is, 'u' (Ctrl+End) too
        } else {
            keys.push_back(codes[i] == key::kUndo ? kUndoRequest : codes[i]);
        }
    }
}

bool next_display_keys(KeySource& source, std::vector<int>& keys) {
    std::vector<uint8_t> codes;
    if (!source.next_codes(codes)) return false;
    append_display_keys(keys, codes);
    return true;
}

void Keyboard::queue_codes(const std::vector<uint8_t>& codes) {
    queued_.insert(queued_.begin(), codes.begin(), codes.end());
}

KeySource& console_key_source() {
    static PipeKeys pipe_keys;
    static TerminalKeys terminal_keys;
    static KeySource& chosen = isatty(STDIN_FILENO) ? static_cast<KeySource&>(terminal_keys) : pipe_keys;
    return chosen;
}

KeySource* Keyboard::current_source() { return source_ != nullptr ? source_ : &console_key_source(); }

bool Keyboard::key_waiting() { return !queued_.empty() || current_source()->ready(); }

bool Keyboard::fill_queue() {
    std::vector<int> keys;
    if (!current_source()->next_keys(keys)) return false;
    queued_.insert(queued_.end(), keys.begin(), keys.end());
    return !queued_.empty();
}

int Keyboard::read_key() {
    if (queued_.empty() && !fill_queue()) return kEndOfInput;
    const int code = queued_.front();
    queued_.pop_front();
    if (observer_ != nullptr && code >= 0 && code <= 255) observer_->key_consumed(static_cast<uint8_t>(code));
    return code;
}

TerminalWait wait_for_terminal(EscapeDecoder& decoder, std::vector<uint8_t>& codes, int wake_fd) {
    const std::size_t before = codes.size();
    const std::size_t reports = decoder.mouse_reports().size();
    auto decoded = [&] { return codes.size() != before || decoder.mouse_reports().size() != reports; };
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int n = poll(fds, wake_fd >= 0 ? 2 : 1, decoder.pending() ? 50 : -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            decoder.flush(codes);
            return decoded() ? TerminalWait::kDecoded : TerminalWait::kEnd;
        }
        if (n == 0) {  // a lone Esc, known by the silence after it
            decoder.flush(codes);
            if (decoded()) return TerminalWait::kDecoded;
            continue;
        }
        if (wake_fd >= 0 && fds[1].revents != 0) return TerminalWait::kWoken;
        if (fds[0].revents != 0) {
            uint8_t buffer[256];
            const ssize_t got = read_some(buffer, sizeof buffer);
            if (got <= 0) {
                decoder.flush(codes);
                return decoded() ? TerminalWait::kDecoded : TerminalWait::kEnd;
            }
            for (ssize_t i = 0; i < got; ++i) decoder.feed(buffer[i], codes);
        }
        if (decoded()) return TerminalWait::kDecoded;
    }
}

}  // namespace veltrin
