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
#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// True when the file holds exactly `text` (its size is already known to
// match; a byte past it means it grew meanwhile); false also on a read
// error, which then shows in the copy.
bool same_bytes(int fd, std::string_view text) {
    char extra;
    return holds_at(fd, 0, text) && ::pread(fd, &extra, 1, static_cast<off_t>(text.size())) == 0;
}

// Copies `from` (read from its start) into the new file `to`. The kernel
// copies (or shares the blocks, where the file system can) without the bytes
// passing through here; where it cannot, the bytes go through a buffer.
Outcome copy_bytes(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return Outcome::from_errno();
        break;  // nothing was copied by the call that failed; the rest goes by hand
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ReadCount got = read_fully(from, buffer.data(), kChunk);
        if (got.outcome.failed()) return got.outcome;
        if (got.bytes == 0) return {};
        if (Outcome written = write_fully(to, buffer.data(), got.bytes); written.failed()) return written;
    }
}

// Gives the copy the file's mode and, where allowed, its owner, and puts it on the disk.
Outcome finish_copy(int target, const struct stat& status) {
    if (::fchmod(target, status.st_mode & 07777) != 0) return Outcome::from_errno();
    // Only a privileged run can give the copy another owner; otherwise it stays the user's.
    [[maybe_unused]] const int owned = ::fchown(target, status.st_uid, status.st_gid);
    if (::fsync(target) != 0) return Outcome::from_errno();
    return {};
}

}  // namespace

std::string previous_output_name(const std::string& path) { return path + "~"; }

Outcome keep_previous_output(const std::string& path, std::string_view new_text, KeptCopy* kept) {
    const std::string copy = previous_output_name(path);
    auto failure = [&](const Outcome& reason) {
        return reason.in_context("veltrin: cannot copy '" + path + "' to '" + copy + "': ",
                                 "; '" + path + "' is left as it was");
    };
    UniqueFd source;
    if (Outcome opened = source.open(path, O_RDONLY | O_NONBLOCK); opened.failed()) {
        // Nothing there to keep; any other trouble with the name shows when the file is created.
        const int e = opened.error_number();
        if (e == ENOENT || e == ENOTDIR || e == ELOOP || e == EISDIR) return {};
        return failure(opened);
    }
    struct stat status {};
    if (fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};  // a directory, a device or a pipe is not an export to keep
    }
    // An empty file holds nothing to keep, and must not replace a copy that does.
    if (status.st_size == 0) return {};
    if (static_cast<uint64_t>(status.st_size) == new_text.size()) {
        if (same_bytes(source.get(), new_text)) return {};
    }

    // The copy goes to a temporary name first, so an older copy is replaced
    // only by a whole one; a signal that would end the run waits until the
    // temporary file is renamed or removed, so none is left behind.
    const SignalHold hold;
    std::string temporary = temporary_template_beside(copy);
    UniqueFd target(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!target) return failure(Outcome::from_errno());
    Outcome copied = copy_bytes(source.get(), target.get());
    source.reset();
    if (copied.ok()) copied = finish_copy(target.get(), status);
    if (Outcome closed = target.close(); copied.ok()) copied = std::move(closed);
    struct stat older {};
    const bool replaces = ::lstat(copy.c_str(), &older) == 0;
    if (copied.ok() && ::rename(temporary.c_str(), copy.c_str()) != 0) copied = Outcome::from_errno();
    if (copied.failed()) {
        ::unlink(temporary.c_str());
        return failure(copied);
    }
    if (kept != nullptr) *kept = {true, replaces};
    return {};
}

}  // namespace veltrin
