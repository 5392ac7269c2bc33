// Standard input's reads and the one wait on the console (Windows): a pipe
// or a file gives its bytes, as on POSIX; the console gives key and mouse
// events, turned into the same PC codes and reports.
#include "console/keyboard.h"

#include <io.h>
#include <windows.h>

#include "console/console_events.h"
#include "console/escape_decoder.h"
#include "console/key_codes.h"

namespace veltrin {

namespace {

// The handle belongs to the C runtime's descriptor 0, so callers use it without closing it.
HANDLE input_handle() { return reinterpret_cast<HANDLE>(_get_osfhandle(0)); }

// GetConsoleMode succeeds only on a console handle, so its success is the answer and the mode
// itself is not used. A pipe or a file makes it fail.
bool input_is_console() {
    DWORD mode = 0;
    return GetConsoleMode(input_handle(), &mode) != 0;
}

// Reads what is there; 0 at the end of the input or on an error, which can
// give no more keys either (see the POSIX source).
long read_some(uint8_t* buffer, std::size_t size) {
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with `got` 0; on a pipe whose writer has closed it
    // fails. Both come out as 0.
    if (!ReadFile(input_handle(), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<long>(got);
}

// The extended key's scan code for a virtual key, as the PC's BIOS gives it; 0 for none.
uint8_t scan_code_of(WORD virtual_key, bool ctrl, bool shift, bool shift_steps) {
    // The step codes are tried before the plain arrows, and win even when Ctrl is held too. Other
    // keys with Shift fall through to the switch below.
    if (shift && shift_steps) {
        switch (virtual_key) {
            case VK_UP: return scan::kStepUp;
            case VK_LEFT: return scan::kStepLeft;
            case VK_RIGHT: return scan::kStepRight;
            case VK_DOWN: return scan::kStepDown;
            default: break;
        }
    }
    // Only the keys with a Ctrl code of their own look at `ctrl`; Ctrl with Up or Down still gives
    // the plain arrow.
    switch (virtual_key) {
        case VK_UP: return scan::kUp;
        case VK_DOWN: return scan::kDown;
        case VK_LEFT: return ctrl ? scan::kCtrlLeft : scan::kLeft;
        case VK_RIGHT: return ctrl ? scan::kCtrlRight : scan::kRight;
        case VK_HOME: return ctrl ? scan::kCtrlHome : scan::kHome;
        case VK_END: return ctrl ? scan::kCtrlEnd : scan::kEnd;
        case VK_PRIOR: return ctrl ? scan::kCtrlPageUp : scan::kPageUp;
        case VK_NEXT: return ctrl ? scan::kCtrlPageDown : scan::kPageDown;
        case VK_INSERT: return scan::kInsert;
        case VK_DELETE: return scan::kDelete;
        case VK_F11: return scan::kF11;
        case VK_F12: return scan::kF12;
        default: break;
    }
    // F1 to F10 run without a gap in both numberings, so F5 is 59 + 4 = 63. F11 and F12 are 133
    // and 134, not 69 and 70, and need their own cases above.
    if (virtual_key >= VK_F1 && virtual_key <= VK_F10) return static_cast<uint8_t>(scan::kF1 + (virtual_key - VK_F1));
    return 0;
}

}  // namespace

// Tries Shift+Tab, then the extended keys, then the event's character, and appends the codes of
// the first that applies. The caller passes key presses only, as nothing here looks at bKeyDown.
void console_key_codes(const KEY_EVENT_RECORD& event, bool shift_steps, std::vector<uint8_t>& out) {
    const bool ctrl = (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool shift = (event.dwControlKeyState & SHIFT_PRESSED) != 0;
    // Windows may fold a held key into one event with a count. The whole key is appended once per
    // repeat, both bytes of an extended one, and a count of 0 is taken as 1.
    for (WORD n = 0; n < (event.wRepeatCount == 0 ? 1 : event.wRepeatCount); ++n) {
        // This has to come before the character is used, since scan_code_of knows no Tab and the
        // key would come out as a plain 9.
        if (event.wVirtualKeyCode == VK_TAB && shift) {
            out.push_back(key::kExtended);
            out.push_back(scan::kShiftTab);
            continue;
        }
        if (const uint8_t scan_code = scan_code_of(event.wVirtualKeyCode, ctrl, shift, shift_steps); scan_code != 0) {
            out.push_back(key::kExtended);
            out.push_back(scan_code);
            continue;
        }
        wchar_t c = event.uChar.UnicodeChar;
        // Some consoles (wine's) give Esc and its like without their character.
        if (c == 0) {
            switch (event.wVirtualKeyCode) {
                case VK_ESCAPE: c = key::kEsc; break;
                case VK_RETURN: c = key::kEnter; break;
                case VK_BACK: c = key::kBackspace; break;
                case VK_TAB: c = key::kTab; break;
                // This `continue` goes to the enclosing for loop, so a key with neither a scan
                // code nor a character appends nothing.
                default: continue;  // Shift, Ctrl and their like alone
            }
        }
        char bytes[4];
        // A character outside ASCII becomes several key codes: U+00E9 gives the two bytes C3 A9.
        // One UTF-16 unit needs at most three bytes, so four are enough.
        const int length = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
        out.insert(out.end(), bytes, bytes + (length > 0 ? length : 0));
    }
}

// Windows reports which buttons are down, not what changed, so presses and releases are found by
// comparing with `state` from the event before. The caller must pass the same `state` each time.
// One event can append a report for each of the three buttons.
void console_mouse_reports(const MOUSE_EVENT_RECORD& event, ConsoleMouse& state, std::vector<MouseReport>& out) {
    MouseReport report{};
    report.shift = (event.dwControlKeyState & SHIFT_PRESSED) != 0;
    report.ctrl = (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    // The console counts cells from 0 and MouseReport from 1, so X 0 becomes column 1.
    report.column = static_cast<uint32_t>(event.dwMousePosition.X) + 1;
    report.row = static_cast<uint32_t>(event.dwMousePosition.Y) + 1;
    if (event.dwEventFlags == MOUSE_WHEELED || event.dwEventFlags == MOUSE_HWHEELED) {
        // The high word is a signed distance. Read unsigned, a notch of -120 would be 65416 and
        // pass for forward, hence the cast to SHORT.
        const bool forward = static_cast<SHORT>(HIWORD(event.dwButtonState)) > 0;
        report.kind = event.dwEventFlags == MOUSE_WHEELED
                          ? (forward ? MouseReport::Kind::kWheelUp : MouseReport::Kind::kWheelDown)
                          : (forward ? MouseReport::Kind::kWheelRight : MouseReport::Kind::kWheelLeft);
        out.push_back(report);
        // Returning before `state` is updated keeps the wheel's distance out of the remembered
        // buttons.
        return;
    }
    // The index is the button number of MouseReport: left 0, middle 1, right 2. The second button
    // from the left is the middle one.
    constexpr DWORD kButtons[3] = {FROM_LEFT_1ST_BUTTON_PRESSED, FROM_LEFT_2ND_BUTTON_PRESSED, RIGHTMOST_BUTTON_PRESSED};
    const DWORD now = event.dwButtonState;
    for (int button = 0; button < 3; ++button) {
        const bool was = (state.buttons & kButtons[button]) != 0, is = (now & kButtons[button]) != 0;
        report.button = button;
        if (!was && is) {
            report.kind = MouseReport::Kind::kPress;
            out.push_back(report);
        } else if (was && !is) {
            report.kind = MouseReport::Kind::kRelease;
            out.push_back(report);
        } else if (was && is && event.dwEventFlags == MOUSE_MOVED) {
            report.kind = MouseReport::Kind::kDrag;
            out.push_back(report);
        }
    }
    state.buttons = now;
}

bool standard_input_is_terminal() { return input_is_console(); }

std::size_t read_standard_input(uint8_t* buffer, std::size_t size) {
    const long n = read_some(buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The console's events need no escape decoding, so the decoder is never fed here; it lends its
// shift_steps setting and its list of mouse reports. The unnamed parameter is `wake_fd`, whose
// part a resize event plays.
TerminalWait wait_for_terminal(EscapeDecoder& decoder, std::vector<uint8_t>& codes, int, int timeout_ms) {
    // Static, so that a button pressed during one call is still known as down when its release
    // arrives in a later one.
    static ConsoleMouse mouse;
    HANDLE input = input_handle();
    const std::size_t before = codes.size();
    const std::size_t reports = decoder.mouse_reports().size();
    for (;;) {
        const DWORD waited = WaitForSingleObject(input, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        if (waited == WAIT_TIMEOUT) return TerminalWait::kTimedOut;
        if (waited != WAIT_OBJECT_0) return TerminalWait::kEnd;
        INPUT_RECORD records[64];
        DWORD count = 0;
        // Up to 64 records are taken at once; what remains keeps the handle signalled, so the next
        // wait returns at once.
        if (!ReadConsoleInputW(input, records, 64, &count)) return TerminalWait::kEnd;
        bool resized = false;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records[i];
            // Key releases are dropped here, or each key would be delivered twice.
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
                console_key_codes(record.Event.KeyEvent, decoder.shift_steps(), codes);
            } else if (record.EventType == MOUSE_EVENT) {
                console_mouse_reports(record.Event.MouseEvent, mouse, decoder.mouse_reports());
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                resized = true;
            }
        }
        // The sizes are compared with those at entry, so codes or reports the caller had not yet
        // taken do not count as new. Events that yield nothing, such as a key release, lead back
        // to the wait.
        if (codes.size() != before || decoder.mouse_reports().size() != reports) return TerminalWait::kDecoded;
        if (resized) return TerminalWait::kWoken;
    }
}

}  // namespace veltrin
