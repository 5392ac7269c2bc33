// The file system calls behind files.h (Windows). Every file is opened shared
// for reading, writing and deletion, so that the run's own second opens of a
// file and the replacing rename work as they do on POSIX.
#include "sys/files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <vector>

#include "sys/fd_io.h"
#include "sys/windows_calls.h"

namespace veltrin {

using windows::handle_of;
using windows::last_errno;
using windows::wide;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileFacts facts_from(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    FileFacts facts;
    facts.identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    facts.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.directory && GetFileType(handle) == FILE_TYPE_DISK;
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    facts.modified = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return facts;
}

// A handle of the path, or INVALID_HANDLE_VALUE with errno set.
HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    HANDLE handle = CreateFileW(wide(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) last_errno();
    return handle;
}

Expected<UniqueFd> descriptor(HANDLE handle, bool read_only) {
    if (handle == INVALID_HANDLE_VALUE) return Outcome::from_errno();
    UniqueFd fd(windows::descriptor_of(handle, read_only));
    if (!fd) return Outcome::from_errno();
    return fd;
}

}  // namespace

int open_descriptor(const std::string& path, int flags, mode_t) {
    const int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    const DWORD access = access_mode == O_WRONLY ? GENERIC_WRITE
                         : access_mode == O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                                 : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) != 0) {
        disposition = (flags & O_EXCL) != 0 ? CREATE_NEW : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if ((flags & O_TRUNC) != 0) {
        disposition = TRUNCATE_EXISTING;
    }
    HANDLE handle = open_handle(path, access, disposition);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    const int fd = windows::descriptor_of(handle, access == GENERIC_READ);
    if (fd >= 0 && (flags & O_APPEND) != 0) windows::set_appends(fd, true);
    return fd;
}

Expected<FileFacts> facts_of(int fd) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return Outcome::from_errno(EBADF);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        FileFacts facts;  // a pipe or a console: no file of the disk
        return facts;
    }
    return facts_from(handle, info);
}

Expected<FileFacts> facts_at(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too.
    HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return Outcome::from_errno();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(handle, &info);
    Expected<FileFacts> facts = got ? Expected<FileFacts>(facts_from(handle, info)) : Outcome::from_errno(last_errno());
    CloseHandle(handle);
    return facts;
}

std::string resolved_path(const std::string& path) {
    HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(handle);
    if (n == 0 || n >= name.size()) return path;
    name.resize(n);
    // "\\?\C:\..." back to "C:\..."; a network path keeps its prefix.
    if (name.starts_with(L"\\\\?\\") && name.size() > 6 && name[5] == L':') name.erase(0, 4);
    return windows::narrow(name);
}

std::string working_folder() { return resolved_path("."); }

PathFacts path_facts(const std::string& path, FolderLookup& folders) {
    PathFacts found;
    if (Expected<FileFacts> facts = facts_at(path); facts.ok()) {
        found.facts = facts.value();
        found.real = resolved_path(path);
        return found;
    }
    const std::string folder = folder_of(path);
    found.real = folders.resolved(folder) + path.substr(folder.size());
    return found;
}

// Windows' links are rare and cp's rule for them does not apply: none is written through.
std::string dangling_link_target(const std::string&) { return {}; }

Expected<std::vector<std::string>> names_in_folder(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    const std::string pattern = (folder.empty() ? std::string(".\\") : folder) + "*";
    HANDLE search = FindFirstFileW(wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return Outcome::from_errno(last_errno());
    std::vector<std::string> names;
    do {
        const std::string name = windows::narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
    return path.substr(0, slash + 1);
}

Expected<UniqueFd> open_existing(const std::string& path, OpenFor what) {
    if (what == OpenFor::kRead) return descriptor(open_handle(path, GENERIC_READ, OPEN_EXISTING), true);
    if (what == OpenFor::kWrite) return descriptor(open_handle(path, GENERIC_WRITE, OPEN_EXISTING), false);
    HANDLE handle = open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE && errno == EACCES) handle = open_handle(path, GENERIC_WRITE, OPEN_EXISTING);
    return descriptor(handle, false);
}

Expected<UniqueFd> open_for_reading(const std::string& path) { return open_existing(path, OpenFor::kRead); }

Expected<UniqueFd> create_unnamed_beside(const std::string&) {
    return Outcome::failure("unnamed files are not supported here", EOPNOTSUPP);
}

Outcome name_file(int, const std::string&) { return Outcome::failure("unnamed files are not supported here", EOPNOTSUPP); }

Expected<UniqueFd> open_or_create(const std::string& path) {
    return descriptor(open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), false);
}

