// A lock on a name rather than a file: held while the process lives, gone
// with it however it ends, and leaving nothing on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sys/expected.h"
#include "sys/unique_fd.h"

namespace veltrin {

// What the system knows a held name by: "veltrin-" and 16 hexadecimal
// digits of its FNV-1a hash, short enough for any path or object name.
inline std::string hashed_name(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3u;
    char text[32];
    std::snprintf(text, sizeof text, "veltrin-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Holds `name` (any text; it is hashed) for as long as the descriptor lives.
// Fails with the errno EADDRINUSE while another process holds it.
[[nodiscard]] Expected<UniqueFd> hold_name(const std::string& name);

// The process that holds `name`, or 0 when it cannot tell.
int name_holder(const std::string& name);

// Whether a process holds `name` now.
bool name_held(const std::string& name);

}  // namespace veltrin
