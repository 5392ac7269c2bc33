// Windows' console events against a terminal's bytes: each key and mouse
// action must give the codes and reports the escape decoder gives for what
// a terminal sends for it, so that the displays behave alike on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_events.h"
#include "console/escape_decoder.h"

using namespace veltrin;

namespace {

// The expected side of the key tests: a fresh decoder for each call, so no state passes from one
// case to the next, with `shift_steps` set before the first byte arrives.
std::vector<uint8_t> decoded(const std::string& bytes, bool shift_steps) {
    EscapeDecoder decoder;
    decoder.set_shift_steps(shift_steps);
    std::vector<uint8_t> codes;
    for (unsigned char byte : bytes) decoder.feed(byte, codes);
    // A lone "\033" could still begin a longer sequence, so the decoder holds it back. Without
    // this flush the two Esc cases would be compared with an empty list.
    decoder.flush(codes);
    return codes;
}

// Builds the record of one key press. Fields not set here stay zero, the hardware scan code among
// them, so the tests rely on the virtual key, the character and the modifier state alone. A
// `character` of 0 stands for a key that types no text, such as an arrow.
KEY_EVENT_RECORD key(WORD virtual_key, wchar_t character, DWORD control = 0) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = TRUE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = virtual_key;
    event.uChar.UnicodeChar = character;
    event.dwControlKeyState = control;
    return event;
}

struct KeyCase {
    const char* name;
    KEY_EVENT_RECORD event;
    const char* terminal;  // what xterm sends for the same key
    // Handed to both console_key_codes and the decoder, since Shift with an arrow has a different
    // code when stepping is on.
    bool shift_steps;
};

// No key code is written out here: both sides are computed, one from the Windows record and one
// from the terminal's bytes, and only their agreement is checked. The codes themselves are pinned
// in escape_decoder_test.cpp, where "\x1b[A" must give 0, 72.
TEST(ConsoleEvents, KeysGiveWhatTheTerminalsBytesGive) {
    const KeyCase cases[] = {
        {"Up", key(VK_UP, 0), "\033[A", false},
        {"Down", key(VK_DOWN, 0), "\033[B", false},
        {"Right", key(VK_RIGHT, 0), "\033[C", false},
        {"Left", key(VK_LEFT, 0), "\033[D", false},
        {"Ctrl+Right", key(VK_RIGHT, 0, LEFT_CTRL_PRESSED), "\033[1;5C", false},
        {"Ctrl+Left", key(VK_LEFT, 0, RIGHT_CTRL_PRESSED), "\033[1;5D", false},
        {"Home", key(VK_HOME, 0), "\033[H", false},
        {"End", key(VK_END, 0), "\033[F", false},
        {"Ctrl+Home", key(VK_HOME, 0, LEFT_CTRL_PRESSED), "\033[1;5H", false},
        {"Ctrl+End", key(VK_END, 0, LEFT_CTRL_PRESSED), "\033[1;5F", false},
        {"Page Up", key(VK_PRIOR, 0), "\033[5~", false},
        {"Page Down", key(VK_NEXT, 0), "\033[6~", false},
        {"Ctrl+Page Up", key(VK_PRIOR, 0, LEFT_CTRL_PRESSED), "\033[5;5~", false},
        {"Ctrl+Page Down", key(VK_NEXT, 0, LEFT_CTRL_PRESSED), "\033[6;5~", false},
        {"Insert", key(VK_INSERT, 0), "\033[2~", false},
        {"Delete", key(VK_DELETE, 0), "\033[3~", false},
        {"F1", key(VK_F1, 0), "\033OP", false},
        {"F4", key(VK_F4, 0), "\033OS", false},
        {"F5", key(VK_F5, 0), "\033[15~", false},
        {"F10", key(VK_F10, 0), "\033[21~", false},
        {"F11", key(VK_F11, 0), "\033[23~", false},
        {"F12", key(VK_F12, 0), "\033[24~", false},
        {"Shift+Tab", key(VK_TAB, L'\t', SHIFT_PRESSED), "\033[Z", false},
        {"Shift+Up stepping", key(VK_UP, 0, SHIFT_PRESSED), "\033[1;2A", true},
        {"Shift+Right stepping", key(VK_RIGHT, 0, SHIFT_PRESSED), "\033[1;2C", true},
        {"Shift+Left plain", key(VK_LEFT, 0, SHIFT_PRESSED), "\033[1;2D", false},
        {"Esc (wine gives no character)", key(VK_ESCAPE, 0), "\033", false},
        {"Esc", key(VK_ESCAPE, 0x1b), "\033", false},
        {"Enter", key(VK_RETURN, L'\r'), "\r", false},
        {"Enter (no character)", key(VK_RETURN, 0), "\r", false},
        {"Backspace", key(VK_BACK, 0), "\x08", false},
        {"r", key('R', L'r'), "r", false},
        {"+", key(VK_OEM_PLUS, L'+', SHIFT_PRESSED), "+", false},
        {"?", key(VK_OEM_2, L'?', SHIFT_PRESSED), "?", false},
        {"é (UTF-8 as a terminal sends it)", key('E', L'\u00e9'), "\xc3\xa9", false},
    };
    for (const KeyCase& c : cases) {
        std::vector<uint8_t> codes;
        console_key_codes(c.event, c.shift_steps, codes);
        EXPECT_EQ(codes, decoded(c.terminal, c.shift_steps)) << c.name;
    }
    // Shift or Ctrl alone, and key releases, give nothing.
    std::vector<uint8_t> codes;
    // The modifier's own press carries its flag in the control state as well, so these records
    // look like a modified key with nothing to modify.
    console_key_codes(key(VK_SHIFT, 0, SHIFT_PRESSED), false, codes);
    console_key_codes(key(VK_CONTROL, 0, LEFT_CTRL_PRESSED), false, codes);
    EXPECT_TRUE(codes.empty());
    // A held key's repeats come each as a key.
    KEY_EVENT_RECORD held = key(VK_RIGHT, 0);
    // Windows may fold a held key into one record with a count. Three repeats of Right must give
    // the pair 0, 77 three times, six bytes in all, as three separate sequences do.
    held.wRepeatCount = 3;
    console_key_codes(held, false, codes);
    EXPECT_EQ(codes, decoded("\033[C\033[C\033[C", false));
}

