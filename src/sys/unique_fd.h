// A file descriptor that closes itself.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "sys/outcome.h"

namespace veltrin {

// Opens as ::open does (O_ flags, a mode for O_CREAT), not inherited by
// other programs; on Windows also in binary mode and shared for reading,
// writing and renaming with every other open of the file (sys/files.cpp,
// sys/files_windows.cpp).
int open_descriptor(const std::string& path, int flags, mode_t mode);

// Owns one descriptor (or none) and closes it when it goes, so an early
// return cannot leak it. A descriptor that was written to should be closed
// with close(), which says whether the last writes failed (a network file
// system or a quota reports only there); the destructor ignores that.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // Opens `path` (never inherited by a program started) in place of what was held. On
    // failure it holds nothing and the outcome has the reason and errno.
    [[nodiscard]] Outcome open(const std::string& path, int flags, mode_t mode = 0) {
        reset(open_descriptor(path, flags, mode));
        return valid() ? Outcome{} : Outcome::from_errno();
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes what is held, ignoring the result, and takes `fd`.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) ::close(old);
    }
    // Closes now and says whether that failed; holding nothing is success.
    [[nodiscard]] Outcome close() {
        const int old = release();
        if (old < 0 || ::close(old) == 0) return {};
        return Outcome::from_errno();
    }

private:
    int fd_ = -1;
};

}  // namespace veltrin
