// View-following, scrolling and the shown pixels, shared by the window and the terminal displays.
#include "screen/view.h"

#include "screen/colour_maps.h"

#include <algorithm>
#include <string>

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

uint32_t scroll_span(uint32_t origin, int tiles, uint32_t view_size, uint32_t picture) {
    const int64_t moved = int64_t{origin} + int64_t{tiles} * kTile;
    if (tiles < 0) return static_cast<uint32_t>(std::max<int64_t>(moved, 0));
    const int64_t stop = std::min<int64_t>(std::max<int64_t>(int64_t{picture} - view_size, 0), kPlaneSide - kTile);
    return static_cast<uint32_t>(std::max<int64_t>(origin, std::min(moved, stop)));
}

ViewOrigin scroll_view(ViewOrigin origin, int tiles_right, int tiles_down, uint32_t view_width, uint32_t view_height,
                       const SelectionView& frame) {
    return {scroll_span(origin.x, tiles_right, view_width, frame.picture_width),
            scroll_span(origin.y, tiles_down, view_height, frame.picture_height)};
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

namespace {

Rgb8 contrast(Rgb8 under) { return luminance(under) >= 128 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255}; }

bool past_picture(uint32_t x, uint32_t y, const SelectionView& frame) {
    return x >= frame.picture_width || y >= frame.picture_height;
}

// The pixel without the frame's outline: the picture, or past it dimmed.
Rgb8 plain_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame) {
    if (!past_picture(x, y, frame)) return under;
    if ((x + y) % 8 == 0) return {96, 96, 96};
    return {static_cast<uint8_t>(under.red / 3), static_cast<uint8_t>(under.green / 3),
            static_cast<uint8_t>(under.blue / 3)};
}

uint8_t halfway(uint8_t from, uint8_t to) { return static_cast<uint8_t>((from + to) / 2); }

// The view as an image, with the plane rectangle it covers; marks paint
// into it in plane coordinates, clipped.
struct Canvas {
    ViewOrigin origin;
    uint32_t width, height;
    std::vector<Rgb8>& image;
    void put(int64_t x, int64_t y, Rgb8 c) const {
        const int64_t column = x - origin.x, row = y - origin.y;
        if (column < 0 || row < 0 || column >= width || row >= height) return;
        image[std::size_t(row) * width + std::size_t(column)] = c;
    }
    void fill(int64_t x, int64_t y, int64_t w, int64_t h, Rgb8 c) const {
        const int64_t left = std::max<int64_t>(x, origin.x), top = std::max<int64_t>(y, origin.y);
        const int64_t right = std::min<int64_t>(x + w, int64_t{origin.x} + width);
        const int64_t bottom = std::min<int64_t>(y + h, int64_t{origin.y} + height);
        for (int64_t row = top; row < bottom; ++row) {
            for (int64_t column = left; column < right; ++column) put(column, row, c);
        }
    }
    bool overlaps(int64_t x, int64_t y, int64_t w, int64_t h) const {
        return x < int64_t{origin.x} + width && y < int64_t{origin.y} + height && x + w > origin.x && y + h > origin.y;
    }
};

void draw_block(const Canvas& canvas, const BlockOutline& block) {
    if (block.width == 0 || block.height == 0) return;
    const std::string number = std::to_string(block.number);
    const int64_t plate_w = 4 * int64_t(number.size()) + 1, plate_h = 7;
    if (!canvas.overlaps(block.x, block.y, std::max<int64_t>(block.width, plate_w + 1),
                         std::max<int64_t>(block.height, plate_h + 1))) {
        return;
    }
    const int64_t left = block.x, top = block.y;
    const int64_t right = left + block.width - 1, bottom = top + block.height - 1;
    canvas.fill(left, top, block.width, 1, kBlockColour);
    canvas.fill(left, bottom, block.width, 1, kBlockColour);
    canvas.fill(left, top, 1, block.height, kBlockColour);
    canvas.fill(right, top, 1, block.height, kBlockColour);
    // The plate joins the line at the corner, so a number always names the
    // rectangle it sits in.
    canvas.fill(left + 1, top + 1, plate_w, plate_h, kBlockColour);
    for (std::size_t i = 0; i < number.size(); ++i) {
        const auto& rows = kDigitRows[number[i] - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if ((rows[row] >> (2 - column) & 1) != 0) {
                    canvas.put(left + 2 + 4 * int64_t(i) + column, top + 2 + row, Rgb8{0, 0, 0});
                }
            }
        }
    }
}

}  // namespace

Rgb8 shown_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame) {
    if (outline_pixel(x, y, frame)) return contrast(under);
    return plain_colour(x, y, under, frame);
}

void draw_view(ViewOrigin origin, uint32_t width, uint32_t height, const SelectionView& frame, const ViewMarks& marks,
               std::vector<Rgb8>& image) {
    const Palette8 rgb = shown_palette(marks.genesis_colours);
    image.resize(std::size_t{width} * height);
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = origin.y + row;
        for (uint32_t column = 0; column < width; ++column) {
            const uint32_t x = origin.x + column;
            Rgb8 c = plain_colour(x, y, rgb[view_pixel(origin, column, row)], frame);
            if (marks.grid && (x % kTile == 0 || y % kTile == 0) && !past_picture(x, y, frame)) {
                const Rgb8 towards = contrast(c);
                c = {halfway(c.red, towards.red), halfway(c.green, towards.green), halfway(c.blue, towards.blue)};
            }
            image[std::size_t{row} * width + column] = c;
        }
    }
    const Canvas canvas{origin, width, height, image};
    if (marks.outlines) {
        for (const BlockOutline& block : frame.blocks) draw_block(canvas, block);
    }
    // The frame's edge last: its dots as the plane holds them, the outline
    // between them, over any block or grid line.
    if (frame.width == 0 || frame.height == 0) return;
    const auto edge = [&](uint32_t x, uint32_t y) {
        const int64_t column = int64_t{x} - origin.x, row = int64_t{y} - origin.y;
        if (column < 0 || row < 0 || column >= width || row >= height) return;
        canvas.put(x, y, shown_colour(x, y, rgb[view_pixel(origin, uint32_t(column), uint32_t(row))], frame));
    };
    const uint32_t right = uint32_t{frame.x} + frame.width - 1, bottom = uint32_t{frame.y} + frame.height - 1;
    const uint32_t from_x = std::max<uint32_t>(frame.x, origin.x), to_x = std::min<uint32_t>(right, origin.x + width);
    const uint32_t from_y = std::max<uint32_t>(frame.y, origin.y), to_y = std::min<uint32_t>(bottom, origin.y + height);
    for (uint32_t x = from_x; x <= to_x && from_x <= right; ++x) {
        edge(x, frame.y);
        edge(x, bottom);
    }
    for (uint32_t y = from_y; y <= to_y && from_y <= bottom; ++y) {
        edge(frame.x, y);
        edge(right, y);
    }
}

}  // namespace veltrin
