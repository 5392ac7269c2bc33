// Console output through stdio. Standard output's only other writer is the
// terminal's signal handling, with write(2): stdio is unsafe in a handler.
// On Windows a console takes the bytes through WriteFile (the C runtime
// would pass them through the code page), and the text is always UTF-8.
#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#include <string>
#include <windows.h>
#else
#include <langinfo.h>
#endif

#include "sys/process.h"

namespace veltrin {

namespace {

int first_write_error = 0;

void note_failure() {
    if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

#ifdef _WIN32
// The console's bytes, held until the next flush: one WriteFile a screen.
std::string& console_pending() {
    static std::string pending;
    return pending;
}

bool output_is_console() {
    static const bool console = [] {
        const bool is = is_terminal(kStandardOutput);
        if (is) {
            // stdio would flush at exit; so does this. The pending text is
            // made first: exit destroys statics and runs atexit handlers in
            // the reverse order of their making, so the flush runs before
            // the string it writes is gone (the other way round, a screen's
            // worth of freed text was written, and the run crashed).
            console_pending();
            std::atexit(console_flush);
        }
        return is;
    }();
    return console;
}
#endif

}  // namespace

void console_write(std::string_view text) {
#ifdef _WIN32
    if (output_is_console()) {
        console_pending().append(text);
        return;
    }
#endif
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void console_flush() {
#ifdef _WIN32
    if (output_is_console()) {
        std::string& pending = console_pending();
        DWORD written = 0;
        if (!pending.empty() && !WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(kStandardOutput)), pending.data(),
                                           static_cast<DWORD>(pending.size()), &written, nullptr)) {
            if (first_write_error == 0) first_write_error = EIO;
        }
        pending.clear();
        return;
    }
#endif
    errno = 0;
    if (std::fflush(stdout) != 0) note_failure();
}

Outcome console_outcome() {
    if (first_write_error == 0) return {};
    return Outcome::from_errno(first_write_error).in_context("cannot write to standard output: ");
}

bool console_is_utf8() {
#ifdef _WIN32
    return true;  // the manifest makes UTF-8 the process's code page; the console is set to it
#else
    static const bool utf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
#endif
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
