// The frame's outline: every second pixel of its four edges, saved before it
// is painted and put back when it is erased.
//
// Slot layout for a frame at (x, y), w x h: the rows' slots come first, two
// per visited column i (top at i - x, bottom at i - x + 1); the columns'
// slots follow from the base B (w, or w + 1 when w is odd), two per visited
// row j (left at B + j - y, right at B + j - y + 1).
#include "selection/selection_frame.h"

#include "screen/video.h"
#include "selection/selection_state.h"

namespace veltrin {

namespace {

// Edge ends are 16-bit sums, as on the original; the loop counters are wider
// so a frame near column 65535 cannot make them wrap and loop for ever.
struct Outline {
    uint32_t x, y, x_end, y_end;
    uint16_t right, bottom;  // x + width - 1 and y + height - 1, 16-bit
    uint32_t column_base;
};

Outline outline() {
    const SelectionFrame& f = selection_frame;
    Outline o{};
    o.x = f.x;
    o.y = f.y;
    o.x_end = static_cast<uint16_t>(f.x + f.width);
    o.y_end = static_cast<uint16_t>(f.y + f.height);
    o.right = static_cast<uint16_t>(f.x + f.width - 1);
    o.bottom = static_cast<uint16_t>(f.y + f.height - 1);
    o.column_base = f.width % 2 == 0 ? f.width : uint32_t{f.width} + 1;
    return o;
}

void ensure_slots(const Outline& o) {
    // B slots for the rows, h for the columns (h + 1 when h is odd).
    const uint16_t h = selection_frame.height;
    std::size_t needed = o.column_base + h + h % 2u;
    if (frame_save_area.slots.size() < needed) frame_save_area.slots.resize(needed, 0);
}

}  // namespace

void draw_frame() {
    const Outline o = outline();
    ensure_slots(o);
    auto& slot = frame_save_area.slots;
    const uint16_t colour = selection_frame.colour;
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        slot[i - o.x] = read_pixel(static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        slot[i - o.x + 1] = read_pixel(static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        slot[o.column_base + j - o.y] = read_pixel(static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        slot[o.column_base + j - o.y + 1] = read_pixel(o.right, static_cast<uint16_t>(j));
    }
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        write_pixel(colour, static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        write_pixel(colour, static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        write_pixel(colour, static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        write_pixel(colour, o.right, static_cast<uint16_t>(j));
    }
}

void erase_frame() {
    const Outline o = outline();
    ensure_slots(o);
    const auto& slot = frame_save_area.slots;
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        write_pixel(slot[i - o.x] & 0xFF, static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        write_pixel(slot[i - o.x + 1] & 0xFF, static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        write_pixel(slot[o.column_base + j - o.y] & 0xFF, static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        write_pixel(slot[o.column_base + j - o.y + 1] & 0xFF, o.right, static_cast<uint16_t>(j));
    }
}

void reset_frame() {
    selection_frame.x = 0;
    selection_frame.y = 0;
    selection_frame.width = 8;
    selection_frame.height = 8;
    selection_frame.colour = 0;
    draw_frame();
}

void set_frame_geometry(uint16_t width, uint16_t height, uint16_t x, uint16_t y) {
    erase_frame();
    selection_frame.width = width;
    selection_frame.height = height;
    selection_frame.x = x;
    selection_frame.y = y;
    draw_frame();
}

}  // namespace veltrin
