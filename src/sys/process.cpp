// The process's start and its standard streams (POSIX).
#include "sys/process.h"
#include "sys/signal_hold.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <fcntl.h>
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

}  // namespace veltrin
