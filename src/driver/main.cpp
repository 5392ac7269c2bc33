// The process entry: the driver's result is the exit status; a run that a
// signal stopped then ends of that signal.
#include "console/terminal_signals.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
    const int status = veltrin::run_driver(argc, argv);
    veltrin::end_by_stop_request();
    return status;
}
