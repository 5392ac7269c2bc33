// View-following, scrolling and the shown pixels, shared by the window and the terminal displays.
#include "screen/view.h"

#include <optional>

#include "screen/colour_maps.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "genesis/sprites.h"

namespace veltrin {

namespace {
// Works out where a view of the plane starts and paints that view into an RGB image. The origin
// functions are plain arithmetic, handling one axis at a time. Painting runs from draw_view, which
// sizes the image, into draw_view_part, which clips everything through a Canvas and lays down
// layers in a fixed order: picture, dots and grid row by row, then the animation, block outlines,
// number plates, sprite dashes and the frame's edge. A later layer overwrites an earlier one, so
// the order of the passes decides what stays visible. Coordinates are plane pixels until
// Canvas::put or the row pointer turns them into image positions.
constexpr uint32_t kTile = 8;
constexpr uint32_t kPlaneSide = 65536;
uint32_t tile_floor(uint32_t v) { return v / kTile * kTile; }
uint32_t tile_ceil(uint32_t v) { return (v + kTile - 1) / kTile * kTile; }

// The weights add up to 1000, so the result stays within 0 to 255: white gives 255, and pure green
// 587 * 255 / 1000 = 149.
int luminance(Rgb8 c) { return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000; }
}  // namespace

// Leaves the origin alone while the span is in view, so a frame moved inside the view does not
// scroll it. Example: origin 0, view 320, start 318, length 16 ends at 334; 14 more pixels are
// needed, rounded up to 16, and the view then covers 16 to 335.
uint32_t follow_span(uint32_t origin, uint32_t view_size, uint32_t start, uint32_t length) {
    if (view_size == 0) return origin;
    // Too long to show whole: its corner is what must be in view, and the
    // view starts there so that as much of it as fits is seen.
    if (length > view_size) {
        if (start >= origin && start - origin < view_size) return origin;
        return tile_floor(start);
    }
    // An empty span counts as one pixel at its start. The sum is 64-bit so that it cannot wrap.
    const uint64_t end = uint64_t{start} + std::max<uint32_t>(length, 1);
    if (start >= origin && end <= uint64_t{origin} + view_size) return origin;
    if (start < origin) return tile_floor(start);
    // Past the far edge: the smallest tile step that brings the end in, but
    // never beyond the start itself.
    const auto needed = static_cast<uint32_t>(end - view_size);
    // Here end lies past origin + view_size, so the subtraction above cannot go below zero. The
    // minimum lets the start win when both ends cannot be had on a tile boundary: view 20, start
    // 10, length 20 needs 10, which rounds up to 16 and would hide the start, so 8 is returned.
    return std::min(tile_ceil(needed), tile_floor(start));
}

// The axes are followed independently: a frame that leaves only at the right moves x and keeps y.
ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionView& frame) {
    return {follow_span(current.x, width, frame.x, frame.width), follow_span(current.y, height, frame.y, frame.height)};
}

// Computed in signed 64 bits because a step left can pass below 0 and a picture can be shorter
// than the view. Example: origin 112, 3 tiles, view 200, picture 320 would move to 136 but stops
// at 120. The stop is the exact pixel, so the result need not be a multiple of 8.
uint32_t scroll_span(uint32_t origin, int tiles, uint32_t view_size, uint32_t picture) {
    const int64_t moved = int64_t{origin} + int64_t{tiles} * kTile;
    if (tiles < 0) return static_cast<uint32_t>(std::max<int64_t>(moved, 0));
    // A picture that fits in the view gives a stop of 0. The upper limit, 65528, keeps the plane's
    // last tile in view.
    const int64_t stop = std::min<int64_t>(std::max<int64_t>(int64_t{picture} - view_size, 0), kPlaneSide - kTile);
    // The outer maximum keeps an origin already beyond the stop where it is instead of pulling it
    // back on a forward scroll.
    return static_cast<uint32_t>(std::max<int64_t>(origin, std::min(moved, stop)));
}

