// Turns the bytes a terminal sends into PC key codes: an ordinary key is its
// character code, an extended key is 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/key_codes.h"

namespace veltrin {

// A mouse report (SGR mode, ESC [ < b ; column ; row M or m), one-based
// cells as the terminal sends them.
struct MouseReport {
    enum class Kind { kPress, kRelease, kDrag, kWheelUp, kWheelDown, kWheelLeft, kWheelRight };
    Kind kind;
    int button;  // 0 left, 1 middle, 2 right
    bool shift, ctrl;
    uint32_t column, row;
};

class EscapeDecoder {
public:
    // Decodes one byte; finished keys are appended to `out`.
    void feed(uint8_t byte, std::vector<uint8_t>& out);

    // True while a sequence is open; the caller waits briefly for more and
    // then calls flush, so a lone Esc becomes 27.
    bool pending() const { return state_ != State::Ground; }
    void flush(std::vector<uint8_t>& out);

    // With this on, Shift with an arrow gives scan::kStepUp ... kStepDown
    // instead of the plain arrow (for a display that steps by the frame).
    void set_shift_steps(bool on) { shift_steps_ = on; }
    bool shift_steps() const { return shift_steps_; }

    // Mouse reports decoded so far, oldest first; the caller takes them.
    std::vector<MouseReport>& mouse_reports() { return mouse_; }

private:
    enum class State { Ground, Escape, Csi, Ss3 };
    void finish_csi(uint8_t final_byte, std::vector<uint8_t>& out);
    void ground(uint8_t byte, std::vector<uint8_t>& out);

    State state_ = State::Ground;
    std::string params_;  // what came between ESC [ and the final byte
    bool shift_steps_ = false;
    std::vector<MouseReport> mouse_;
};

}  // namespace veltrin
