// The process entry: the driver's result is the exit status.
#include "driver/driver.h"

int main(int argc, char** argv) { return veltrin::run_driver(argc, argv); }