ViewOrigin scroll_view(ViewOrigin origin, int tiles_right, int tiles_down, uint32_t view_width, uint32_t view_height,
                       const SelectionView& frame) {
    return {scroll_span(origin.x, tiles_right, view_width, frame.picture_width),
            scroll_span(origin.y, tiles_down, view_height, frame.picture_height)};
}

// The sums are 64-bit and tested before the casts; a bare 16-bit cast would wrap position 65536
// round to 0 and show the plane's near edge again.
uint8_t view_pixel(const ScreenModel& model, ViewOrigin origin, uint32_t column, uint32_t row) {
    const uint64_t x = uint64_t{origin.x} + column;
    const uint64_t y = uint64_t{origin.y} + row;
    if (x > 0xFFFF || y > 0xFFFF) return 0;
    return model.get(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

Palette8 current_palette(const ScreenModel& model) {
    Palette8 palette;
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) palette[i] = colour_to_rgb8(model.colour(static_cast<uint8_t>(i)));
    return palette;
}

// Sizes are rounded up to whole tiles: a width of 17 pixels makes 3 columns.
std::vector<SpritePiece> frame_sprites(const SelectionView& v) {
    const unsigned columns = (v.width + 7u) / 8u, rows = (v.height + 7u) / 8u;
    return v.sprite_pieces ? hardware_pieces(columns, rows) : sprite_pieces(columns, rows);
}

Rgb8 backdrop_colour(const ScreenModel& model) { return shown_palette(model, true)[0]; }

// At a corner either edge can supply the dot. In a 4 x 4 frame the top right pixel has offset 3
// along the row but 0 down the column, so it is a dot; the bottom right has offset 3 both ways, so
// it belongs to the outline.
bool outline_pixel(uint32_t x, uint32_t y, const SelectionView& frame) {
    const uint32_t left = frame.x, top = frame.y;
    const uint32_t right = left + frame.width - 1, bottom = top + frame.height - 1;
    // The size test comes first because a zero width or height makes right or bottom above
    // meaningless, possibly wrapped to a huge value.
    if (frame.width == 0 || frame.height == 0 || x < left || x > right || y < top || y > bottom) return false;
    const bool on_row = y == top || y == bottom;
    const bool on_column = x == left || x == right;
    if (!on_row && !on_column) return false;
    // The plane's dots sit at even offsets along each edge.
    const bool dot = (on_row && (x - left) % 2 == 0) || (on_column && (y - top) % 2 == 0);
    return !dot;
}

namespace {

// Picks by brightness and not by inverting, since the inverse of a middle grey is nearly the same
// grey.
Rgb8 contrast(Rgb8 under) { return luminance(under) >= 128 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255}; }

bool past_picture(uint32_t x, uint32_t y, const SelectionView& frame) {
    return x >= frame.picture_width || y >= frame.picture_height;
}

// The pixel without the frame's outline: the picture, or past it dimmed.
Rgb8 plain_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame) {
    if (!past_picture(x, y, frame)) return under;
    // The hatch follows plane coordinates, so it moves with the picture when the view scrolls and
    // lines up between separately drawn parts.
    if ((x + y) % 8 == 0) return {96, 96, 96};
    return {static_cast<uint8_t>(under.red / 3), static_cast<uint8_t>(under.green / 3),
            static_cast<uint8_t>(under.blue / 3)};
}

// The sum is formed as an int, so 255 + 255 does not overflow before it is halved.
uint8_t halfway(uint8_t from, uint8_t to) { return static_cast<uint8_t>((from + to) / 2); }

constexpr int64_t kPlateHeight = 7;  // a digit's 5 rows and a pixel above and below

// The view as an image, with the plane rectangle it covers cut to the part
// being drawn; marks paint into it in plane coordinates, clipped.
struct Canvas {
    ViewOrigin origin;
    uint32_t width, height;
    // Held by reference, so const methods can still paint. It must already hold width * height
    // pixels, because put checks the drawn bounds and not the vector's size.
    std::vector<Rgb8>& image;
    int64_t left, top, right, bottom;  // the plane pixels drawn: [left, right) x [top, bottom)

