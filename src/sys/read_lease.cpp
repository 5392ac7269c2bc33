// Read leases and the SIGIO handler that answers their breaks.
#include "sys/read_lease.h"

#if defined(__linux__)  // elsewhere no leases are taken (see FileMap)

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace veltrin {

namespace {

// What the handler must reach stays process-wide: the leases held.
struct LeaseSlot {
    std::atomic<int> fd{-1};  // -1 free, -2 being set up
    LeaseBreakAction action = nullptr;
    void* context = nullptr;
    std::atomic<bool> broken{false};
};
constexpr int kLeaseSlots = 4;
LeaseSlot slots[kLeaseSlots];

// A break leaves the lease in F_GETLEASE's answer as what it is broken to
// (F_UNLCK, for a writer), the same answer as a lease already gone: either
// way the file may change, so the action runs.
void on_lease_signal(int, siginfo_t*, void*) {
    const int saved_errno = errno;
    for (LeaseSlot& slot : slots) {
        const int fd = slot.fd.load(std::memory_order_acquire);
        if (fd < 0 || slot.broken.load(std::memory_order_relaxed)) continue;
        if (fcntl(fd, F_GETLEASE) == F_RDLCK) continue;  // another lease's break, or another sender
        slot.action(slot.context);
        slot.broken.store(true, std::memory_order_relaxed);
        fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    errno = saved_errno;
}

void install_handler() {
    static bool installed = false;
    if (installed) return;
    struct sigaction action {};
    action.sa_sigaction = on_lease_signal;
    // Restarted, so a read of keys or a write of text goes on after a break.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGIO, &action, nullptr) == 0;
}

}  // namespace

LeaseSignalBlock::LeaseSignalBlock() {
    sigset_t lease_signal;
    sigemptyset(&lease_signal);
    sigaddset(&lease_signal, SIGIO);
    pthread_sigmask(SIG_BLOCK, &lease_signal, &previous_);
}

LeaseSignalBlock::~LeaseSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool ReadLease::take(int fd, LeaseBreakAction on_break, void* context) {
    release();
    install_handler();
    const LeaseSignalBlock block;
    for (int i = 0; i < kLeaseSlots; ++i) {
        int expected = -1;
        if (!slots[i].fd.compare_exchange_strong(expected, -2)) continue;
        LeaseSlot& slot = slots[i];
        slot.action = on_break;
        slot.context = context;
        slot.broken.store(false);
        if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
            slot.fd.store(-1);
            return false;
        }
        // Taking the lease made the process its owner; the thread is narrower.
        f_owner_ex owner{F_OWNER_TID, gettid()};
        fcntl(fd, F_SETOWN_EX, &owner);
        slot.fd.store(fd, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

void ReadLease::release() {
    if (slot_ < 0) return;
    LeaseSlot& slot = slots[slot_];
    slot_ = -1;
    const int fd = slot.fd.exchange(-1);  // from here the handler passes it by
    if (!slot.broken.load()) fcntl(fd, F_SETLEASE, F_UNLCK);
}

bool ReadLease::broken() const { return slot_ >= 0 && slots[slot_].broken.load(); }

}  // namespace veltrin

#endif
