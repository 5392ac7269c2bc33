// Console output through stdio. Standard output's only other writer is the
// terminal's signal handling, with write(2): stdio is unsafe in a handler.
#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

namespace veltrin {

namespace {

int first_write_error = 0;

void note_failure() {
    if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

}  // namespace

void console_write(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void console_flush() {
    errno = 0;
    if (std::fflush(stdout) != 0) note_failure();
}

int console_write_error() { return first_write_error; }

bool console_is_utf8() {
    static const bool utf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

std::string separator_line(bool utf8) {
    std::string line = "\n";
    for (int i = 0; i < 51; ++i) line += utf8 ? "\xE2\x95\x90" : "\xCD";
    return line;
}

void clear_text_screen() {
    if (!isatty(STDOUT_FILENO)) return;
    console_write("\033[H\033[2J\033[3J");
    console_flush();
}

}  // namespace veltrin
