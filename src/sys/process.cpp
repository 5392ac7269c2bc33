// The process's start and its standard streams (POSIX).
#include "sys/process.h"
#include "sys/signal_hold.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace veltrin {

bool is_terminal(int fd) { return ::isatty(fd) != 0; }

bool desktop_always_there() { return false; }

namespace {
// The holds of this thread, and the signal mask from before the first.
thread_local int holds = 0;
thread_local sigset_t before_holds;
}  // namespace

void begin_signal_hold() {
    if (holds++ > 0) return;
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGINT);
    sigaddset(&hold, SIGTERM);
    sigaddset(&hold, SIGHUP);
    sigprocmask(SIG_BLOCK, &hold, &before_holds);
}

void end_signal_hold() {
    if (--holds == 0) sigprocmask(SIG_SETMASK, &before_holds, nullptr);
}

namespace {

Outcome hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return Outcome::from_errno().in_context("cannot open '/dev/null' for a closed " + standard_stream_name(fd) + ": ");
        if (opened != fd) {  // cannot happen while the lower ones are open; kept safe
            const bool moved = ::dup2(opened, fd) == fd;
            const Outcome why = moved ? Outcome{} : Outcome::from_errno();
            ::close(opened);
            if (!moved) return why.in_context("cannot hold the closed " + standard_stream_name(fd) + ": ");
        }
    }
    return {};
}

}  // namespace

Outcome set_up_process() {
    if (Outcome held = hold_standard_descriptors(); held.failed()) return held;
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The character set of the user's locale, for the console's and the
    // displays' text; the rest stays in the C locale.
    std::setlocale(LC_CTYPE, "");
    return {};
}

std::string random_token() {
    unsigned long long value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Before the system's pool is ready (early boot): the time and the process are unique enough.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        value = (static_cast<unsigned long long>(now.tv_sec) * 1000000007ull + static_cast<unsigned long long>(now.tv_nsec)) ^
                (static_cast<unsigned long long>(::getpid()) << 40);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", value);
    return text;
}

int process_id() { return static_cast<int>(::getpid()); }

}  // namespace veltrin