Expected<UniqueFd> open_own_file(const std::string& path) {
    // A link put in the name's place is opened as itself, never followed.
    return descriptor(open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT),
                      false);
}

Outcome truncate_file(int fd, uint64_t size) {
    HANDLE handle = handle_of(fd);
    // SetEndOfFile cuts at the file position, which POSIX leaves alone: it is put back.
    LARGE_INTEGER zero{}, was{}, at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle, zero, &was, FILE_CURRENT) || !SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle)) {
        return Outcome::from_errno(last_errno());
    }
    SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    return {};
}

Outcome append_only(int fd) {
    if (handle_of(fd) == INVALID_HANDLE_VALUE) return Outcome::from_errno(EBADF);
    windows::set_appends(fd, true);
    return {};
}

Outcome sync_data(int fd) {
    if (!FlushFileBuffers(handle_of(fd))) return Outcome::from_errno(last_errno());
    return {};
}

// Windows caches in pages of one size: nothing to forget.
void forget_cached_pages(int) {}

// Windows cannot flush a folder; NTFS journals its names itself.
Outcome sync_folder_of(const std::string&) { return {}; }

Outcome replace_name(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from), target = wide(to);
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(source.c_str(), target.c_str(), kFlags)) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return Outcome::from_errno(windows::errno_from(error));
    // Windows will not rename over a file that is open (the run's own key
    // recording, a reader of NAME.s~), but it renames the open file itself,
    // which every open here allows: it steps aside to a name of its own
    // beside, the new file takes the name, and the old one goes when its
    // last reader closes it. Only between the two renames is the name free.
    const std::wstring aside = target + L".veltrin-" + std::to_wstring(GetCurrentProcessId()) + L"-old";
    if (!MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Outcome::from_errno(windows::errno_from(error));
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), kFlags)) {
        const int e = last_errno();
        MoveFileExW(aside.c_str(), target.c_str(), kFlags);  // the old file back under its name
        return Outcome::from_errno(e);
    }
    DeleteFileW(aside.c_str());
    return {};
}

Outcome remove_name(const std::string& path) {
    if (!DeleteFileW(wide(path).c_str()) && last_errno() != ENOENT) return Outcome::from_errno();
    return {};
}

Expected<TemporaryFile> create_temporary_beside(const std::string& path) {
    // A fresh name beside it: the template's six X's from the process id and a count.
    static unsigned count = 0;
    std::string temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_template_beside(path);
        const unsigned long stamp = (GetCurrentProcessId() * 7919ul + (++count) * 104729ul + GetTickCount()) % 2176782336ul;
        char letters[7];
        unsigned long rest = stamp;
        for (int i = 5; i >= 0; --i, rest /= 36) letters[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[rest % 36];
        temporary.replace(temporary.size() - 6, 6, letters, 6);
        handle = open_handle(temporary, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        if (handle == INVALID_HANDLE_VALUE && errno != EEXIST) return Outcome::from_errno();
    }
    Expected<UniqueFd> fd = descriptor(handle, false);
    if (fd.failed()) return fd.outcome();
    return TemporaryFile{std::move(fd.value()), temporary};
}

// Windows has no permission bits to give; a new file is the user's.
Outcome give_mode_of(int, const std::string&) { return {}; }

Outcome copy_contents(int from, int to) {
    const Expected<std::string> bytes = read_whole_descriptor(from);
    if (bytes.failed()) return bytes.outcome();
    return write_fully(to, bytes->data(), bytes->size());
}

// Windows has no permission bits or owners to copy; a new file is the user's.
Outcome take_mode_and_owner(int, const FileFacts&) { return {}; }

}  // namespace veltrin
