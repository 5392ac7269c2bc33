// Undoing an export: check the file against the block this run wrote, then
// cut it back through an open descriptor.
#include "output/block_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/fd_io.h"
#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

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
                      mark.end - mark.start == static_cast<off_t>(text.size()) && holds_at(fd.get(), mark.start, text);
    if (!same) return Outcome::failure("'" + path + "' was changed since it was written");
    const SignalHold hold;
    if (ftruncate(fd.get(), mark.start) != 0) return Outcome::from_errno().in_context("cannot truncate '" + path + "': ");
    return {};
}

}  // namespace veltrin
