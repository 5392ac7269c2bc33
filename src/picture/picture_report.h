// What a step of the picture input found wrong, handed back for the driver to print.
#pragma once

#include <string>
#include <vector>

#include "sys/outcome.h"

namespace veltrin {

struct PictureReport {
    // Whether the step failed; a failure's line names the file and the reason.
    Outcome outcome;
    // The step went on, but the user should know: one line each.
    std::vector<std::string> warnings;

    bool failed() const { return outcome.failed(); }
};

}  // namespace veltrin
