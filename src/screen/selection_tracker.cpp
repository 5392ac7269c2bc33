// The selection as both displays keep it.
#include "screen/selection_tracker.h"

namespace veltrin {

void SelectionTracker::told(const SelectionView& view) {
    if (!same_rectangle(view, told_)) follow_ = true;
    told_ = view;
    steer_view_ = view;
}

bool SelectionTracker::take_follow() {
    const bool follow = follow_;
    follow_ = false;
    return follow;
}

bool SelectionTracker::release(bool on_view, uint32_t x, uint32_t y, std::vector<uint8_t>& codes) {
    if (!steer_.held()) return false;
    codes = on_view ? steer_.release(steer_view_, x, y) : steer_.release(steer_view_);
    return true;
}

}  // namespace veltrin
