// Whole reads and writes on a file descriptor.
#include "sys/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/unique_fd.h"

namespace veltrin {

// Turns system calls that may be interrupted or move fewer bytes than asked into loops that run
// until the work is done, the file ends or an error gives the reason. An interrupted call is
// repeated with nothing advanced; otherwise the pointer, offset or count moves on by what the call
// returned. read_fully and write_fully use and move the descriptor's position, while the loops on
// pread and pwrite carry their own offset.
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
        // A write of 0 bytes leaves size unchanged, so without this exit the loop could spin for
        // ever.
        if (n == 0) return Outcome::from_errno(EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Outcome write_fully_at(int fd, off_t offset, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Outcome::from_errno();
        if (n == 0) return Outcome::from_errno(EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return {};
}

bool holds_at(int fd, off_t offset, std::string_view text) {
    char buffer[1 << 16];
    while (!text.empty()) {
        const std::size_t want = std::min(text.size(), sizeof buffer);
        const ssize_t got = ::pread(fd, buffer, want, offset);
        if (got < 0 && errno == EINTR) continue;
        // A short read compares just what came; 0 bytes with text still left means the file ends
        // too early.
        if (got <= 0 || std::memcmp(buffer, text.data(), static_cast<std::size_t>(got)) != 0) return false;
        text.remove_prefix(static_cast<std::size_t>(got));
        offset += got;
    }
    return true;
}

Outcome read_whole_file(const std::string& path, std::string& bytes) {
    UniqueFd fd;
    if (Outcome opened = fd.open(path, O_RDONLY | O_NONBLOCK); opened.failed()) return opened;
    // O_NONBLOCK was for the open alone: left on, a FIFO with a writer but no data yet would fail
    // with EAGAIN instead of waiting.
    if (::fcntl(fd.get(), F_SETFL, O_RDONLY) != 0) return Outcome::from_errno();
    // A regular file in one read (one byte more finds its end); anything
    // else, or a file that grows meanwhile, in doubling steps.
    struct stat status {};
    const std::size_t size = fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) ? std::size_t(status.st_size) : 0;
    return read_to_end(fd.get(), size, bytes);
}

Outcome read_whole_descriptor(int fd, std::string& bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return Outcome::from_errno();
    // The spare byte finds the end without growing: 10 bytes get a buffer of 11, the first pread
    // brings 10 and the next returns 0. It also keeps the size above 0, so doubling works for an
    // empty file.
    bytes.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t held = 0;
    for (;;) {
        if (held == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::pread(fd, bytes.data() + held, bytes.size() - held, static_cast<off_t>(held));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Outcome::from_errno();
        if (n == 0) break;
        held += static_cast<std::size_t>(n);
    }
    bytes.resize(held);
    return {};
}

std::string temporary_template_beside(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a/b.txt" gives "a/.XXXXXX", and "b.txt" gives ".XXXXXX".
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".XXXXXX";
}

}  // namespace veltrin
