// The window display (SDL2): as much of the plane as the window holds at a
// whole zoom factor, a status bar below it, the keys and the mouse of the
// window. Without SDL2 in the build it never opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/display.h"
#include "screen/video.h"
#include "sys/expected.h"

namespace veltrin {

// Whether this build has the window display at all.
bool window_display_built();

inline constexpr int kMaxZoom = 16;

// The window as it first shows: large enough for the whole picture, and at
// least for 320 x 224 (one Genesis screen), at the largest whole zoom at which
// that fits comfortably (85 % of each side) in a desktop area of
// usable_width x usable_height, with the bar below; no larger than that area
// unless 320 x 224 at zoom 1 needs it. Its zoom is the largest at which the
// whole picture fits that window, so a small picture fills it.
struct WindowStart {
    int zoom, width, height;
    bool operator==(const WindowStart&) const = default;
};
WindowStart window_start(int usable_width, int usable_height, uint32_t picture_width, uint32_t picture_height,
                         int bar_height);

// The zoom at which a frame of frame_width x frame_height pixels fits in the
// view of a drawing area of that size: `zoom`, or the largest below it that
// shows the whole frame, 1 at the least.
int fit_zoom(int zoom, int area_width, int area_height, int bar_height, uint32_t frame_width, uint32_t frame_height);

// One axis of a zoom about the pointer: the view's new origin, so that the
// plane pixel `pointer` output pixels into the view stays under it.
uint32_t zoom_anchor(uint32_t origin, int pointer, int old_zoom, int new_zoom);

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
// says why it cannot.
[[nodiscard]] Expected<std::unique_ptr<Display>> open_window_display(ScreenModel& model);

}  // namespace veltrin