// Positions are zero-based cells. `buttons` is the set of buttons held after the event, not the
// one that changed, and `flags` is 0 for a press or release. For the wheels the high word of
// `buttons` holds the signed turn.
MOUSE_EVENT_RECORD mouse(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0, DWORD control = 0) {
    MOUSE_EVENT_RECORD event{};
    event.dwMousePosition = {x, y};
    event.dwButtonState = buttons;
    event.dwEventFlags = flags;
    event.dwControlKeyState = control;
    return event;
}

// The expected side of the mouse tests. Key codes are dropped, and no flush is needed because each
// report is complete at its closing M or m. The list is returned by value, as the decoder ends
// with the call.
std::vector<MouseReport> decoded_mouse(const std::string& bytes) {
    EscapeDecoder decoder;
    std::vector<uint8_t> codes;
    for (unsigned char byte : bytes) decoder.feed(byte, codes);
    return decoder.mouse_reports();
}

void expect_same(const std::vector<MouseReport>& got, const std::vector<MouseReport>& want, const char* what) {
    // A fatal check, which leaves this function at once: the loop below indexes both lists by the
    // size of `got` and would read past the end of a shorter `want`.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << what;
        EXPECT_EQ(got[i].column, want[i].column) << what;
        EXPECT_EQ(got[i].row, want[i].row) << what;
        EXPECT_EQ(got[i].shift, want[i].shift) << what;
        EXPECT_EQ(got[i].ctrl, want[i].ctrl) << what;
        // A wheel's notch has no button of its own.
        if (want[i].kind == MouseReport::Kind::kPress || want[i].kind == MouseReport::Kind::kRelease ||
            want[i].kind == MouseReport::Kind::kDrag) {
            EXPECT_EQ(got[i].button, want[i].button) << what;
        }
    }
}

TEST(ConsoleEvents, TheMouseGivesWhatTheTerminalsReportsGive) {
    // One state serves all the events in order. A record tells only which buttons are held, so a
    // press or a release shows only against the record before it.
    ConsoleMouse state;
    std::vector<MouseReport> reports;
    // Left press at cell (4, 2), zero-based: the terminal's column 5, row 3.
    console_mouse_reports(mouse(4, 2, FROM_LEFT_1ST_BUTTON_PRESSED), state, reports);
    // Moving with the left button held is a drag: the terminal adds 32 to button 0, and cell (5,
    // 2) becomes column 6, row 3.
    console_mouse_reports(mouse(5, 2, FROM_LEFT_1ST_BUTTON_PRESSED, MOUSE_MOVED), state, reports);
    // No button held, just after the left one was: this is its release, which the terminal marks
    // with a small m.
    console_mouse_reports(mouse(5, 2, 0), state, reports);
    // A move with no button held is no report (the terminal sends none either).
    console_mouse_reports(mouse(9, 9, 0, MOUSE_MOVED), state, reports);
    // The right button is 2 in the terminal's report and Shift adds 4, hence the 6 in the expected
    // bytes.
    console_mouse_reports(mouse(1, 1, RIGHTMOST_BUTTON_PRESSED, 0, SHIFT_PRESSED), state, reports);
    console_mouse_reports(mouse(1, 1, 0, 0, SHIFT_PRESSED), state, reports);
    expect_same(reports, decoded_mouse("\033[<0;5;3M\033[<32;6;3M\033[<0;6;3m\033[<6;2;2M\033[<6;2;2m"), "buttons");

    reports.clear();
    console_mouse_reports(mouse(0, 0, static_cast<DWORD>(120) << 16, MOUSE_WHEELED), state, reports);
    // One notch back is -120, which is 0xFF88 as a 16-bit word. It has to be read back as signed
    // to count as a turn down (65) and not as a large turn up (64).
    console_mouse_reports(mouse(0, 0, static_cast<DWORD>(static_cast<WORD>(-120)) << 16, MOUSE_WHEELED), state, reports);
    console_mouse_reports(mouse(0, 0, static_cast<DWORD>(120) << 16, MOUSE_WHEELED, SHIFT_PRESSED), state, reports);
    // A positive turn of the horizontal wheel is to the right, the terminal's 67.
    console_mouse_reports(mouse(0, 0, static_cast<DWORD>(120) << 16, MOUSE_HWHEELED), state, reports);
    expect_same(reports, decoded_mouse("\033[<64;1;1M\033[<65;1;1M\033[<68;1;1M\033[<67;1;1M"), "wheel");
}

}  // namespace
