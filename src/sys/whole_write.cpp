// The write helper: a clone that shares our memory and outlives a kill.
#include "sys/whole_write.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace veltrin {

namespace {

// Hands a large block's written pieces to the disk from a thread of its
// own while the helper goes on making and writing the next ones: starting
// writeback costs as much CPU as the write itself, and the run's closing sync
// then finds little left to wait for. Only ever a head start: a flusher that
// is late, missing or killed with its run changes nothing the sync promises.
struct Flusher {
    int fd = -1;
    uint64_t every = kPieceBytes;      // the bytes handed over at a time
    uint64_t from = 0;                 // the first byte not yet handed over
    std::atomic<uint64_t> written{0};  // written up to here, in hand-overs
    std::atomic<uint32_t> calls{0};    // the futex word: bumped on each change
    std::atomic<bool> done{false};
    pthread_t thread{};
    bool running = false;
};

void wake(Flusher& flusher) {
    flusher.calls.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&flusher.calls), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void* flush_pieces(void* argument) {
    auto& flusher = *static_cast<Flusher*>(argument);
    for (;;) {
        const uint32_t seen = flusher.calls.load(std::memory_order_acquire);
        const uint64_t upto = flusher.written.load(std::memory_order_acquire);
        if (upto > flusher.from) {
            syscall(SYS_sync_file_range, flusher.fd, static_cast<off_t>(flusher.from),
                    static_cast<off_t>(upto - flusher.from), SYNC_FILE_RANGE_WRITE);
            flusher.from = upto;
            continue;
        }
        if (flusher.done.load(std::memory_order_acquire)) return nullptr;
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&flusher.calls), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
}

// Starts the thread, deaf to every signal (they stay the main thread's);
// without it the pieces simply wait for the closing sync. It takes a
// sixteenth of the block at a time, in whole pieces, at most 2 MiB: fewer,
// larger hand-overs cost it a quarter less system time on a block of 41 MB
// or more, and one a piece serves a block of a few MB best.
void start(Flusher& flusher, int fd, uint64_t from, uint64_t size) {
    flusher.fd = fd;
    flusher.every = kPieceBytes * std::clamp<uint64_t>(size / 16 / kPieceBytes, 1, 8);
    flusher.from = from;
    flusher.written.store(from);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, std::size_t{64} << 10);  // it only makes system calls
    flusher.running = pthread_create(&flusher.thread, &small, flush_pieces, &flusher) == 0;
    pthread_attr_destroy(&small);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stop(Flusher& flusher) {
    if (!flusher.running) return;
    flusher.done.store(true, std::memory_order_release);
    wake(flusher);
    pthread_join(flusher.thread, nullptr);
}

struct WriteJob {
    int fd;
    BlockSource* source;  // the block
    off_t undo_to;
    uint64_t size;        // the block's length when known, else 0
    Flusher* flusher;     // hands whole pieces to the disk; may be null
    pid_t run;            // the process the helper writes for; 0 when there is no helper
    std::span<const int> let_go;  // closed by the helper first
    int error;      // errno of the failed write, -1 for a write of 0 bytes, 0 while none failed
    bool complete;  // every byte is in the file
};

// The one piece buffer, reused by every block; its pages are touched once.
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

// The pieces of a job: raw system calls only.
struct JobSink {
    WriteJob* job;
    __attribute__((no_sanitize("address"))) bool write(const char* data, std::size_t size) { return write_all(job, data, size); }
    __attribute__((no_sanitize("address"))) bool written(uint64_t end) {
        // A large block's pieces start on their way to the disk; a small
        // block's page is left alone, as the next block writes into it again.
        if (job->flusher != nullptr && end % job->flusher->every == 0) {
            job->flusher->written.store(end, std::memory_order_release);
            wake(*job->flusher);
        }
        // A helper whose run has died (it then has another parent) stops
        // here: nobody would see the block, and a new run may want the file.
        return job->run == 0 || syscall(SYS_getppid) == job->run;
    }
};

__attribute__((no_sanitize("address"))) bool write_pieces(WriteJob* job) {
    JobSink sink{job};
    return write_in_pieces(*job->source, static_cast<uint64_t>(job->undo_to), piece_buffer, sink);
}

// Runs in the helper (or here, when there is none): the helper shares the
// parent's memory, stack aside, while the parent waits.
__attribute__((no_sanitize("address"))) int run_job(void* argument) {
    auto* job = static_cast<WriteJob*>(argument);
    // A large block's room is taken at once: the file system then maps each
    // page as it is written instead of reserving and booking it one by one.
    // Past the file's end only, so a kill leaves the size as it was; a
    // refusal (no room, no support) is left to the writes to report.
    if (job->size >= kPieceBytes) {
        syscall(SYS_fallocate, job->fd, FALLOC_FL_KEEP_SIZE, job->undo_to, static_cast<off_t>(job->size));
    }
    if (write_pieces(job)) {
        job->complete = true;
    } else {
        syscall(SYS_ftruncate, job->fd, job->undo_to);
    }
    return 0;
}

// The helper lives for the run: made at its first block, it waits between
// blocks, so the clone and its session are made once. Its state word is
// also the one the kernel clears (and wakes) when the helper ends.
constexpr uint32_t kEnded = 0, kIdle = 1, kBusy = 2, kDone = 3;
struct Helper {
    pid_t pid = 0;
    pid_t run = 0;                        // the process it writes for
    std::atomic<uint32_t> request{0};     // bumped by the run for each block
    std::atomic<uint32_t> state{kEnded};  // the futex word both wait on
    WriteJob* job = nullptr;              // none: the helper ends
    std::span<const int> let_go;          // closed by the helper as it starts
    uint32_t first_seen = 0;              // the request count before its first block
    int fd = -1;                          // the file it writes, open in its own descriptors
    dev_t device = 0;
    ino_t inode = 0;
};
Helper helper;

void futex_wait(std::atomic<uint32_t>& word, uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, seen, nullptr, nullptr, 0);
}
void futex_wake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

