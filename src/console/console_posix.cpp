// The console's system side (POSIX): stdio takes the text as it is, and the
// locale says whether it is UTF-8.
#include <cstring>
#include <langinfo.h>

#include "console/console.h"

namespace veltrin {

bool console_holds(std::string_view) { return false; }

std::optional<bool> console_send_held() { return std::nullopt; }

bool console_is_utf8() {
    static const bool utf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

}  // namespace veltrin
