// View-following shared by the window and the terminal displays.
#include "screen/view.h"

#include <algorithm>

#include "screen/video.h"

namespace veltrin {

namespace {
constexpr uint32_t kTile = 8;
uint32_t tile_floor(uint32_t v) { return v / kTile * kTile; }
uint32_t tile_ceil(uint32_t v) { return (v + kTile - 1) / kTile * kTile; }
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

ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionFrame& frame) {
    return {follow_span(current.x, width, frame.x, frame.width), follow_span(current.y, height, frame.y, frame.height)};
}

uint8_t view_pixel(ViewOrigin origin, uint32_t column, uint32_t row) {
    const uint64_t x = uint64_t{origin.x} + column;
    const uint64_t y = uint64_t{origin.y} + row;
    if (x > 0xFFFF || y > 0xFFFF) return 0;
    return screen.get(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

}  // namespace veltrin
