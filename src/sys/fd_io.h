// Whole reads and writes on a file descriptor, retried across signals and short counts.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace veltrin {

// Reads up to `size` bytes, fewer only at the end of the file; -1 with errno
// set on an error.
ssize_t read_fully(int fd, char* data, std::size_t size);

// Writes all of `size` bytes; false with errno set on an error (EIO when a
// write took nothing).
bool write_fully(int fd, const char* data, std::size_t size);

}  // namespace veltrin
