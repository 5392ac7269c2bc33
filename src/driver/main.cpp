// The process entry: the driver's result is the exit status.
#include <clocale>
#include <csignal>

#include "driver/driver.h"

int main(int argc, char** argv) {
    // A file size limit then fails the write (and the export is undone)
    // instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // The character set of the user's locale, for the console's and the
    // displays' text; the rest stays in the C locale.
    std::setlocale(LC_CTYPE, "");
    return veltrin::run_driver(argc, argv);
}
