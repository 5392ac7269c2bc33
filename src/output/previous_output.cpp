// Keeping the previous output: compare, copy to a temporary name, rename.
#include "output/previous_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sys/fd_io.h"

namespace veltrin {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// True when the file's bytes from the current position are exactly `text`
// (its size is already known to match); false also on a read error, which
// then shows in the copy.
bool same_bytes(int fd, std::string_view text) {
    std::vector<char> buffer(kChunk);
    while (!text.empty()) {
        const std::size_t want = std::min(text.size(), kChunk);
        const ssize_t got = read_fully(fd, buffer.data(), want);
        if (got != static_cast<ssize_t>(want) || std::memcmp(buffer.data(), text.data(), want) != 0) return false;
        text.remove_prefix(want);
    }
    char extra;
    return read_fully(fd, &extra, 1) == 0;
}

// Copies `from` (read from its start) into the new file `to`; an errno value,
// 0 on success. The kernel copies (or shares the blocks, where the file
// system can) without the bytes passing through here; where it cannot, the
// bytes go through a buffer.
int copy_bytes(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
        break;  // nothing was copied by the call that failed; the rest goes by hand
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = read_fully(from, buffer.data(), kChunk);
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (!write_fully(to, buffer.data(), static_cast<std::size_t>(got))) return errno;
    }
}

}  // namespace

std::string previous_output_name(const std::string& path) { return path + "~"; }

std::string keep_previous_output(const std::string& path, std::string_view new_text) {
    const std::string copy = previous_output_name(path);
    auto failure = [&](int reason) {
        return "veltrin: cannot copy '" + path + "' to '" + copy + "': " + std::strerror(reason) + "; '" + path +
               "' is left as it was";
    };
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        // Nothing there to keep; any other trouble with the name shows when the file is created.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EISDIR) return "";
        return failure(errno);
    }
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(source);
        return "";  // a directory, a device or a pipe is not an export to keep
    }
    if (static_cast<uint64_t>(status.st_size) == new_text.size()) {
        if (same_bytes(source, new_text)) {
            ::close(source);
            return "";
        }
        ::lseek(source, 0, SEEK_SET);
    }

    // The copy goes to a temporary name first, so an older copy is replaced
    // only by a whole one.
    std::string temporary = copy + ".XXXXXX";
    const int target = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (target < 0) {
        const int reason = errno;
        ::close(source);
        return failure(reason);
    }
    int reason = copy_bytes(source, target);
    ::close(source);
    if (reason == 0 && ::fchmod(target, status.st_mode & 07777) != 0) reason = errno;
    if (reason == 0) {
        // Only a privileged run can give the copy another owner; otherwise it stays the user's.
        [[maybe_unused]] const int owned = ::fchown(target, status.st_uid, status.st_gid);
        if (::fsync(target) != 0) reason = errno;
    }
    if (::close(target) != 0 && reason == 0) reason = errno;
    if (reason == 0 && ::rename(temporary.c_str(), copy.c_str()) != 0) reason = errno;
    if (reason != 0) {
        ::unlink(temporary.c_str());
        return failure(reason);
    }
    return "";
}

}  // namespace veltrin
