// Standard input's reads and the one wait on a terminal (POSIX).
#include "console/keyboard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

#include "console/escape_decoder.h"
#include "console/terminal_signals.h"

namespace veltrin {

namespace {

// Reads what is there; 0 at end of input or on an error. A read that fails
// (EIO once the terminal has hung up, EBADF) can give no more keys either,
// so it ends the input as its end does: the run leaves as on Esc, and every
// export it made stays. A stop request ends it too.
ssize_t read_some(uint8_t* buffer, std::size_t size) {
    for (;;) {
        if (stop_request() != 0) return 0;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_request_fd(), POLLIN, 0}};
        if (poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return 0;
        if (stop_request() != 0) return 0;
        if (fds[0].revents == 0) continue;
        ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) return 0;
    }
}

}  // namespace

bool standard_input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

std::size_t read_standard_input(uint8_t* buffer, std::size_t size) {
    const ssize_t n = read_some(buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

TerminalWait wait_for_terminal(EscapeDecoder& decoder, std::vector<uint8_t>& codes, int wake_fd, int timeout_ms) {
    const std::size_t before = codes.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    // The milliseconds the next poll may wait: the Esc's 50, the caller's limit, or for ever.
    const auto poll_limit = [&] {
        int limit = decoder.pending() ? 50 : -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            limit = limit < 0 ? ms : std::min(limit, ms);
        }
        return limit;
    };
    const std::size_t reports = decoder.mouse_reports().size();
    auto decoded = [&] { return codes.size() != before || decoder.mouse_reports().size() != reports; };
    for (;;) {
        if (stop_request() != 0) {
            decoder.flush(codes);
            return decoded() ? TerminalWait::kDecoded : TerminalWait::kEnd;
        }
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {stop_request_fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int n = poll(fds, wake_fd >= 0 ? 3 : 2, poll_limit());
        if (n > 0 && fds[1].revents != 0) continue;  // the stop, seen above
        if (n < 0) {
            if (errno == EINTR) continue;
            decoder.flush(codes);
            return decoded() ? TerminalWait::kDecoded : TerminalWait::kEnd;
        }
        if (n == 0) {  // a lone Esc, known by the silence after it, or the caller's limit
            if (decoder.pending()) decoder.flush(codes);
            if (decoded()) return TerminalWait::kDecoded;
            if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return TerminalWait::kTimedOut;
            continue;
        }
        if (wake_fd >= 0 && fds[2].revents != 0) return TerminalWait::kWoken;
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
