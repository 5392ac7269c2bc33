// What the Windows files of sys/ share: UTF-8 and UTF-16 names, errno from
// Win32 errors, handles behind descriptors, and a process id published by name.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <windows.h>

namespace veltrin::windows {

// UTF-8 (the program's text) to the UTF-16 Windows takes, and back.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// The errno for a Win32 error, so that callers tell reasons apart as on POSIX.
int errno_from(DWORD error);
// The errno for GetLastError(), which is set in errno too.
int last_errno();

// The handle behind a descriptor (INVALID_HANDLE_VALUE for none).
HANDLE handle_of(int fd);
// A descriptor in binary mode owning `handle`, or -1 (the handle then closed).
int descriptor_of(HANDLE handle, bool read_only);

// Whether the descriptor was made append-only (writes then go to the end).
bool appends(int fd);
void set_appends(int fd, bool on);

// Publishes this process's id under `key` for as long as the process lives
// (a named shared block the system frees with it); published_pid reads it
// back, 0 when nobody published one.
void publish_pid(const std::string& key);
int published_pid(const std::string& key);

// The key of an open file for publish_pid: its volume serial and file index.
std::string file_key(int fd);

}  // namespace veltrin::windows

#endif
