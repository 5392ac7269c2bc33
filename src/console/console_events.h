// Windows' console events as the PC key codes and mouse reports that a
// terminal's bytes decode to (console/escape_decoder.h), so that both
// consoles drive the displays alike.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <vector>
#include <windows.h>

#include "console/escape_decoder.h"

namespace veltrin {

// A key press: its character (UTF-8 bytes beyond ASCII, as a terminal sends
// them), or 0 and the scan code of an extended key; each repeat once more.
// With `shift_steps`, Shift with an arrow gives scan::kStepUp ... kStepDown.
void console_key_codes(const KEY_EVENT_RECORD& event, bool shift_steps, std::vector<uint8_t>& out);

// The buttons held at the last mouse event: a press, a drag and a release
// are told apart by what changed.
struct ConsoleMouse {
    DWORD buttons = 0;
};
// A mouse event as the reports a terminal would send (cells one-based).
void console_mouse_reports(const MOUSE_EVENT_RECORD& event, ConsoleMouse& state, std::vector<MouseReport>& out);

}  // namespace veltrin

#endif
