// The text console: standard output, the separator line and the screen clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/outcome.h"

namespace veltrin {

// Text to standard output, as it comes; flushed before every key wait. All
// of the program's text goes through here (the terminal's signal handlers
// alone write there directly).
void console_write(std::string_view text);
void console_flush();

// Success while every write to standard output has worked; else the line
// with the reason the first failed one gave. stdio keeps only a flag, and
// the driver must name the reason at the end of the run.
[[nodiscard]] Outcome console_outcome();

// What every line the program says on standard error starts with: the
// driver's printer puts it there, and the status line's widest form too.
inline constexpr const char* kLinePrefix = "veltrin: ";

// True when the character locale uses UTF-8. Reads the locale the program
// set at its start (main takes LC_CTYPE from the environment); sets none.
bool console_is_utf8();

// A line feed and 51 double horizontal lines: U+2550 in UTF-8, else the
// code page 437 byte 0xCD.
std::string separator_line(bool utf8);

// Clears the terminal and homes the cursor; writes nothing when standard
// output is not a terminal.
void clear_text_screen();

// The system's side (console_posix.cpp, console_windows.cpp): whether a
// console that takes its text otherwise than stdio (Windows') held `text`;
// and the held text sent: whether that worked, nothing when there is no
// such console.
bool console_holds(std::string_view text);
std::optional<bool> console_send_held();

}  // namespace veltrin
