// The frame's dots, and where the displays' notices go.
#include "screen/display.h"

namespace veltrin {

namespace {
// Tests whether a pixel carries one of the frame's dots, and passes notices to the one printer
// held here, which a later set_notice_printer call replaces.
NoticePrinter notice_printer = nullptr;

}  // namespace

bool frame_dot(uint32_t x, uint32_t y, const FrameDots& dots) {
    if (x > 0xFFFF || y > 0xFFFF) return false;
    // The casts wrap the ends to 16 bits: x = 65530 with width 10 gives x_end = 4, and no column
    // satisfies both bounds.
    const uint32_t x_end = static_cast<uint16_t>(dots.x + dots.width), y_end = static_cast<uint16_t>(dots.y + dots.height);
    const uint32_t right = static_cast<uint16_t>(dots.x + dots.width - 1), bottom = static_cast<uint16_t>(dots.y + dots.height - 1);
    const bool on_row = (y == dots.y || y == bottom) && x >= dots.x && x < x_end && (x - dots.x) % 2 == 0;
    const bool on_column = (x == dots.x || x == right) && y >= dots.y && y < y_end && (y - dots.y) % 2 == 0;
    return on_row || on_column;
}

void set_notice_printer(NoticePrinter printer) { notice_printer = printer; }

void display_notice(std::string_view line) {
    if (notice_printer != nullptr) notice_printer(line);
}

}  // namespace veltrin
