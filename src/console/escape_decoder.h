// Turns the bytes a terminal sends into PC key codes: an ordinary key is its
// character code, an extended key is 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrin {

namespace scan {
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63;
inline constexpr uint8_t kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
inline constexpr uint8_t kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr uint8_t kShiftTab = 15, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132;
inline constexpr uint8_t kF11 = 133, kF12 = 134;
}  // namespace scan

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

    // Mouse reports decoded so far, oldest first; the caller takes them.
    std::vector<MouseReport>& mouse_reports() { return mouse_; }

private:
    enum class State { Ground, Escape, Csi, Ss3 };
    void finish_csi(uint8_t final_byte, std::vector<uint8_t>& out);
    void ground(uint8_t byte, std::vector<uint8_t>& out);

    State state_ = State::Ground;
    std::string params_;  // what came between ESC [ and the final byte
    std::vector<MouseReport> mouse_;
};

}  // namespace veltrin
