// Name locks as named pipes (Windows): the first instance of a pipe's name
// can be made once, and the system frees the name when its handle closes,
// also when the process is killed.
#include "sys/name_lock.h"

#include <cerrno>
#include <cstdio>

#include "sys/windows_calls.h"

namespace veltrin {

Expected<UniqueFd> hold_name(const std::string& name) {
    const std::string key = hashed_name(name);
    HANDLE pipe = CreateNamedPipeW(windows::wide("\\\\.\\pipe\\" + key).c_str(),
                                   PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY || error == ERROR_ALREADY_EXISTS) {
            return Outcome::from_errno(EADDRINUSE);
        }
        return Outcome::from_errno(windows::errno_from(error));
    }
    UniqueFd fd(windows::descriptor_of(pipe, true));
    if (!fd) return Outcome::from_errno();
    windows::publish_pid("name-" + key);
    return fd;
}

int name_holder(const std::string& name) { return windows::published_pid("name-" + hashed_name(name)); }

bool name_held(const std::string& name) {
    Expected<UniqueFd> held = hold_name(name);  // let go at once when it was free
    return held.failed() && held.outcome().error_number() == EADDRINUSE;
}

}  // namespace veltrin