__attribute__((no_sanitize("address"))) int helper_main(void*) {
    // Out of the caller's process group, deaf to every signal but SIGKILL
    // aimed at the helper itself; a file size limit then fails the write
    // with EFBIG instead of ending the helper.
    const uint64_t all_signals = ~uint64_t{0};
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all_signals, nullptr, sizeof all_signals);
    syscall(SYS_setsid);
    for (const int fd : helper.let_go) syscall(SYS_close, fd);
    uint32_t seen = helper.first_seen;
    for (;;) {
        // Idle, it ends with its run; busy, it sees its run gone between
        // two pieces, and undoes the block first.
        syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (syscall(SYS_getppid) != helper.run) return 0;
        while (helper.request.load(std::memory_order_acquire) == seen) futex_wait(helper.request, seen);
        seen = helper.request.load(std::memory_order_acquire);
        syscall(SYS_prctl, PR_SET_PDEATHSIG, 0, 0, 0, 0);
        if (syscall(SYS_getppid) != helper.run || helper.job == nullptr) return 0;  // nobody waits for a block
        run_job(helper.job);
        if (!helper.job->complete && syscall(SYS_getppid) != helper.run) return 0;
        helper.state.store(kDone, std::memory_order_release);
        futex_wake(helper.state);
    }
}

// The helper's stack; one block at a time, so one is enough. Roomy, as the
// pieces are made on it (sanitizers widen frames).
alignas(64) char helper_stack[1 << 17];

