// The dotted selection frame: drawn over the picture, taken away without a trace.
#pragma once

#include <cstdint>

#include "selection/session.h"

namespace veltrin {

// x = y = 0, 8 x 8, colour 0, then drawn; does not erase first.
void reset_frame(Session& session);
// Erases, stores the new geometry, draws in the current colour.
void set_frame_geometry(Session& session, uint16_t width, uint16_t height, uint16_t x, uint16_t y);
// Writes the saved pixels back.
void erase_frame(Session& session);
// Saves the pixels under the outline, then paints it.
void draw_frame(Session& session);

}  // namespace veltrin
