// The part of the screen model a display shows, and how it follows the frame.
#pragma once

#include <cstdint>

#include "selection/selection_state.h"

namespace veltrin {

struct ViewOrigin {
    uint32_t x = 0;
    uint32_t y = 0;
    bool operator==(const ViewOrigin&) const = default;
};

// One axis of follow_frame: the origin of a view `view_size` pixels long that
// shows [start, start + length), moved from `origin` by whole tiles and no
// further than needed. A span longer than the view is kept by its corner:
// when that leaves, the view starts at the corner's tile.
uint32_t follow_span(uint32_t origin, uint32_t view_size, uint32_t start, uint32_t length);

// Where a view of width x height pixels starts so that `frame` is in it,
// moving from `current` only when the frame has left it.
ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionFrame& frame);

// The colour index at a view position; the model ends at 65535 and reads as
// 0 beyond it.
uint8_t view_pixel(ViewOrigin origin, uint32_t column, uint32_t row);

}  // namespace veltrin
