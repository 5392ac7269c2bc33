// Undoing an export: check the file against the block this run wrote, then
// cut it back through an open descriptor.
#include "output/block_undo.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

// Whether the file holds `text` from `offset` on, read a piece at a time.
bool holds_text(int fd, off_t offset, std::string_view text) {
    std::vector<char> buffer(std::size_t{1} << 16);
    while (!text.empty()) {
        const std::size_t want = std::min(text.size(), buffer.size());
        const ssize_t got = ::pread(fd, buffer.data(), want, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(buffer.data(), text.data(), static_cast<std::size_t>(got)) != 0) return false;
        text.remove_prefix(static_cast<std::size_t>(got));
        offset += got;
    }
    return true;
}

}  // namespace

FileIdentity file_identity(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return {true, status.st_dev, status.st_ino};
}

Outcome undo_export(const std::string& path, const ExportMark& mark, std::string_view text) {
    UniqueFd fd;
    // Without O_CREAT a file that is gone stays gone; O_NONBLOCK keeps a FIFO put there from holding the run.
    if (Outcome opened = fd.open(path, O_RDWR | O_NONBLOCK); opened.failed()) {
        if (opened.error_number() == ENOENT) return Outcome::failure("'" + path + "' is gone", ENOENT);
        return opened.in_context("cannot open '" + path + "': ");
    }
    struct stat status {};
    const FileIdentity now = file_identity(fd.get());
    const bool same = now.known && mark.file.known && now.device == mark.file.device && now.inode == mark.file.inode &&
                      fstat(fd.get(), &status) == 0 && status.st_size == mark.end &&
                      mark.end - mark.start == static_cast<off_t>(text.size()) && holds_text(fd.get(), mark.start, text);
    if (!same) return Outcome::failure("'" + path + "' was changed since it was written");
    const SignalHold hold;
    if (ftruncate(fd.get(), mark.start) != 0) return Outcome::from_errno().in_context("cannot truncate '" + path + "': ");
    return {};
}

}  // namespace veltrin
