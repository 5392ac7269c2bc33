// A lock on a name rather than a file: held while the process lives, gone
// with it however it ends, and leaving nothing on disk.
#pragma once

#include <string>

#include "sys/expected.h"
#include "sys/unique_fd.h"

namespace veltrin {

// Holds `name` (any text; it is hashed) for as long as the descriptor lives.
// Fails with the errno EADDRINUSE while another process holds it.
[[nodiscard]] Expected<UniqueFd> hold_name(const std::string& name);

// The process that holds `name`, or 0 when it cannot tell.
int name_holder(const std::string& name);

}  // namespace veltrin
