// View-following and the shown pixels, shared by the window and the terminal displays.
#include "screen/view.h"

#include <algorithm>

namespace veltrin {

namespace {
constexpr uint32_t kTile = 8;
constexpr uint32_t kPlaneSide = 65536;
uint32_t tile_floor(uint32_t v) { return v / kTile * kTile; }
uint32_t tile_ceil(uint32_t v) { return (v + kTile - 1) / kTile * kTile; }

int luminance(Rgb8 c) { return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000; }
}  // namespace

uint32_t follow_span(uint32_t origin, uint32_t view_size, uint32_t start, uint32_t length) {
    if (view_size == 0) return origin;
    // Too long to show whole: its corner is what must be in view, and the
    // view starts there so that as much of it as fits is seen.
    if (length > view_size) {
        if (start >= origin && start - origin < view_size) return origin;
        return tile_floor(start);
    }
    const uint64_t end = uint64_t{start} + std::max<uint32_t>(length, 1);
    if (start >= origin && end <= uint64_t{origin} + view_size) return origin;
    if (start < origin) return tile_floor(start);
    // Past the far edge: the smallest tile step that brings the end in, but
    // never beyond the start itself.
    const auto needed = static_cast<uint32_t>(end - view_size);
    return std::min(tile_ceil(needed), tile_floor(start));
}

ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionView& frame) {
    return {follow_span(current.x, width, frame.x, frame.width), follow_span(current.y, height, frame.y, frame.height)};
}

ViewOrigin scroll_view(ViewOrigin origin, int tiles_right, int tiles_down) {
    auto step = [](uint32_t at, int tiles) {
        const int64_t moved = int64_t{at} + int64_t{tiles} * kTile;
        return static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, kPlaneSide - kTile));
    };
    return {step(origin.x, tiles_right), step(origin.y, tiles_down)};
}

uint8_t view_pixel(ViewOrigin origin, uint32_t column, uint32_t row) {
    const uint64_t x = uint64_t{origin.x} + column;
    const uint64_t y = uint64_t{origin.y} + row;
    if (x > 0xFFFF || y > 0xFFFF) return 0;
    return screen.get(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

Palette8 current_palette() {
    Palette8 palette;
    for (int i = 0; i < 256; ++i) palette[i] = colour_to_rgb8(screen.colour(static_cast<uint8_t>(i)));
    return palette;
}

bool outline_pixel(uint32_t x, uint32_t y, const SelectionView& frame) {
    const uint32_t left = frame.x, top = frame.y;
    const uint32_t right = left + frame.width - 1, bottom = top + frame.height - 1;
    if (frame.width == 0 || frame.height == 0 || x < left || x > right || y < top || y > bottom) return false;
    const bool on_row = y == top || y == bottom;
    const bool on_column = x == left || x == right;
    if (!on_row && !on_column) return false;
    // The plane's dots sit at even offsets along each edge.
    const bool dot = (on_row && (x - left) % 2 == 0) || (on_column && (y - top) % 2 == 0);
    return !dot;
}

Rgb8 shown_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame) {
    if (outline_pixel(x, y, frame)) {
        return luminance(under) >= 128 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255};
    }
    if (x >= frame.picture_width || y >= frame.picture_height) {
        if ((x + y) % 8 == 0) return {96, 96, 96};
        return {static_cast<uint8_t>(under.red / 3), static_cast<uint8_t>(under.green / 3),
                static_cast<uint8_t>(under.blue / 3)};
    }
    return under;
}

}  // namespace veltrin
