// The window display (SDL2): as much of the plane as the window holds at a
// whole zoom factor, a status bar below it, the keys and the mouse of the
// window. Without SDL2 in the build it never opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/display.h"

namespace veltrin {

// Whether this build has the window display at all.
bool window_display_built();

// The largest whole scale at which 320 x 200 fits comfortably in a desktop
// area of that size; at least 2.
int default_window_scale(int usable_width, int usable_height);

// How many plane pixels a drawing area of that size shows at a whole zoom
// factor, with the status bar's rows below: the view fills the area from
// its top-left; at least one pixel each way.
struct WindowView {
    uint32_t width, height;
    bool operator==(const WindowView&) const = default;
};
WindowView window_view(int area_width, int area_height, int zoom, int bar_height);

// Whether an SDL video driver of that name shows anything: "dummy" and
// "offscreen" do not.
bool shows_a_window(std::string_view video_driver);

// Opens the window display (its window stays hidden until graphics mode), or
// returns nullptr with `error` naming the reason.
std::unique_ptr<Display> open_window_display(std::string& error);

}  // namespace veltrin
