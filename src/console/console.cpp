// Console output through stdio. Standard output's only other writer is the
// terminal's signal handling, with write(2): stdio is unsafe in a handler.
// A console that takes its text otherwise (Windows') holds it through the
// system's side (console_posix.cpp, console_windows.cpp).
#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "sys/process.h"

namespace veltrin {

namespace {

int first_write_error = 0;

void note_failure() {
    if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

}  // namespace

void console_write(std::string_view text) {
    if (console_holds(text)) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void console_flush() {
    if (const std::optional<bool> sent = console_send_held(); sent.has_value()) {
        if (!*sent && first_write_error == 0) first_write_error = EIO;
        return;
    }
    errno = 0;
    if (std::fflush(stdout) != 0) note_failure();
}

Outcome console_outcome() {
    if (first_write_error == 0) return {};
    return Outcome::from_errno(first_write_error).in_context("cannot write to standard output: ");
}

std::string separator_line(bool utf8) {
    std::string line = "\n";
    for (int i = 0; i < 51; ++i) line += utf8 ? "\xE2\x95\x90" : "\xCD";
    return line;
}

void clear_text_screen() {
    if (!is_terminal(kStandardOutput)) return;
    console_write("\033[H\033[2J\033[3J");
    console_flush();
}

}  // namespace veltrin
