// The terminal display: the view drawn with upper-half-block characters in
// the alternate screen (its cells: terminal_cells.h).
#pragma once

#include <memory>
#include <string>

#include "screen/display.h"
#include "screen/video.h"
#include "sys/expected.h"

namespace veltrin {

// A terminal display for standard input and output, or why there is none
// (they are not both terminals).
[[nodiscard]] Expected<std::unique_ptr<Display>> open_terminal_display(ScreenModel& model);

}  // namespace veltrin
