// The write helper: a clone that shares our memory and outlives a kill.
#include "output/whole_write.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrin {

namespace {

struct WriteJob {
    int fd;
    const char* data;
    std::size_t size;
    off_t undo_to;
    std::size_t written;
    int error;  // errno of the failed write, or -1 for a write of 0 bytes
};

// Runs in the helper (or here, when there is none). Only raw system calls:
// the helper shares the parent's memory, stack aside, while the parent waits.
__attribute__((no_sanitize("address"))) int run_job(void* argument) {
    auto* job = static_cast<WriteJob*>(argument);
    while (job->written < job->size) {
        long n = syscall(SYS_write, job->fd, job->data + job->written, job->size - job->written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            job->error = n < 0 ? errno : -1;
            break;
        }
        job->written += static_cast<std::size_t>(n);
    }
    if (job->written < job->size) syscall(SYS_ftruncate, job->fd, job->undo_to);
    return 0;
}

__attribute__((no_sanitize("address"))) int helper_main(void* argument) {
    // Out of the caller's process group, deaf to every signal but SIGKILL
    // aimed at the helper itself; a file size limit then fails the write
    // with EFBIG instead of ending the helper.
    const uint64_t all_signals = ~uint64_t{0};
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all_signals, nullptr, sizeof all_signals);
    syscall(SYS_setsid);
    return run_job(argument);
}

// The helper's stack; the caller is suspended while the helper runs, so one is enough.
alignas(64) char helper_stack[1 << 16];

}  // namespace

std::string write_whole(int fd, std::string_view data, off_t undo_to) {
    WriteJob job{fd, data.data(), data.size(), undo_to, 0, 0};
    // CLONE_VFORK suspends us until the helper is done; CLONE_VM spares the copy.
    pid_t helper = clone(helper_main, helper_stack + sizeof helper_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
    if (helper < 0) {
        run_job(&job);
    } else {
        int status = 0;
        while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) && job.error == 0 && job.written < job.size) {
            // The helper itself was killed: the undo is ours.
            int ignored = ftruncate(fd, undo_to);
            (void)ignored;
            return "the writing process was killed";
        }
    }
    if (job.written == job.size) return {};
    return job.error > 0 ? std::strerror(job.error) : "nothing was written";
}

}  // namespace veltrin
