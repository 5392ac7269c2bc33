// Locks by flock, their holders from /proc/locks (Linux).
#include "sys/file_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

// Takes a flock without waiting, and reads /proc as text to tell who holds a lock and whether a
// process still runs. The functions share no state; the 0 that lock_holder gives for an unknown
// holder counts as not running in process_running.
Outcome try_lock_exclusive(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Outcome::from_errno();
        return {};  // a file system without locks: nothing to hold
    }
}

int lock_holder(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return 0;
    UniqueFd locks;
    if (locks.open("/proc/locks", O_RDONLY).failed()) return 0;
    std::string text(std::size_t{1} << 16, '\0');
    const ReadCount got = read_fully(locks.get(), text.data(), text.size());
    text.resize(got.bytes);
    char key[64];
    // Device and inode as /proc/locks prints them; the spaces at both ends keep inode 12 from
    // matching 123.
    std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    const std::size_t line = text.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
    int pid = 0;
    if (std::sscanf(text.c_str() + line, "%*d: FLOCK %*s %*s %d", &pid) != 1) return 0;
    return pid > 0 ? pid : 0;
}

bool process_running(int pid) {
    if (pid <= 0) return false;
    UniqueFd stat_file;
    if (stat_file.open("/proc/" + std::to_string(pid) + "/stat", O_RDONLY).failed()) {
        // EPERM means the process exists but we may not signal it.
        return ::kill(pid, 0) == 0 || errno == EPERM;
    }
    char bytes[512];
    const ReadCount got = read_fully(stat_file.get(), bytes, sizeof bytes - 1);
    const std::string_view text(bytes, got.bytes);
    // The name in parentheses may itself hold a ')', so the last one counts: in "7 (a) b) Z 1" the
    // state two places on is Z, ended but not waited for. Text too short to tell counts as
    // running.
    const std::size_t close = text.rfind(')');
    return close == std::string_view::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace veltrin
