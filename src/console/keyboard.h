// The keyboard: PC key codes from whichever source is current. The console's
// source is standard input, raw bytes when it is not a terminal, decoded
// escape sequences when it is. A display may put its own source in place
// while graphics are on.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace veltrin {

inline constexpr int kEndOfInput = -1;
// Requests a display makes besides key codes. They lie outside 0-255, so no
// byte of standard input is one, and they never reach the key observer.
inline constexpr int kUndoRequest = 256;  // take the last export back

class KeySource {
public:
    virtual ~KeySource() = default;
    // Blocks until at least one key code is appended; false at end of input.
    virtual bool next_codes(std::vector<uint8_t>& codes) = 0;
    // The same codes with the source's requests among them, in order; a
    // source that makes no requests leaves this as it is.
    virtual bool next_keys(std::vector<int>& keys);
};

// Hears every key code the keyboard hands out, as it hands it out (a
// recording of the run). The extended key's 0 and its scan code come one by
// one; requests (outside 0-255) never come.
class KeyObserver {
public:
    virtual void key_consumed(uint8_t code) = 0;

protected:
    ~KeyObserver() = default;
};

// The run's keyboard: codes queued ahead of every source (a replayed
// session), then the current source's: a display's own while it is up, or
// the console's (standard input).
class Keyboard {
public:
    // Read key: the next code 0 to 255 or a request, blocking; kEndOfInput
    // when the source is exhausted. The scan code of an extended key stays
    // queued between calls.
    int read_key();

    // Puts codes in the queue ahead of every source: read_key hands them
    // out, and the observer hears them, before anything else.
    void queue_codes(const std::vector<uint8_t>& codes);
    // Whether codes put in the queue so (a replay) are still to come.
    bool replaying() const { return queued_ahead_ > 0; }

    // The source that read_key uses; nullptr restores the console's.
    void use_source(KeySource* source) { source_ = source; }
    KeySource* current_source();

    void observe(KeyObserver* observer) { observer_ = observer; }

private:
    bool fill_queue();

    std::deque<int> queued_;
    std::size_t queued_ahead_ = 0;  // how many of queued_'s first codes queue_codes put there
    KeySource* source_ = nullptr;
    KeyObserver* observer_ = nullptr;
};

// The console's own source for standard input (chosen once by isatty).
KeySource& console_key_source();

// The system's side of the console's source (keyboard_posix.cpp,
// keyboard_windows.cpp): whether standard input is a terminal (a console on
// Windows), whose bytes or events are decoded into key codes, and a read of
// what it has, which waits for something and gives 0 at its end or on an
// error (which can give no more keys either).
bool standard_input_is_terminal();
std::size_t read_standard_input(uint8_t* buffer, std::size_t size);

class EscapeDecoder;

// One wait on the terminal on standard input, shared by the keyboard and the
// terminal display: blocks until the decoder has produced key codes or mouse
// reports, `wake_fd` (when not -1) became readable, or the input ended. A
// lone Esc is known by 50 ms of silence after it. On Windows the console's
// key and mouse events come decoded already, and a resize wakes the wait
// as `wake_fd` would. With `timeout_ms` not -1 it returns kTimedOut after
// that long without any of these.
enum class TerminalWait { kDecoded, kWoken, kEnd, kTimedOut };
TerminalWait wait_for_terminal(EscapeDecoder& decoder, std::vector<uint8_t>& codes, int wake_fd, int timeout_ms = -1);

}  // namespace veltrin
