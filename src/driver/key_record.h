// VELTRIN_RECORD=FILE: every key code the run consumes, written to FILE as it
// is consumed, in the piped-input format, so that the file fed back on
// standard input replays the run.
#pragma once

#include <string>

namespace veltrin {

// Creates the file named by VELTRIN_RECORD (nothing when it is not set) and
// starts recording. False with `error` naming the file and the reason when
// it cannot be created.
bool start_key_record(std::string& error);

// Empty, or the line that says the recording stopped short (a write failed).
const std::string& key_record_failure();

}  // namespace veltrin
