// The run from the command line to the exit status.
#pragma once

#include <string>

#include "picture/bmp_headers.h"
#include "picture/picture_header.h"

namespace veltrin {

// Exit statuses.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitFailed = 2;  // output not created, an export failed, or no display
inline constexpr int kExitUsage = 3;
inline constexpr int kExitUnknownSwitch = 5;
// Every status above, for the manual page's EXIT STATUS section to be held against.
inline constexpr int kExitStatuses[] = {kExitConverted, kExitRefused, kExitFailed, kExitUsage, kExitUnknownSwitch};

// Readies the process, runs the program on its argument list and returns the exit status.
int run_driver(int argc, char** argv);

// The information screen and the verdict line, as printed.
std::string information_screen(const std::string& name, const BITMAPFILEHEADER& file,
                               const BITMAPINFOHEADER& info, bool utf8);
std::string verdict_text(HeaderStatus status);

}  // namespace veltrin
