// The part of the screen model a display shows, how it follows the frame, and
// how each shown pixel looks: the picture, the outline over the frame, the
// area past the picture dimmed.
#pragma once

#include <array>
#include <cstdint>

#include "screen/display.h"
#include "screen/video.h"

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

// Where a view of width x height pixels starts so that the frame is in it,
// moving from `current` only when the frame has left it.
ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionView& frame);

// The origin moved by whole tiles (the wheel), kept inside the plane.
ViewOrigin scroll_view(ViewOrigin origin, int tiles_right, int tiles_down);

// The colour index at a view position; the model ends at 65535 and reads as
// 0 beyond it.
uint8_t view_pixel(ViewOrigin origin, uint32_t column, uint32_t row);

// The model's colour table as 8-bit colours.
using Palette8 = std::array<Rgb8, 256>;
Palette8 current_palette();

// What a display shows for the plane pixel (x, y) whose colour is `under`:
// past the picture's width or height, dimmed with a diagonal hatch; on the
// frame's edge between the plane's own dots, black or white, whichever stands
// out from the pixel there, so the whole rectangle shows on any picture.
Rgb8 shown_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame);

// Whether (x, y) lies on the frame's edge where the plane paints no dot.
bool outline_pixel(uint32_t x, uint32_t y, const SelectionView& frame);

}  // namespace veltrin
