// Locks by LockFileEx, their holders published by name (Windows).
#include "sys/file_lock.h"

#include <cerrno>

#include "sys/windows_calls.h"

namespace veltrin {

namespace {

// Windows' locks are mandatory: a locked byte cannot be read or written
// through any other handle, the run's own included. So the lock is on one
// byte far past any end a file of tiles will reach, and the file itself stays
// open to every reader.
OVERLAPPED lock_place() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}

}  // namespace

Outcome try_lock_exclusive(int fd) {
    HANDLE handle = windows::handle_of(fd);
    OVERLAPPED at = lock_place();
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        windows::publish_pid("lock-" + windows::file_key(fd));
        return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Outcome::from_errno(EWOULDBLOCK);
    return {};  // a file system without locks: nothing to hold
}

int lock_holder(int fd) { return windows::published_pid("lock-" + windows::file_key(fd)); }

bool process_running(int pid) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace veltrin
