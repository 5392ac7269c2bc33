// The window display (SDL2): the view scaled by a whole factor, letterboxed,
// and the keys of the window. Without SDL2 in the build it never opens.
#pragma once

#include <memory>
#include <string>

#include "screen/display.h"

namespace veltrin {

// Whether this build has the window display at all.
bool window_display_built();

// The largest whole scale at which 320 x 200 fits comfortably in a desktop
// area of that size; at least 2.
int default_window_scale(int usable_width, int usable_height);

// Where the 320 x 200 picture goes in a drawing area of that size: the
// largest whole scale that fits (at least 1), centred.
struct PictureRect {
    int x, y, width, height;
    bool operator==(const PictureRect&) const = default;
};
PictureRect picture_rect(int area_width, int area_height);

// Opens the window display (its window stays hidden until graphics mode), or
// returns nullptr with `error` naming the reason.
std::unique_ptr<Display> open_window_display(std::string& error);

}  // namespace veltrin
