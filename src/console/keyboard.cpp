// The key queue, and the console's two sources for standard input (a pipe's
// bytes, a terminal's decoded keys) over the reads and the wait that
// keyboard_posix.cpp and keyboard_windows.cpp give.
#include "console/keyboard.h"

#include <deque>

#include "console/escape_decoder.h"
#include "console/terminal_signals.h"

namespace veltrin {

bool KeySource::next_keys(std::vector<int>& keys) {
    std::vector<uint8_t> codes;
    if (!next_codes(codes)) return false;
    keys.insert(keys.end(), codes.begin(), codes.end());
    return true;
}

void Keyboard::queue_codes(const std::vector<uint8_t>& codes) {
    queued_.insert(queued_.begin(), codes.begin(), codes.end());
    queued_ahead_ += codes.size();
}

KeySource* Keyboard::current_source() { return source_ != nullptr ? source_ : &console_key_source(); }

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
    if (queued_ahead_ > 0) --queued_ahead_;
    if (observer_ != nullptr && code >= 0 && code <= 255) observer_->key_consumed(static_cast<uint8_t>(code));
    return code;
}

namespace {

// Not a terminal: every byte is one key code, unchanged.
class PipeKeys final : public KeySource {
public:
    bool next_codes(std::vector<uint8_t>& codes) override {
        uint8_t buffer[4096];
        const std::size_t n = read_standard_input(buffer, sizeof buffer);
        if (n == 0) return false;
        codes.insert(codes.end(), buffer, buffer + n);
        return true;
    }
};

// A terminal: its bytes (or the console's events) decoded, in raw mode while
// a key is awaited.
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

private:
    EscapeDecoder decoder_;
};

}  // namespace

KeySource& console_key_source() {
    static PipeKeys pipe_keys;
    static TerminalKeys terminal_keys;
    static KeySource& chosen = standard_input_is_terminal() ? static_cast<KeySource&>(terminal_keys) : pipe_keys;
    return chosen;
}

}  // namespace veltrin
