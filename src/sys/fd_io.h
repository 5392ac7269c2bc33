// Whole reads and writes on a file descriptor, retried across signals and short counts.
#pragma once

#include <cstddef>

#include "sys/outcome.h"

namespace veltrin {

// How many bytes a read brought, and how it went.
struct ReadCount {
    std::size_t bytes = 0;
    Outcome outcome;
};

// Reads up to `size` bytes, fewer only at the end of the file. On an error
// the outcome has the reason and `bytes` what came before it.
[[nodiscard]] ReadCount read_fully(int fd, char* data, std::size_t size);

// Writes all of `size` bytes, or gives the reason (EIO when a write took nothing).
[[nodiscard]] Outcome write_fully(int fd, const char* data, std::size_t size);

}  // namespace veltrin
