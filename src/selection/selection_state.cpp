// The shared run records.
#include "selection/selection_state.h"

namespace veltrin {

// Keeps one set of selection records at namespace scope; the reset clears all but run_options and
// cuts a grown save area back.
RunOptions run_options{};
SelectionFrame selection_frame{};
SizeLimits size_limits{};
uint16_t block_number = 0;
FrameSaveArea frame_save_area{std::vector<uint16_t>(kBaseSaveSlots, 0)};

void reset_selection_state() {
    selection_frame = {};
    size_limits = {};
    block_number = 0;
    frame_save_area.slots.assign(kBaseSaveSlots, 0);
}

}  // namespace veltrin
