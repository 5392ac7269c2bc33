// The write helper: a clone that shares our memory and outlives a kill.
#include "sys/whole_write.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace veltrin {

namespace {

struct WriteJob {
    int fd;
    BlockSource* source;
    off_t undo_to;
    int error;      // errno of the failed write, -1 for a write of 0 bytes, 0 while none failed
    bool complete;  // every piece is in the file
};

// The one piece buffer, reused by every block; its pages are touched once.
alignas(4096) char piece_buffer[kPieceBytes];

// Runs in the helper (or here, when there is none). Raw system calls only:
// the helper shares the parent's memory, stack aside, while the parent waits.
__attribute__((no_sanitize("address"))) int run_job(void* argument) {
    auto* job = static_cast<WriteJob*>(argument);
    for (;;) {
        std::string_view piece = job->source->next_piece(piece_buffer, sizeof piece_buffer);
        if (piece.empty()) break;
        while (!piece.empty()) {
            long n = syscall(SYS_write, job->fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                job->error = n < 0 ? errno : -1;
                syscall(SYS_ftruncate, job->fd, job->undo_to);
                return 0;
            }
            piece.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    job->complete = true;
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

// The helper's stack; the caller is suspended while the helper runs, so one
// is enough. Roomy, as the pieces are made on it (sanitizers widen frames).
alignas(64) char helper_stack[1 << 17];

// A block that is already in memory: one piece, the whole of it.
class WholeBytes final : public BlockSource {
public:
    explicit WholeBytes(std::string_view data) : data_(data) {}
    std::string_view next_piece(char*, std::size_t) override { return std::exchange(data_, {}); }

private:
    std::string_view data_;
};

}  // namespace

std::string write_whole(int fd, BlockSource& source, off_t undo_to) {
    WriteJob job{fd, &source, undo_to, 0, false};
    // CLONE_VFORK suspends us until the helper is done; CLONE_VM spares the copy.
    pid_t helper = clone(helper_main, helper_stack + sizeof helper_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
    if (helper < 0) {
        run_job(&job);
    } else {
        int status = 0;
        while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) && !job.complete && job.error == 0) {
            // The helper itself was killed: the undo is ours.
            int ignored = ftruncate(fd, undo_to);
            (void)ignored;
            return "the writing process was killed";
        }
    }
    if (job.complete) return {};
    return job.error > 0 ? std::strerror(job.error) : "nothing was written";
}

std::string write_whole(int fd, std::string_view data, off_t undo_to) {
    WholeBytes whole(data);
    return write_whole(fd, whole, undo_to);
}

}  // namespace veltrin
