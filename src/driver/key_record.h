// VELTRIN_RECORD=FILE: every key code the run consumes, written to FILE as it
// is consumed, in the piped-input format, so that the file fed back on
// standard input replays the run.
#pragma once

#include "sys/outcome.h"

namespace veltrin {

// Creates the file named by VELTRIN_RECORD (nothing when it is not set) and
// starts recording. Fails with a line naming the file and the reason when it
// cannot be created.
[[nodiscard]] Outcome start_key_record();

// Success, or the line that says the recording stopped short (a write failed).
const Outcome& key_record_outcome();

}  // namespace veltrin