    // Takes any plane position, negative ones included, and drops what falls outside the drawn
    // part; callers therefore need no clipping of their own.
    void put(int64_t x, int64_t y, Rgb8 c) const {
        if (x < left || y < top || x >= right || y >= bottom) return;
        image[std::size_t(y - origin.y) * width + std::size_t(x - origin.x)] = c;
    }
    // Clips before looping, so a large block costs only its visible pixels; a rectangle wholly
    // outside leaves an empty range.
    void fill(int64_t x, int64_t y, int64_t w, int64_t h, Rgb8 c) const {
        const int64_t x0 = std::max(x, left), y0 = std::max(y, top);
        const int64_t x1 = std::min(x + w, right), y1 = std::min(y + h, bottom);
        for (int64_t row = y0; row < y1; ++row) {
            for (int64_t column = x0; column < x1; ++column) put(column, row, c);
        }
    }
    void frame_lines(int64_t x, int64_t y, int64_t w, int64_t h, Rgb8 c) const {
        fill(x, y, w, 1, c);
        fill(x, y + h - 1, w, 1, c);
        fill(x, y, 1, h, c);
        fill(x + w - 1, y, 1, h, c);
    }
    // Both rectangles are half open, so one that merely touches the drawn part does not overlap
    // it.
    bool overlaps(int64_t x, int64_t y, int64_t w, int64_t h) const {
        return x < right && y < bottom && x + w > left && y + h > top;
    }
};

// The inner line needs more than 2 pixels each way; a block 2 pixels wide or high is all outer
// line.
void draw_block(const Canvas& canvas, const BlockOutline& block) {
    if (block.width == 0 || block.height == 0 || !canvas.overlaps(block.x, block.y, block.width, block.height)) return;
    canvas.frame_lines(block.x, block.y, block.width, block.height, kBlockColour);
    if (block.width > 2 && block.height > 2) {
        canvas.frame_lines(block.x + 1, block.y + 1, block.width - 2, block.height - 2, kBlockInner);
    }
}

void draw_plate(const Canvas& canvas, const PlaneRect& at, uint16_t number) {
    if (!canvas.overlaps(at.x, at.y, at.width, at.height)) return;
    // The last column of the plate's rectangle is kept for the dark edge, so the light area is one
    // pixel narrower.
    const int64_t x = at.x, y = at.y, w = int64_t(at.width) - 1;
    canvas.fill(x, y, w, kPlateHeight, kBlockColour);
    // One pixel taller than the light area, so that it also fills the corner where the right and
    // bottom edges meet.
    canvas.fill(x + w, y, 1, kPlateHeight + 1, kBlockInner);
    canvas.fill(x, y + kPlateHeight, w, 1, kBlockInner);
    const std::string digits = std::to_string(number);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto& rows = kDigitRows[digits[i] - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Column 0 tests bit 2. A row value of 6 is binary 110 and paints the left and
                // middle pixels.
                if ((rows[row] >> (2 - column) & 1) != 0) {
                    // Each digit takes 4 columns, 3 of glyph and 1 of gap, after a margin of one:
                    // for 12 the digits start at x + 1 and x + 5.
                    canvas.put(x + 1 + 4 * int64_t(i) + column, y + 1 + row, Rgb8{0, 0, 0});
                }
            }
        }
    }
}

// The hardware sprites of a sprite-mode frame, each outlined in dashes of
// two pixels, black and white in turn, so that they show on any art.
void draw_sprite_pieces(const Canvas& canvas, const SelectionView& frame) {
    const std::vector<SpritePiece> pieces = frame_sprites(frame);
    // A single sprite has no inner boundaries to show, so the frame's own edge is enough.
    if (pieces.size() < 2) return;
    for (const SpritePiece& piece : pieces) {
        const int64_t x = int64_t{frame.x} + piece.x, y = int64_t{frame.y} + piece.y;
        // Piece positions are in pixels but piece sizes are in tiles, hence the factor 8 on the
        // sizes alone.
        const int64_t w = 8 * int64_t{piece.width}, h = 8 * int64_t{piece.height};
        const auto dash = [&](int64_t px, int64_t py) {
            // The phase comes from the plane position, not from the piece, so neighbouring pieces
            // and separately drawn parts agree: sums 0 and 1 are black, 2 and 3 white, 4 and 5
            // black again.
            canvas.put(px, py, ((px + py) / 2) % 2 == 0 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255});
        };
        for (int64_t i = 0; i < w; ++i) dash(x + i, y), dash(x + i, y + h - 1);
        for (int64_t i = 0; i < h; ++i) dash(x, y + i), dash(x + w - 1, y + i);
    }
}

}  // namespace

