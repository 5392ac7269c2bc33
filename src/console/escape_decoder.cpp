// Terminal escape sequences (xterm, VT220 and the Linux console) to PC key codes.
#include "console/escape_decoder.h"

#include <charconv>
#include <string>

namespace veltrin {

namespace {

using key::kEsc;
// Longer parameter strings are no key a terminal sends; they are dropped.
constexpr std::size_t kMaxParams = 24;

void extended(std::vector<uint8_t>& out, uint8_t scan_code) {
    out.push_back(key::kExtended);
    out.push_back(scan_code);
}

// The letter keys of ESC [ x and ESC O x: arrows, Home, End, F1 to F4.
int letter_key(uint8_t letter, bool ctrl) {
    switch (letter) {
        case 'A': return scan::kUp;
        case 'B': return scan::kDown;
        case 'C': return ctrl ? scan::kCtrlRight : scan::kRight;
        case 'D': return ctrl ? scan::kCtrlLeft : scan::kLeft;
        case 'H': return ctrl ? scan::kCtrlHome : scan::kHome;
        case 'F': return ctrl ? scan::kCtrlEnd : scan::kEnd;
        case 'P': return scan::kF1;
        case 'Q': return scan::kF2;
        case 'R': return scan::kF3;
        case 'S': return scan::kF4;
        default: return -1;
    }
}

// The number keys of ESC [ n ~.
int tilde_key(int number, bool ctrl) {
    switch (number) {
        case 1: case 7: return ctrl ? scan::kCtrlHome : scan::kHome;
        case 2: return scan::kInsert;
        case 3: return scan::kDelete;
        case 4: case 8: return ctrl ? scan::kCtrlEnd : scan::kEnd;
        case 5: return ctrl ? scan::kCtrlPageUp : scan::kPageUp;
        case 6: return ctrl ? scan::kCtrlPageDown : scan::kPageDown;
        case 11: return scan::kF1;
        case 12: return scan::kF2;
        case 13: return scan::kF3;
        case 14: return scan::kF4;
        case 15: return scan::kF5;
        case 17: return scan::kF6;
        case 18: return scan::kF7;
        case 19: return scan::kF8;
        case 20: return scan::kF9;
        case 21: return scan::kF10;
        case 23: return scan::kF11;
        case 24: return scan::kF12;
        default: return -1;
    }
}

}  // namespace

void EscapeDecoder::ground(uint8_t byte, std::vector<uint8_t>& out) {
    switch (byte) {
        case kEsc: state_ = State::Escape; return;
        case '\r': case '\n': out.push_back(key::kEnter); return;  // Enter, whatever the terminal's line end
        case 127: out.push_back(key::kBackspace); return;               // most terminals send DEL for Backspace
        default: out.push_back(byte); return;
    }
}

void EscapeDecoder::feed(uint8_t byte, std::vector<uint8_t>& out) {
    switch (state_) {
        case State::Ground:
            ground(byte, out);
            return;
        case State::Escape:
            if (byte == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (byte == 'O') {
                state_ = State::Ss3;
            } else {
                // Esc followed by another key (Alt+key, or Esc typed twice): both count.
                out.push_back(kEsc);
                state_ = State::Ground;
                ground(byte, out);
            }
            return;
        case State::Ss3:
            state_ = State::Ground;
            if (byte == 'M') {
                out.push_back(key::kEnter);  // keypad Enter in application mode
            } else if (int key = letter_key(byte, false); key >= 0) {
                extended(out, static_cast<uint8_t>(key));
            }
            return;
        case State::Csi:
            if (byte >= 0x40 && byte <= 0x7E && !(byte == '[' && params_.empty())) {
                state_ = State::Ground;
                finish_csi(byte, out);
            } else if (byte < 0x20 || byte > 0x7E) {
                // Not part of any sequence: drop the sequence, keep the key.
                state_ = State::Ground;
                ground(byte, out);
            } else if (params_.size() < kMaxParams) {
                params_ += static_cast<char>(byte);
            }
            return;
    }
}

namespace {

// "<b;column;row" with M (press, drag, wheel) or m (release); false when malformed.
bool mouse_report(const std::string& params, uint8_t final_byte, MouseReport& report) {
    if (params.empty() || params[0] != '<' || (final_byte != 'M' && final_byte != 'm')) return false;
    long fields[3];
    const char* at = params.c_str() + 1;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        fields[i] = std::strtol(at, &end, 10);
        if (end == at || fields[i] < 0 || (i < 2 && *end != ';') || (i == 2 && *end != '\0')) return false;
        at = end + 1;
    }
    const long b = fields[0];
    report.button = static_cast<int>(b & 3);
    report.shift = (b & 4) != 0;
    report.ctrl = (b & 16) != 0;
    report.column = static_cast<uint32_t>(fields[1]);
    report.row = static_cast<uint32_t>(fields[2]);
    if ((b & 64) != 0) {
        constexpr MouseReport::Kind wheel[] = {MouseReport::Kind::kWheelUp, MouseReport::Kind::kWheelDown,
                                               MouseReport::Kind::kWheelLeft, MouseReport::Kind::kWheelRight};
        report.kind = wheel[b & 3];
        return final_byte == 'M';
    }
    report.kind = final_byte == 'm' ? MouseReport::Kind::kRelease
                  : (b & 32) != 0   ? MouseReport::Kind::kDrag
                                    : MouseReport::Kind::kPress;
    return true;
}

// The decimal number at params[from...], as atoi reads it (0 when none),
// but a number too large for any key is -1 instead of undefined.
int leading_number(const std::string& params, std::size_t from) {
    const char* first = params.data() + from;
    const char* last = params.data() + params.size();
    while (first != last && *first == ' ') ++first;
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) return -1;
    return end == first ? 0 : value;
}

}  // namespace

