// The write helper: a clone that shares our memory and outlives a kill.
#include "sys/whole_write.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrin {

namespace {

struct WriteJob {
    int fd;
    BlockSource* source;  // the block
    off_t undo_to;
    const char* journal;  // removed once the block is whole or undone; may be null
    pid_t run;            // the process the helper writes for; 0 when there is no helper
    int let_go;           // closed by the helper first, or -1
    int error;      // errno of the failed write, -1 for a write of 0 bytes, 0 while none failed
    bool complete;  // every byte is in the file
};

// The one piece buffer, reused by every block; its pages are touched once.
// A piece is cut from its front; what the source made past the piece's end
// (at most kMinPieceRoom: it is never offered more room than that beyond
// the piece) moves to the front for the next one.
alignas(4096) char piece_buffer[kPieceBytes + kMinPieceRoom];

// All of `size` bytes, or false with job->error set. Raw system calls only.
__attribute__((no_sanitize("address"))) bool write_all(WriteJob* job, const char* data, std::size_t size) {
    while (size > 0) {
        long n = syscall(SYS_write, job->fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            job->error = n < 0 ? errno : -1;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

__attribute__((no_sanitize("address"))) bool write_pieces(WriteJob* job) {
    uint64_t at = static_cast<uint64_t>(job->undo_to);  // the file offset of the buffer's first byte
    std::size_t held = 0;
    bool ended = false;
    for (;;) {
        const std::size_t piece = kPieceBytes - at % kPieceBytes;
        while (held < piece && !ended) {
            const std::size_t n = job->source->fill(piece_buffer + held, piece + kMinPieceRoom - held);
            ended = n == 0;
            held += n;
        }
        const std::size_t out = held < piece ? held : piece;
        if (out == 0) return true;
        if (!write_all(job, piece_buffer, out)) return false;
        // A helper whose run has died (it then has another parent) stops
        // here: nobody would see the block, and a new run may want the file.
        if (job->run != 0 && syscall(SYS_getppid) != job->run) return false;
        at += out;
        held -= out;
        std::memmove(piece_buffer, piece_buffer + out, held);
    }
}

// Runs in the helper (or here, when there is none): the helper shares the
// parent's memory, stack aside, while the parent waits.
__attribute__((no_sanitize("address"))) int run_job(void* argument) {
    auto* job = static_cast<WriteJob*>(argument);
    if (write_pieces(job)) {
        job->complete = true;
    } else {
        syscall(SYS_ftruncate, job->fd, job->undo_to);
    }
    if (job->journal != nullptr) syscall(SYS_unlinkat, AT_FDCWD, job->journal, 0);
    return 0;
}

__attribute__((no_sanitize("address"))) int helper_main(void* argument) {
    // Out of the caller's process group, deaf to every signal but SIGKILL
    // aimed at the helper itself; a file size limit then fails the write
    // with EFBIG instead of ending the helper.
    const uint64_t all_signals = ~uint64_t{0};
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all_signals, nullptr, sizeof all_signals);
    syscall(SYS_setsid);
    auto* job = static_cast<WriteJob*>(argument);
    if (job->let_go >= 0) syscall(SYS_close, job->let_go);
    return run_job(argument);
}

// The helper's stack; the caller is suspended while the helper runs, so one
// is enough. Roomy, as the pieces are made on it (sanitizers widen frames).
alignas(64) char helper_stack[1 << 17];

Outcome run(WriteJob& job) {
    // CLONE_VFORK suspends us until the helper is done; CLONE_VM spares the copy.
    // CLONE_VFORK also means that once clone returns, the helper has ended
    // (or was killed) and the job's fields are final.
    job.run = getpid();
    pid_t helper = clone(helper_main, helper_stack + sizeof helper_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
    if (helper < 0) {
        job.run = 0;
        run_job(&job);
    } else {
        int status = 0;
        while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        // A helper that neither finished nor met a failed write was killed,
        // or could not be waited for (SIGCHLD ignored): the undo is ours.
        const bool killed = !job.complete && job.error == 0;
        if (killed) {
            int ignored = ftruncate(job.fd, job.undo_to);
            (void)ignored;
        }
        if (job.journal != nullptr) ::unlink(job.journal);  // the helper's own removal may not have come
        if (killed) return Outcome::failure("the writing process was killed");
    }
    if (job.complete) return {};
    return job.error > 0 ? Outcome::from_errno(job.error) : Outcome::failure("nothing was written");
}

}  // namespace

Outcome write_whole(int fd, BlockSource& source, off_t undo_to, const char* journal, int let_go) {
    WriteJob job{fd, &source, undo_to, journal, 0, let_go, 0, false};
    return run(job);
}

}  // namespace veltrin
