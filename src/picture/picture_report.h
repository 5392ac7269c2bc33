// What a step of the picture input found wrong, handed back for the driver to print.
#pragma once

#include <string>
#include <vector>

namespace veltrin {

struct PictureReport {
    // The step failed: one line that names the file and the reason. Empty when it did not.
    std::string error;
    // The step went on, but the user should know: one line each.
    std::vector<std::string> warnings;

    bool failed() const { return !error.empty(); }
};

}  // namespace veltrin
