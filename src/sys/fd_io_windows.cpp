// The calls that move some bytes on a descriptor (Windows): ReadFile and
// WriteFile on the handle behind it, so no C runtime text mode can touch a
// byte; the loops over them are fd_io_shared.cpp's.
#include "sys/fd_io.h"

#include <algorithm>
#include <cerrno>

#include "sys/files.h"
#include "sys/windows_calls.h"

namespace veltrin {

using windows::handle_of;
using windows::last_errno;

namespace {

// Moves bytes through Win32 handles, in loops that go on until the work is done, the file ends or
// a call fails. Reads go through read_some, which turns Win32 errors into errno, and work at an
// offset pairs at_offset with a PositionKept. ReadFile and WriteFile count in a DWORD, so each
// call is capped at 1 GiB to keep the narrowing cast exact; 2.5 GiB takes at least three calls.
constexpr DWORD kMostPerCall = DWORD{1} << 30;

// ReadFile with a pipe's end as the file's end; -1 with errno set on an error.
long long read_handle(HANDLE handle, char* data, std::size_t size, OVERLAPPED* at) {
    DWORD got = 0;
    if (ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, kMostPerCall)), &got, at)) return got;
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    errno = windows::errno_from(error);
    return -1;
}

// Reads or writes at an offset, the handle's position kept as pread and pwrite keep it.
class PositionKept {
public:
    // ReadFile and WriteFile move a synchronous handle's position even when given an offset, so it
    // is noted here and put back when the scope ends.
    explicit PositionKept(HANDLE handle) : handle_(handle) {
        LARGE_INTEGER zero{};
        // Moving by zero from the current place just reports it. If that fails, kept_ is false and
        // the destructor moves nothing.
        kept_ = SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT);
    }
    ~PositionKept() {
        if (kept_) SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
    }
    PositionKept(const PositionKept&) = delete;
    PositionKept& operator=(const PositionKept&) = delete;

private:
    HANDLE handle_;
    LARGE_INTEGER position_{};
    bool kept_ = false;
};

OVERLAPPED at_offset(uint64_t offset) {
    OVERLAPPED at{};
    // The cast keeps the low 32 bits: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// WriteFile; -1 with errno set on an error.
long long write_handle(HANDLE handle, const char* data, std::size_t size, OVERLAPPED* at) {
    DWORD n = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, kMostPerCall)), &n, at)) {
        errno = last_errno();
        return -1;
    }
    return n;
}

}  // namespace

long long read_some(int fd, char* data, std::size_t size) { return read_handle(handle_of(fd), data, size, nullptr); }

long long read_some_at(int fd, char* data, std::size_t size, uint64_t offset) {
    HANDLE handle = handle_of(fd);
    const PositionKept kept(handle);
    OVERLAPPED where = at_offset(offset);
    return read_handle(handle, data, size, &where);
}

long long write_some(int fd, const char* data, std::size_t size) {
    HANDLE handle = handle_of(fd);
    // A descriptor opened to append writes at the end, as O_APPEND does.
    if (windows::appends(fd)) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(handle, zero, nullptr, FILE_END)) {
            errno = last_errno();
            return -1;
        }
    }
    return write_handle(handle, data, size, nullptr);
}

long long write_some_at(int fd, const char* data, std::size_t size, uint64_t offset) {
    HANDLE handle = handle_of(fd);
    const PositionKept kept(handle);
    OVERLAPPED where = at_offset(offset);
    return write_handle(handle, data, size, &where);
}

Expected<UniqueFd> open_to_read_whole(const std::string& path) { return open_existing(path, OpenFor::kRead); }

}  // namespace veltrin
