// The process entry: standard descriptors, signals and the locale set up,
// then the driver's result is the exit status.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "driver/driver.h"

namespace {

// A descriptor 0, 1 or 2 left closed by the caller would be taken by the
// next file the run opens (the key recording, the output), and the
// information screen would then be written into it. /dev/null holds each
// place; false when it cannot.
bool hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {  // cannot happen while the lower ones are open; kept safe
            const bool moved = dup2(opened, fd) == fd;
            close(opened);
            if (!moved) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!hold_standard_descriptors()) return veltrin::kExitFailed;
    // A file size limit then fails the write (and the export is undone)
    // instead of killing the run; a closed pipe on standard output fails
    // the write, which the driver reports, instead of ending the run unsaid.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The character set of the user's locale, for the console's and the
    // displays' text; the rest stays in the C locale.
    std::setlocale(LC_CTYPE, "");
    return veltrin::run_driver(argc, argv);
}
