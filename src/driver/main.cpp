// The process entry: the process readied, then the driver's result is the exit status.
#include "console/terminal_signals.h"
#include "driver/driver.h"
#include "sys/process.h"

int main(int argc, char** argv) {
    if (!veltrin::set_up_process()) return veltrin::kExitFailed;
    // Ctrl+C, SIGTERM and SIGHUP end the run as its last key would; the
    // process then ends of the signal.
    veltrin::install_stop_request();
    const int status = veltrin::run_driver(argc, argv);
    veltrin::end_by_stop_request();
    return status;
}
