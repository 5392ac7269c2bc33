// The console's system side (Windows): a console takes the bytes through
// WriteFile (the C runtime would pass them through the code page), held
// until the next flush, one WriteFile a screen; the text is always UTF-8.
#include <cstdlib>
#include <io.h>
#include <string>
#include <windows.h>

#include "console/console.h"
#include "sys/process.h"

namespace veltrin {

namespace {

// The console's bytes, held until the next flush.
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

}  // namespace

bool console_holds(std::string_view text) {
    if (!output_is_console()) return false;
    console_pending().append(text);
    return true;
}

std::optional<bool> console_send_held() {
    if (!output_is_console()) return std::nullopt;
    std::string& pending = console_pending();
    DWORD written = 0;
    const bool sent = pending.empty() || WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(kStandardOutput)), pending.data(),
                                                   static_cast<DWORD>(pending.size()), &written, nullptr);
    pending.clear();
    return sent;
}

// The manifest makes UTF-8 the process's code page; the console is set to it.
bool console_is_utf8() { return true; }

}  // namespace veltrin
