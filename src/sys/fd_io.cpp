// The calls that move some bytes on a descriptor (POSIX); the loops over
// them are fd_io_shared.cpp's.
#include "sys/fd_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "sys/files.h"

namespace veltrin {

namespace {

// Calls `move` again while a signal interrupts it.
template <typename Move>
long long retried(Move move) {
    for (;;) {
        const ssize_t n = move();
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

long long read_some(int fd, char* data, std::size_t size) {
    return retried([&] { return ::read(fd, data, size); });
}

long long read_some_at(int fd, char* data, std::size_t size, uint64_t offset) {
    return retried([&] { return ::pread(fd, data, size, static_cast<off_t>(offset)); });
}

long long write_some(int fd, const char* data, std::size_t size) {
    return retried([&] { return ::write(fd, data, size); });
}

long long write_some_at(int fd, const char* data, std::size_t size, uint64_t offset) {
    return retried([&] { return ::pwrite(fd, data, size, static_cast<off_t>(offset)); });
}

Expected<UniqueFd> open_to_read_whole(const std::string& path) {
    UniqueFd fd;
    if (Outcome opened = fd.open(path, O_RDONLY | O_NONBLOCK); opened.failed()) return opened;
    if (::fcntl(fd.get(), F_SETFL, O_RDONLY) != 0) return Outcome::from_errno();
    return fd;
}

}  // namespace veltrin
