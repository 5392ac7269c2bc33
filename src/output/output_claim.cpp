// Claiming the output: same-file check, an exclusive flock on the output's inode, the torn block.
#include "output/output_claim.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "output/block_journal.h"
#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

UniqueFd claimed;
std::string created;  // the output's path when the claim created it

// How long a second run waits for the helper of a killed run to undo its block.
constexpr auto kHelperGrace = std::chrono::seconds(2);

struct Named {
    const std::string* path;
    const char* role;
};

// One line when two of the files are one; success when they all differ or are missing.
Outcome refuse_same_files(const std::string& picture, const std::string& output, const std::string& copy) {
    const Named files[] = {{&picture, "the picture"}, {&output, "the output"}, {&copy, "where the previous output is kept"}};
    struct stat status[3] {};
    bool present[3] {};
    for (int i = 0; i < 3; ++i) present[i] = ::stat(files[i].path->c_str(), &status[i]) == 0;
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            if (present[a] && present[b] && status[a].st_dev == status[b].st_dev && status[a].st_ino == status[b].st_ino) {
                return Outcome::failure("veltrin: '" + *files[a].path + "' (" + files[a].role + ") and '" + *files[b].path +
                                        "' (" + files[b].role + ") are the same file; nothing was changed");
            }
        }
    }
    return {};
}

// The file, for writing and where allowed reading, without emptying it;
// created when missing. Never waits: a FIFO opens or fails at once.
Outcome open_output(const std::string& path, UniqueFd& fd, bool& made) {
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY;
    Outcome opened = fd.open(path, O_RDWR | kFlags);
    if (opened.failed() && opened.error_number() == EACCES) opened = fd.open(path, O_WRONLY | kFlags);
    made = opened.failed() && opened.error_number() == ENOENT;
    if (made) opened = fd.open(path, O_RDWR | O_CREAT | kFlags, 0666);
    return opened;
}

// The process /proc/locks names as holding a flock on this file, or 0.
pid_t lock_holder(const struct stat& status) {
    UniqueFd locks;
    if (locks.open("/proc/locks", O_RDONLY).failed()) return 0;
    std::string text(std::size_t{1} << 16, '\0');
    const ReadCount got = read_fully(locks.get(), text.data(), text.size());
    text.resize(got.bytes);
    char key[64];
    std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    const std::size_t line = text.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
    int pid = 0;
    if (std::sscanf(text.c_str() + line, "%*d: FLOCK %*s %*s %d", &pid) != 1) return 0;
    return pid > 0 ? pid : 0;
}

// True while `pid` runs (a zombie has ended: only its helper may be left).
bool running(pid_t pid) {
    if (pid <= 0) return false;
    UniqueFd stat_file;
    if (stat_file.open("/proc/" + std::to_string(pid) + "/stat", O_RDONLY).failed()) {
        return ::kill(pid, 0) == 0 || errno == EPERM;
    }
    char bytes[512];
    const ReadCount got = read_fully(stat_file.get(), bytes, sizeof bytes - 1);
    const std::string_view text(bytes, got.bytes);
    const std::size_t close = text.rfind(')');
    return close == std::string_view::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

Outcome lock_output(const std::string& path, int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kHelperGrace;
    pid_t holder = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return {};  // a file system without locks: go on as before
        struct stat status {};
        if (::fstat(fd, &status) == 0) holder = lock_holder(status);
        // A run that lives is not waited for; what is left of a killed one soon goes.
        if (running(holder) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
    const std::string why = running(holder) || holder == 0
                                ? "is in use by another veltrin run" + process
                                : "is still held by the write helper of a veltrin run that ended" + process;
    return Outcome::failure("veltrin: '" + path + "' " + why + "; nothing was changed", EWOULDBLOCK);
}

}  // namespace

Outcome claim_output(const std::string& picture, const std::string& output, const std::string& copy, std::string& note) {
    note.clear();
    if (Outcome same = refuse_same_files(picture, output, copy); same.failed()) return same;
    UniqueFd fd;
    bool made = false;
    if (open_output(output, fd, made).failed()) return {};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    if (Outcome locked = lock_output(output, fd.get()); locked.failed()) return locked;
    if (Outcome cut = cut_back_torn_block(output, fd.get(), note); cut.failed()) return cut;
    claimed = std::move(fd);
    created = made ? output : std::string();
    return {};
}

int claimed_output_fd() { return claimed.get(); }

void withdraw_output_claim() {
    struct stat status {};
    if (!created.empty() && claimed && ::fstat(claimed.get(), &status) == 0 && status.st_size == 0) {
        ::unlink(created.c_str());
    }
    created.clear();
    claimed.reset();
}

}  // namespace veltrin
