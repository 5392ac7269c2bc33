// Undoing an export: check the file against what this run left, then cut it
// back through an open descriptor.
#include "output/block_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_state(const FileState& a, const FileState& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same_time(a.modified, b.modified) && same_time(a.changed, b.changed);
}

}  // namespace

FileState file_state(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

Outcome undo_export(const std::string& path, const ExportMark& mark, FileState& left) {
    UniqueFd fd;
    // Without O_CREAT a file that is gone stays gone; O_NONBLOCK keeps a FIFO put there from holding the run.
    if (Outcome opened = fd.open(path, O_WRONLY | O_NONBLOCK); opened.failed()) {
        if (opened.error_number() == ENOENT) return Outcome::failure("'" + path + "' is gone", ENOENT);
        return opened.in_context("cannot open '" + path + "': ");
    }
    const FileState now = file_state(fd.get());
    if (!same_state(now, left) || now.size != mark.end) {
        return Outcome::failure("'" + path + "' was changed since it was written");
    }
    const SignalHold hold;
    if (ftruncate(fd.get(), mark.start) != 0) return Outcome::from_errno().in_context("cannot truncate '" + path + "': ");
    left = file_state(fd.get());
    return {};
}

}  // namespace veltrin
