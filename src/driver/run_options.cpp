// The run's switches, off until the command line sets them.
#include "driver/run_options.h"

RunOptions run_options{};