Rgb8 shown_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame) {
    if (outline_pixel(x, y, frame)) return contrast(under);
    return plain_colour(x, y, under, frame);
}

std::vector<PlaneRect> frame_marks(const SelectionView& frame) {
    if (frame.width == 0 || frame.height == 0) return {};
    // The edges and the line outside them, one pixel each way.
    const uint32_t left = frame.x > 0 ? frame.x - 1u : 0u, top = frame.y > 0 ? frame.y - 1u : 0u;
    // Exclusive ends, one past the outer line: a frame at x 10 of width 16 covers columns 10 to
    // 25, its outer line is at 26, and right is 27.
    const uint32_t right = uint32_t{frame.x} + frame.width + 1, bottom = uint32_t{frame.y} + frame.height + 1;
    // Top, bottom, left and right strips, which overlap at the corners. Each is two pixels thick,
    // except that the top or left one shrinks to a single pixel when the frame lies at 0 and has
    // no room outside it.
    std::vector<PlaneRect> marks = {
        {left, top, right - left, uint32_t{frame.y} + 1 - top},
        {left, uint32_t{frame.y} + frame.height - 1, right - left, 2},
        {left, top, uint32_t{frame.x} + 1 - left, bottom - top},
        {uint32_t{frame.x} + frame.width - 1, top, 2, bottom - top},
    };
    // The dashes between pieces run through the frame's interior, which the four strips do not
    // cover.
    if (frame.sprite_mode && frame_sprites(frame).size() > 1) {
        marks.push_back({frame.x, frame.y, frame.width, frame.height});
    }
    return marks;
}

std::vector<PlaneRect> dot_edges(const FrameDots& dots) {
    if (dots.width == 0 || dots.height == 0) return {};
    // The ends wrap at 16 bits. With x 65530 and width 16, x_end becomes 10, which is not above x,
    // so the horizontal edges are left out, while the right edge is placed at column 9.
    const uint32_t x_end = static_cast<uint16_t>(dots.x + dots.width), y_end = static_cast<uint16_t>(dots.y + dots.height);
    const uint32_t right = static_cast<uint16_t>(dots.x + dots.width - 1), bottom = static_cast<uint16_t>(dots.y + dots.height - 1);
    std::vector<PlaneRect> edges;
    if (x_end > dots.x) {
        edges.push_back({dots.x, dots.y, x_end - dots.x, 1});
        edges.push_back({dots.x, bottom, x_end - dots.x, 1});
    }
    if (y_end > dots.y) {
        edges.push_back({dots.x, dots.y, 1, y_end - dots.y});
        edges.push_back({right, dots.y, 1, y_end - dots.y});
    }
    return edges;
}

PlaneRect block_rect(const BlockOutline& block) { return {block.x, block.y, block.width, block.height}; }

void draw_view(const ScreenModel& model, ViewOrigin origin, uint32_t width, uint32_t height, const SelectionView& frame, const ViewMarks& marks,
               std::vector<Rgb8>& image, const BlockMarks* blocks) {
    // Old contents need no clearing, since the picture pass writes every pixel of the view.
    image.resize(std::size_t{width} * height);
    draw_view_part(model, origin, width, height, frame, marks, blocks, {origin.x, origin.y, width, height}, image);
}

