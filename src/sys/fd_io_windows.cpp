// Whole reads and writes on a file descriptor (Windows): ReadFile and WriteFile
// on the handle behind it, so no C runtime text mode can touch a byte.
#include "sys/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
long long read_some(HANDLE handle, char* data, std::size_t size, OVERLAPPED* at) {
    DWORD got = 0;
    if (ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, kMostPerCall)), &got, at)) return got;
    const DWORD error = GetLastError();
    // A read at an offset past the end fails with ERROR_HANDLE_EOF, and one on a pipe whose writer
    // has closed with ERROR_BROKEN_PIPE; callers see both as 0 bytes.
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

}  // namespace

ReadCount read_fully(int fd, char* data, std::size_t size) {
    ReadCount result;
    HANDLE handle = handle_of(fd);
    while (result.bytes < size) {
        const long long n = read_some(handle, data + result.bytes, size - result.bytes, nullptr);
        if (n < 0) {
            result.outcome = Outcome::from_errno();
            break;
        }
        if (n == 0) break;
        result.bytes += static_cast<std::size_t>(n);
    }
    return result;
}

Outcome write_fully(int fd, const char* data, std::size_t size) {
    HANDLE handle = handle_of(fd);
    if (windows::appends(fd)) {
        LARGE_INTEGER zero{};
        // WriteFile starts at the handle's position, so an appending descriptor is first moved to
        // the end; later pieces follow on from there.
        if (!SetFilePointerEx(handle, zero, nullptr, FILE_END)) return Outcome::from_errno(last_errno());
    }
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, kMostPerCall)), &n, nullptr)) {
            return Outcome::from_errno(last_errno());
        }
        if (n == 0) return Outcome::from_errno(EIO);
        data += n;
        size -= n;
    }
    return {};
}

Outcome write_fully_at(int fd, off_t offset, std::string_view text) {
    HANDLE handle = handle_of(fd);
    const PositionKept kept(handle);
    uint64_t at = static_cast<uint64_t>(offset);
    while (!text.empty()) {
        OVERLAPPED where = at_offset(at);
        DWORD n = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(std::min<std::size_t>(text.size(), kMostPerCall)), &n,
                       &where)) {
            // The error code is taken into the result before `kept` is destroyed, whose own call
            // could replace it.
            return Outcome::from_errno(last_errno());
        }
        if (n == 0) return Outcome::from_errno(EIO);
        text.remove_prefix(n);
        at += n;
    }
    return {};
}

bool holds_at(int fd, off_t offset, std::string_view text) {
    HANDLE handle = handle_of(fd);
    const PositionKept kept(handle);
    char buffer[1 << 16];
    uint64_t at = static_cast<uint64_t>(offset);
    while (!text.empty()) {
        OVERLAPPED where = at_offset(at);
        const long long got = read_some(handle, buffer, std::min(text.size(), sizeof buffer), &where);
        // A file that ends before the text does gives got 0 and so false; an empty text gives true
        // without a read.
        if (got <= 0 || std::memcmp(buffer, text.data(), static_cast<std::size_t>(got)) != 0) return false;
        text.remove_prefix(static_cast<std::size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    return true;
}

Outcome read_whole_file(const std::string& path, std::string& bytes) {
    Expected<UniqueFd> fd = open_existing(path, OpenFor::kRead);
    if (fd.failed()) return fd.outcome();
    Expected<FileFacts> facts = facts_of(fd->get());
    // A failed lookup is no error here: the size is just the expected length, and 0 stands for
    // unknown.
    const std::size_t size = facts.ok() && facts->regular ? static_cast<std::size_t>(facts->size) : 0;
    return read_to_end(fd->get(), size, bytes);
}

Outcome read_whole_descriptor(int fd, std::string& bytes) {
    Expected<FileFacts> facts = facts_of(fd);
    if (facts.failed()) return facts.outcome();
    HANDLE handle = handle_of(fd);
    const PositionKept kept(handle);
    bytes.assign(static_cast<std::size_t>(facts->size) + 1, '\0');
    std::size_t held = 0;
    for (;;) {
        // Reached when the file has grown past the size looked up: with 100 bytes reported, the
        // buffer of 101 becomes 202 once full.
        if (held == bytes.size()) bytes.resize(bytes.size() * 2);
        OVERLAPPED where = at_offset(held);
        const long long n = read_some(handle, bytes.data() + held, bytes.size() - held, &where);
        if (n < 0) return Outcome::from_errno();
        if (n == 0) break;
        held += static_cast<std::size_t>(n);
    }
    bytes.resize(held);
    return {};
}

std::string temporary_template_beside(const std::string& path) { return folder_of(path) + ".XXXXXX"; }

}  // namespace veltrin
