// Choosing the display once, at start, from VELTRIN_DISPLAY and the terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/display.h"
#include "screen/video.h"
#include "sys/expected.h"

namespace veltrin {

enum class DisplayKind { kNone, kWindow, kTerminal };

// The displays to try, in order, for a VELTRIN_DISPLAY value (empty: not
// set) and what standard input and output are. A forced display is the only
// candidate; `forced` is set then. Empty with `unknown` set when the value
// names no display.
struct DisplayCandidates {
    std::vector<DisplayKind> kinds;
    bool forced = false;
    bool unknown = false;
};
DisplayCandidates display_candidates(std::string_view wanted, bool stdin_terminal, bool stdout_terminal,
                                     bool window_possible);

// The display for this run. Fails when a forced display cannot start or
// VELTRIN_DISPLAY names no display.
// The display shows `model`, the run's screen model.
[[nodiscard]] Expected<std::unique_ptr<Display>> choose_display(ScreenModel& model);

}  // namespace veltrin
