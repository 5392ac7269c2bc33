// Whole reads and writes on a file descriptor.
#include "sys/fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace veltrin {

ReadCount read_fully(int fd, char* data, std::size_t size) {
    ReadCount result;
    while (result.bytes < size) {
        const ssize_t n = ::read(fd, data + result.bytes, size - result.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.outcome = Outcome::from_errno();
            break;
        }
        if (n == 0) break;
        result.bytes += static_cast<std::size_t>(n);
    }
    return result;
}

Outcome write_fully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Outcome::from_errno();
        if (n == 0) return Outcome::from_errno(EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace veltrin
