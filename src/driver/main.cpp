// The process entry: the process readied, then the driver's result is the exit status.
#include "driver/driver.h"
#include "sys/process.h"

int main(int argc, char** argv) {
    if (!veltrin::set_up_process()) return veltrin::kExitFailed;
    return veltrin::run_driver(argc, argv);
}
