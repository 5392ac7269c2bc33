// VELTRIN_REPLAY, VELTRIN_APPEND and VELTRIN_OUTPUT: how a run continues an
// earlier session, and where its output goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/outcome.h"

namespace veltrin {

// The codes of a recording as a replay feeds them: all of them, less a
// final Esc that ended the recorded loop (a lone Esc answered the prompt and stays).
std::vector<uint8_t> replayed_codes(std::string_view recording);

// Reads the three variables into the run options and queues the replayed
// codes ahead of every key. Must come before the recording starts, which
// may empty the same file. Fails with one line naming the variable's file
// and the reason, or the value that means nothing.
[[nodiscard]] Outcome read_session_settings();

}  // namespace veltrin