// A helper ready for a block of `fd`: the one there, or a new one (the file
// is another than the helper's copy of the descriptors holds); false when
// none can be made.
bool helper_ready(int fd, std::span<const int> let_go) {
    struct stat file {};
    if (fstat(fd, &file) != 0) return false;
    // The helper's descriptor must be this very open file (the same one, not
    // another open of it): the kernel compares them.
    const bool same_file = helper.pid > 0 && helper.fd == fd && helper.device == file.st_dev &&
                           helper.inode == file.st_ino &&
                           syscall(SYS_kcmp, getpid(), helper.pid, 0 /* KCMP_FILE */, fd, fd) == 0;
    uint32_t idle = kIdle;
    if (helper.pid > 0 && helper.state.compare_exchange_strong(idle, kBusy)) {
        if (same_file) return true;
        // Another file: this helper ends, and one is made with the descriptors as they are now.
        helper.job = nullptr;
        helper.request.fetch_add(1, std::memory_order_release);
        futex_wake(helper.request);
    }
    if (helper.pid > 0) {
        // Ended (killed while it waited): it is reaped, and another made.
        int status = 0;
        while (waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
        helper.pid = 0;
    }
    helper.run = getpid();
    helper.first_seen = helper.request.load(std::memory_order_acquire);
    helper.let_go = let_go;
    helper.fd = fd;
    helper.device = file.st_dev;
    helper.inode = file.st_ino;
    helper.state.store(kBusy);
    const pid_t made = static_cast<pid_t>(clone(helper_main, helper_stack + sizeof helper_stack,
                                                CLONE_VM | CLONE_CHILD_CLEARTID | SIGCHLD, nullptr, nullptr, nullptr,
                                                reinterpret_cast<pid_t*>(&helper.state)));
    if (made < 0) {
        helper.state.store(kEnded);
        return false;
    }
    helper.pid = made;
    return true;
}

Outcome run(WriteJob& job, std::span<const int> let_go) {
    job.run = getpid();
    // The run takes no signal while the helper writes: the block comes first
    // (a stop request is seen once it is whole), and no handler's errno
    // meets the helper's, which shares this memory.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (!helper_ready(job.fd, let_go)) {
        job.run = 0;
        run_job(&job);
    } else {
        helper.job = &job;
        helper.request.fetch_add(1, std::memory_order_release);
        futex_wake(helper.request);
        for (uint32_t now = helper.state.load(std::memory_order_acquire); now == kBusy;
             now = helper.state.load(std::memory_order_acquire)) {
            futex_wait(helper.state, kBusy);
        }
        uint32_t done = kDone;
        if (!helper.state.compare_exchange_strong(done, kIdle)) {
            // The helper ended without finishing: killed, or the undo is ours.
            int status = 0;
            while (waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
            }
            helper.pid = 0;
            const bool killed = !job.complete && job.error == 0;
            if (killed) {
                int ignored = ftruncate(job.fd, job.undo_to);
                (void)ignored;
                sigprocmask(SIG_SETMASK, &before, nullptr);
                return Outcome::failure("the writing process was killed");
            }
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (job.complete) return {};
    return job.error > 0 ? Outcome::from_errno(job.error) : Outcome::failure("nothing was written");
}

}  // namespace

void end_write_helper() {
    if (helper.pid <= 0) return;
    uint32_t idle = kIdle;
    if (helper.state.compare_exchange_strong(idle, kBusy)) {
        helper.job = nullptr;
        helper.request.fetch_add(1, std::memory_order_release);
        futex_wake(helper.request);
    }
    int status = 0;
    while (waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
    }
    helper.pid = 0;
    helper.state.store(kEnded);
}

Outcome write_whole(int fd, BlockSource& source, off_t undo_to, uint64_t size, std::span<const int> let_go,
                    bool head_start) {
    Flusher flusher;
    if (head_start && size >= 2 * kPieceBytes) start(flusher, fd, static_cast<uint64_t>(undo_to), size);
    WriteJob job{fd, &source, undo_to, size, flusher.running ? &flusher : nullptr, 0, let_go, 0, false};
    Outcome written = run(job, let_go);
    stop(flusher);
    return written;
}

}  // namespace veltrin
