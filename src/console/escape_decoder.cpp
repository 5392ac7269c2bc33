// Terminal escape sequences (xterm, VT220 and the Linux console) to PC key codes.
#include "console/escape_decoder.h"

#include <cstdlib>

namespace veltrin {

namespace {

constexpr uint8_t kEsc = 27;
// Longer parameter strings are no key a terminal sends; they are dropped.
constexpr std::size_t kMaxParams = 16;

void extended(std::vector<uint8_t>& out, uint8_t scan_code) {
    out.push_back(0);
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
        case '\r': case '\n': out.push_back(13); return;  // Enter, whatever the terminal's line end
        case 127: out.push_back(8); return;               // most terminals send DEL for Backspace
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
                out.push_back(13);  // keypad Enter in application mode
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

void EscapeDecoder::finish_csi(uint8_t final_byte, std::vector<uint8_t>& out) {
    // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
    if (params_ == "[") {
        if (final_byte >= 'A' && final_byte <= 'E') extended(out, static_cast<uint8_t>(scan::kF1 + (final_byte - 'A')));
        return;
    }
    int number = std::atoi(params_.c_str());
    int modifier = 1;
    if (auto semicolon = params_.find(';'); semicolon != std::string::npos) {
        modifier = std::atoi(params_.c_str() + semicolon + 1);
    }
    bool ctrl = modifier >= 5 && ((modifier - 1) & 4) != 0;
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