void EscapeDecoder::finish_csi(uint8_t final_byte, std::vector<uint8_t>& out) {
    // Mouse reports are no keys: they go to their own list.
    if (!params_.empty() && params_[0] == '<') {
        MouseReport report{};
        if (mouse_report(params_, final_byte, report)) mouse_.push_back(report);
        return;
    }
    // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
    if (params_ == "[") {
        if (final_byte >= 'A' && final_byte <= 'E') extended(out, static_cast<uint8_t>(scan::kF1 + (final_byte - 'A')));
        return;
    }
    const int number = leading_number(params_, 0);
    int modifier = 1;
    if (auto semicolon = params_.find(';'); semicolon != std::string::npos) {
        modifier = leading_number(params_, semicolon + 1);
    }
    bool ctrl = modifier >= 5 && ((modifier - 1) & 4) != 0;
    // xterm's modifier is 1 + (1 Shift, 2 Alt, 4 Ctrl): Shift alone is 2.
    if (shift_steps_ && modifier == 2 && final_byte >= 'A' && final_byte <= 'D') {
        constexpr uint8_t kSteps[] = {scan::kStepUp, scan::kStepDown, scan::kStepRight, scan::kStepLeft};
        extended(out, kSteps[final_byte - 'A']);
        return;
    }
    int key = -1;
    if (final_byte == '~') {
        key = tilde_key(number, ctrl);
    } else if (final_byte == 'Z') {
        key = scan::kShiftTab;
    } else {
        key = letter_key(final_byte, ctrl);
    }
    if (key >= 0) extended(out, static_cast<uint8_t>(key));
}

void EscapeDecoder::flush(std::vector<uint8_t>& out) {
    switch (state_) {
        case State::Ground:
            return;
        case State::Escape:
            out.push_back(kEsc);
            break;
        case State::Ss3:
            out.push_back(kEsc);
            out.push_back('O');
            break;
        case State::Csi:
            // An unfinished sequence: give back what was typed.
            out.push_back(kEsc);
            out.push_back('[');
            for (char c : params_) out.push_back(static_cast<uint8_t>(c));
            break;
    }
    state_ = State::Ground;
}

}  // namespace veltrin
