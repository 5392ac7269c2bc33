// The process's start and its standard streams: what the driver asks of the system.
#pragma once

#include <string>

#include "sys/outcome.h"

namespace veltrin {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether the descriptor is a terminal (on Windows: a console).
bool is_terminal(int fd);

// Whether the system always has a desktop to show a window on (Windows);
// elsewhere the environment announces one.
bool desktop_always_there();

// Readies the process before anything is opened: each of descriptors 0, 1
// and 2 the caller left closed is held by the null device (else the next
// file opened would take its place and the information screen would be
// written into it); a file size limit or a closed pipe fails a write instead
// of ending the run unsaid; the standard streams pass bytes unchanged; the
// locale's character set is taken for the text. Fails, saying why, when a
// descriptor cannot be held.
[[nodiscard]] Outcome set_up_process();

// "standard input", "standard output" or "standard error" for 0, 1 and 2.
inline std::string standard_stream_name(int fd) {
    return fd == 0 ? "standard input" : fd == 1 ? "standard output" : "standard error";
}

// 16 hexadecimal digits from the system's random source: a name no other
// run picks, for the files a run keeps beside its output.
std::string random_token();
// This process's id.
int process_id();

}  // namespace veltrin
