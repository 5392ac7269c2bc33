// Read leases (Linux): other programs' writes to a file wait while we hold one.
#pragma once

#include <csignal>

namespace veltrin {

// What a lease's holder does when another program wants to change the file:
// it runs inside a signal handler, so it may only make async-signal-safe
// calls (no allocation, no locks, no stdio).
using LeaseBreakAction = void (*)(void* context);

// A read lease on a file opened read-only. While it is held, another
// program's open of the file for writing and its truncation wait, at most
// /proc/sys/fs/lease-break-time seconds (45 by default), until we let go.
// We are told by SIGIO, whose handler runs the lease's action and then lets
// the lease go, so the other program goes on a moment later. The signal goes
// to the thread that took the lease, so the action never runs beside that
// thread's own code.
//
// The system grants one to the file's owner or a process with CAP_LEASE,
// when no one has the file open for writing, on file systems that keep
// leases (not NFS or most FUSE ones); take() says false otherwise. At most
// four are held at a time in a process.
class ReadLease {
public:
    ReadLease() = default;
    ~ReadLease() { release(); }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // Takes a lease on `fd`, to run `on_break(context)` when it is broken.
    // SIGIO is blocked in the calling thread meanwhile: the caller may block
    // it too (LeaseSignalBlock) until the action has what it needs, and a
    // break that comes first waits until then.
    [[nodiscard]] bool take(int fd, LeaseBreakAction on_break, void* context);
    // Lets the lease go (after the action, if a break came); the descriptor
    // stays the caller's.
    void release();
    bool held() const { return slot_ >= 0; }
    // Whether a break came and the action ran.
    bool broken() const;

private:
    int slot_ = -1;
};

// Blocks SIGIO in the calling thread while it lives: a lease break waits.
class LeaseSignalBlock {
public:
    LeaseSignalBlock();
    ~LeaseSignalBlock();
    LeaseSignalBlock(const LeaseSignalBlock&) = delete;
    LeaseSignalBlock& operator=(const LeaseSignalBlock&) = delete;

private:
    sigset_t previous_;
};

}  // namespace veltrin
