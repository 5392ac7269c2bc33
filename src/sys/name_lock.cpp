// Name locks as sockets in Linux's abstract namespace: the kernel frees the
// name when the last descriptor of the socket closes, also on SIGKILL.
#include "sys/name_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "sys/fd_io.h"

namespace veltrin {

namespace {

// The inode of the socket bound to the abstract `key`, from /proc/net/unix; 0 when none.
unsigned long socket_inode(const std::string& key) {
    const Expected<std::string> read = read_whole_file("/proc/net/unix");
    if (read.failed()) return 0;
    const std::string& table = read.value();
    const std::string tail = " @" + key + "\n";
    const std::size_t at = table.find(tail);
    if (at == std::string::npos) return 0;
    const std::size_t line = table.rfind('\n', at) + 1;
    unsigned long inode = 0;
    // Num RefCount Protocol Flags Type St Inode Path
    if (std::sscanf(table.c_str() + line, "%*s %*s %*s %*s %*s %*s %lu", &inode) != 1) return 0;
    return inode;
}

}  // namespace

Expected<UniqueFd> hold_name(const std::string& name) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Outcome::from_errno();
    const std::string key = hashed_name(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, key.data(), key.size());  // sun_path[0] == 0: the abstract namespace
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return Outcome::from_errno();
    return fd;
}

bool name_held(const std::string& name) {
    Expected<UniqueFd> held = hold_name(name);  // let go at once when it was free
    return held.failed() && held.outcome().error_number() == EADDRINUSE;
}

int name_holder(const std::string& name) {
    const unsigned long inode = socket_inode(hashed_name(name));
    if (inode == 0) return 0;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return 0;
    int holder = 0;
    while (dirent* entry = ::readdir(processes)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
        DIR* list = ::opendir(fds.c_str());
        if (list == nullptr) continue;
        while (dirent* fd = ::readdir(list)) {
            char target[64];
            const std::string link = fds + "/" + fd->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) {
                holder = pid;
                break;
            }
        }
        ::closedir(list);
        if (holder != 0) break;
    }
    ::closedir(processes);
    return holder;
}

}  // namespace veltrin
