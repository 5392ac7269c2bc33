// The frame's outline: every second pixel of its four edges, saved before it
// is painted and put back when it is erased.
//
// Slot layout for a frame at (x, y), w x h: the rows' slots come first, two
// per visited column i (top at i - x, bottom at i - x + 1); the columns'
// slots follow from the base B (w, or w + 1 when w is odd), two per visited
// row j (left at B + j - y, right at B + j - y + 1).
#include "selection/selection_frame.h"

#include "screen/video.h"

namespace veltrin {

namespace {

// Edge ends are 16-bit sums, as on the original; the loop counters are wider
// so a frame near column 65535 cannot make them wrap and loop for ever.
struct Outline {
    uint32_t x, y, x_end, y_end;
    uint16_t right, bottom;  // x + width - 1 and y + height - 1, 16-bit
    uint32_t column_base;
};

Outline outline(const SelectionFrame& f) {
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

void ensure_slots(Session& session, const Outline& o) {
    // B slots for the rows, h for the columns (h + 1 when h is odd).
    const uint16_t h = session.selection_frame.height;
    std::size_t needed = o.column_base + h + h % 2u;
    std::vector<uint16_t>& slots = session.frame_save_area.slots;
    if (slots.size() < needed) slots.resize(needed, 0);
}

}  // namespace

void draw_frame(Session& session) {
    const Outline o = outline(session.selection_frame);
    ensure_slots(session, o);
    auto& slot = session.frame_save_area.slots;
    ScreenModel& screen = session.screen;
    const uint16_t colour = session.selection_frame.colour;
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        slot[i - o.x] = read_pixel(screen, static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        slot[i - o.x + 1] = read_pixel(screen, static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        slot[o.column_base + j - o.y] = read_pixel(screen, static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        slot[o.column_base + j - o.y + 1] = read_pixel(screen, o.right, static_cast<uint16_t>(j));
    }
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        write_pixel(screen, colour, static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        write_pixel(screen, colour, static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        write_pixel(screen, colour, static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        write_pixel(screen, colour, o.right, static_cast<uint16_t>(j));
    }
}

void erase_frame(Session& session) {
    const Outline o = outline(session.selection_frame);
    ensure_slots(session, o);
    const auto& slot = session.frame_save_area.slots;
    ScreenModel& screen = session.screen;
    for (uint32_t i = o.x; i < o.x_end; i += 2) {
        write_pixel(screen, slot[i - o.x] & 0xFF, static_cast<uint16_t>(i), static_cast<uint16_t>(o.y));
        write_pixel(screen, slot[i - o.x + 1] & 0xFF, static_cast<uint16_t>(i), o.bottom);
    }
    for (uint32_t j = o.y; j < o.y_end; j += 2) {
        write_pixel(screen, slot[o.column_base + j - o.y] & 0xFF, static_cast<uint16_t>(o.x), static_cast<uint16_t>(j));
        write_pixel(screen, slot[o.column_base + j - o.y + 1] & 0xFF, o.right, static_cast<uint16_t>(j));
    }
}

void reset_frame(Session& session) {
    session.selection_frame = {0, 0, 8, 8, 0};
    draw_frame(session);
}

void set_frame_geometry(Session& session, uint16_t width, uint16_t height, uint16_t x, uint16_t y) {
    erase_frame(session);
    SelectionFrame& frame = session.selection_frame;
    frame.width = width;
    frame.height = height;
    frame.x = x;
    frame.y = y;
    draw_frame(session);
}

}  // namespace veltrin
