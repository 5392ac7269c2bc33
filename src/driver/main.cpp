// The process entry: the driver's result is the exit status.
#include <csignal>

#include "driver/driver.h"

int main(int argc, char** argv) {
    // A file size limit then fails the write (and the export is undone)
    // instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return veltrin::run_driver(argc, argv);
}
