// Names, errors, handles and published ids for the Windows files of sys/.
#include "sys/windows_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <set>

namespace veltrin::windows {

// The first call, given no buffer, only measures; the second fills. The explicit length means no
// terminator is counted, so "é" (two bytes) gives n = 1. Empty text returns early because the
// system call rejects a length of 0.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    return result;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}

// A lock conflict gets EWOULDBLOCK, apart from the EACCES of a sharing violation, so a caller can
// tell the two. An unlisted error becomes EIO, never 0, so it can't pass for success.
int errno_from(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_TOO_LARGE: return EFBIG;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return EOPNOTSUPP;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_PIPE_BUSY: return EADDRINUSE;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

// Call this straight after the failed call: another system call in between may overwrite the error
// it reads.
int last_errno() {
    const int e = errno_from(GetLastError());
    errno = e;
    return e;
}

// The handle is only lent: the descriptor still owns it, so it must not be passed to CloseHandle.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Takes the handle over in either outcome: on success closing the descriptor closes it, on failure
// it is closed here. The caller must not close it again.
int descriptor_of(HANDLE handle, bool read_only) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), read_only ? _O_RDONLY : 0);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    _setmode(fd, _O_BINARY);
    set_appends(fd, false);  // a number used before starts afresh
    return fd;
}

namespace {
std::mutex append_mutex;
// Reach the set only with append_mutex held; it is built on first use.
std::set<int>& append_set() {
    static std::set<int> fds;
    return fds;
}
}  // namespace

bool appends(int fd) {
    const std::lock_guard<std::mutex> guard(append_mutex);
    return append_set().count(fd) != 0;
}

void set_appends(int fd, bool on) {
    const std::lock_guard<std::mutex> guard(append_mutex);
    if (on) {
        append_set().insert(fd);
    } else {
        append_set().erase(fd);
    }
}

namespace {
// The Local prefix keeps the name within one logon session, so a process in another session won't
// find the block.
std::wstring block_name(const std::string& key) { return wide("Local\\veltrin-pid-" + key); }
}  // namespace

// The block is backed by the paging file and starts zeroed, so a reader that comes before the
// store sees 0. If the name already exists, that block is opened and its id overwritten.
void publish_pid(const std::string& key) {
    // Kept open for the process's life: the system drops the block with it.
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                      block_name(key).c_str());
    if (block == nullptr) return;
    if (void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
        *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
        UnmapViewOfFile(view);
    }
}

// Returns 0 when there is no block, it can't be mapped or no id is in it yet.
int published_pid(const std::string& key) {
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, block_name(key).c_str());
    if (block == nullptr) return 0;
    DWORD pid = 0;
    if (const void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        pid = *static_cast<const volatile DWORD*>(view);
        UnmapViewOfFile(view);
    }
    // A handle left open here would keep the block alive after its publisher ended.
    CloseHandle(block);
    return static_cast<int>(pid);
}

// Built from the volume and file index, not the name, so hard links to one file share a key; empty
// on failure.
std::string file_key(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(fd), &info)) return {};
    char text[64];
    // The zero padding keeps keys distinct: unpadded, index halves 1 and 23 would read the same as
    // 12 and 3. The text is 25 characters.
    std::snprintf(text, sizeof text, "%08lx-%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    return text;
}

}  // namespace veltrin::windows
