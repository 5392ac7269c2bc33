// The keyboard: PC key codes from whichever source is current. The console's
// source is standard input, raw bytes when it is not a terminal, decoded
// escape sequences when it is. A display may put its own source in place
// while graphics are on.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrin {

inline constexpr int kEndOfInput = -1;

class KeySource {
public:
    virtual ~KeySource() = default;
    // Blocks until at least one key code is appended; false at end of input.
    virtual bool next_codes(std::vector<uint8_t>& codes) = 0;
    // Whether next_codes would return at once.
    virtual bool ready() = 0;
};

// Key waiting: whether a key code can be read without blocking.
bool key_waiting();
// Read key: the next code 0 to 255, blocking; kEndOfInput when the source is
// exhausted. The scan code of an extended key stays queued between calls.
int read_key();

// The source that read_key uses; nullptr restores the console's.
void use_key_source(KeySource* source);
KeySource* current_key_source();

// The console's own source for standard input (chosen once by isatty).
KeySource& console_key_source();

// Forgets queued codes (tests start from an empty keyboard).
void reset_keyboard();

// Puts the terminal on standard input into raw mode without echo (signals
// still on) and restores it when the guard ends, at exit, or on SIGINT,
// SIGTERM and SIGHUP. Nested guards share one saved state.
class RawTerminal {
public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
};

// Bytes written to the terminal when the program ends or is suspended while
// they are set (leaving the alternate screen, showing the cursor), and the
// bytes that take the display back after a suspension. Both must be strings
// that outlive their use; nullptr clears.
void set_terminal_exit_sequence(const char* sequence, const char* resume = nullptr);

// Installs the signal handlers that restore the terminal (SIGINT, SIGTERM,
// SIGHUP) and that hand it over during Ctrl+Z; idempotent.
void install_terminal_restore();

}  // namespace veltrin
