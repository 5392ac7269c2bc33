// The dotted selection frame: drawn over the picture, taken away without a trace.
#pragma once

#include <cstdint>

namespace veltrin {

// x = y = 0, 8 x 8, colour 0, then drawn; does not erase first.
void reset_frame();
// Erases, stores the new geometry, draws in the current colour.
void set_frame_geometry(uint16_t width, uint16_t height, uint16_t x, uint16_t y);
// Writes the saved pixels back.
void erase_frame();
// Saves the pixels under the outline, then paints it.
void draw_frame();

}  // namespace veltrin