void draw_view_part(const ScreenModel& model, ViewOrigin origin, uint32_t width, uint32_t height, const SelectionView& frame,
                    const ViewMarks& marks, const BlockMarks* blocks, PlaneRect part, std::vector<Rgb8>& image) {
    const Canvas canvas{origin,
                        width,
                        height,
                        image,
                        std::max<int64_t>(part.x, origin.x),
                        std::max<int64_t>(part.y, origin.y),
                        std::min<int64_t>(int64_t{part.x} + part.width, int64_t{origin.x} + width),
                        std::min<int64_t>(int64_t{part.y} + part.height, int64_t{origin.y} + height)};
    // Besides saving work, this guarantees a positive width and height for the unsigned casts
    // further down.
    if (canvas.left >= canvas.right || canvas.top >= canvas.bottom) return;
    const Palette8 rgb = shown_palette(model, marks.genesis_colours);
    // What the pixel shows without the marks: the picture with the frame's
    // dots on it, colour 0 as the checkerboard when asked, dimmed past the picture.
    const FrameDots& dots = frame.dots;
    // Reads the model and never the image, so a pixel can be worked out again after other layers
    // have covered it.
    const auto base = [&](uint32_t x, uint32_t y) {
        const uint8_t index = frame_dot(x, y, dots) ? static_cast<uint8_t>(dots.colour)
                                                    : view_pixel(model, origin, x - origin.x, y - origin.y);
        if (marks.checkerboard && index == 0 && !past_picture(x, y, frame)) {
            // Squares alternate by the parity of their summed indices: x 0 to 3 in the top row is
            // light, x 4 to 7 dark.
            return (x / kCheckerSquare + y / kCheckerSquare) % 2 == 0 ? kCheckerLight : kCheckerDark;
        }
        return plain_colour(x, y, rgb[index], frame);
    };
    // The direct read must end at the nearer of two limits: past the picture pixels are dimmed,
    // and past the area the store has no row data.
    const int64_t picture_right = std::min<int64_t>(frame.picture_width, model.area_width());
    for (int64_t y = canvas.top; y < canvas.bottom; ++y) {
        // Shifted by origin.x so that row is indexed with plane columns: at origin 16, row[16] is
        // the first image pixel of the line.
        Rgb8* row = image.data() + std::size_t(y - origin.y) * width - origin.x;
        int64_t x = canvas.left;
        // Inside the picture the store's row is read straight, two pixels a byte.
        if (y < frame.picture_height && y < model.area_height() && !model.holds_wide_indices()) {
            const uint8_t* pairs = model.area_row(uint32_t(y));
            for (const int64_t end = std::min(canvas.right, picture_right); x < end; ++x) {
                const uint8_t pair = pairs[x / 2];
                const uint8_t index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
                row[x] = index == 0 && marks.checkerboard ? base(uint32_t(x), uint32_t(y)) : rgb[index];
            }
        }
        // Carries on from where the direct read stopped, or from the left edge if it did not run.
        for (; x < canvas.right; ++x) row[x] = base(uint32_t(x), uint32_t(y));
        // The dots in what was read straight from the store.
        for (const PlaneRect& edge : dot_edges(dots)) {
            if (y < edge.y || y >= int64_t{edge.y} + edge.height) continue;
            const int64_t from = std::max<int64_t>(edge.x, canvas.left), to = std::min<int64_t>(int64_t{edge.x} + edge.width, canvas.right);
            for (int64_t d = from; d < to; ++d) {
                // The rectangles only narrow the search; frame_dot decides for each pixel.
                if (frame_dot(uint32_t(d), uint32_t(y), dots)) row[d] = base(uint32_t(d), uint32_t(y));
            }
        }
        if (!marks.grid) continue;
        for (x = canvas.left; x < canvas.right; ++x) {
            if ((x % kTile == 0 || y % kTile == 0) && !past_picture(uint32_t(x), uint32_t(y), frame)) {
                // Mixing with the contrast keeps the line visible on any colour: grey 200 goes to
                // 100, and black goes to 127.
                const Rgb8 c = row[x], towards = contrast(c);
                row[x] = {halfway(c.red, towards.red), halfway(c.green, towards.green), halfway(c.blue, towards.blue)};
            }
        }
    }
    if (marks.animation.on) {
        // Where the frame lies, the block's pixels as the console shows them.
        const Rgb8 backdrop = backdrop_colour(model);
        const Palette8 genesis = shown_palette(model, true);
        const int64_t x0 = std::max<int64_t>(canvas.left, frame.x), y0 = std::max<int64_t>(canvas.top, frame.y);
        const int64_t x1 = std::min<int64_t>(canvas.right, int64_t{frame.x} + frame.width);
        const int64_t y1 = std::min<int64_t>(canvas.bottom, int64_t{frame.y} + frame.height);
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = x0; x < x1; ++x) {
                // Each frame pixel maps to the same offset in the animation's block. Reading the
                // model directly leaves out the frame's dots, the checkerboard and the dimming.
                const int64_t sx = marks.animation.x + (x - frame.x), sy = marks.animation.y + (y - frame.y);
                const uint8_t index = sx > 0xFFFF || sy > 0xFFFF
                                          ? 0
                                          : model.get(static_cast<uint16_t>(sx), static_cast<uint16_t>(sy));
                canvas.put(x, y, index == 0 ? backdrop : genesis[index]);
            }
        }
    }
    if (marks.outlines && !frame.blocks.empty()) {
        // The marks the display keeps, or, for the blocks of another view, made now.
        std::optional<BlockMarks> made;
        // The indices returned by meeting are used on frame.blocks below, so the marks must be
        // built from the same list. The optional keeps the temporary marks alive until both loops
        // are done.
        if (blocks == nullptr || !blocks->blocks().same_list(frame.blocks)) blocks = &made.emplace(frame.blocks);
        std::vector<uint32_t> outlines, plates;
        blocks->meeting({uint32_t(canvas.left), uint32_t(canvas.top), uint32_t(canvas.right - canvas.left),
                         uint32_t(canvas.bottom - canvas.top)},
                        outlines, plates);
        for (const uint32_t i : outlines) draw_block(canvas, frame.blocks[i]);
        // Plates follow all the outlines, so no block's line crosses a number.
        for (const uint32_t i : plates) draw_plate(canvas, blocks->plates()[i], frame.blocks[i].number);
    }
    if (frame.width == 0 || frame.height == 0) return;
    if (frame.sprite_mode) draw_sprite_pieces(canvas, frame);
    // The frame's edge last: its dots as the plane holds them, the outline
    // between them, and outside it a line in the other of black and white,
    // over any block or grid line.
    const int64_t x0 = frame.x, y0 = frame.y, x1 = x0 + frame.width - 1, y1 = y0 + frame.height - 1;
    // Starts from base and not from the image, so grid lines, blocks or an earlier drawing do not
    // affect the choice, and visiting a corner twice gives the same colour.
    const auto edge_colour = [&](int64_t x, int64_t y) {
        const Rgb8 under = base(uint32_t(x), uint32_t(y));
        return outline_pixel(uint32_t(x), uint32_t(y), frame) ? contrast(under) : under;
    };
    const auto mark = [&](int64_t x, int64_t y) {
        const bool outside = x < x0 || x > x1 || y < y0 || y > y1;
        // Must precede any cast to unsigned: for a frame at 0 the outer line is at -1, which is
        // dropped here.
        if (x < canvas.left || y < canvas.top || x >= canvas.right || y >= canvas.bottom) return;
        if (!outside) {
            canvas.put(x, y, edge_colour(x, y));
            return;
        }
        // The edge pixel beside it, whose colour it stands out from.
        canvas.put(x, y, contrast(edge_colour(std::clamp(x, x0, x1), std::clamp(y, y0, y1))));
    };
    // Inclusive ranges one pixel beyond the frame at each end, cut to the drawn part. Only the
    // running coordinate is clipped here; mark checks the fixed one.
    const int64_t from_x = std::max(x0 - 1, canvas.left), to_x = std::min(x1 + 1, canvas.right - 1);
    const int64_t from_y = std::max(y0 - 1, canvas.top), to_y = std::min(y1 + 1, canvas.bottom - 1);
    for (int64_t x = from_x; x <= to_x; ++x) {
        for (int64_t y : {y0 - 1, y0, y1, y1 + 1}) mark(x, y);
    }
    for (int64_t y = from_y; y <= to_y; ++y) {
        for (int64_t x : {x0 - 1, x0, x1, x1 + 1}) mark(x, y);
    }
}

}  // namespace veltrin
