// The part of the screen model a display shows, how it follows the frame and
// scrolls, and how each shown pixel looks: the picture, the outline over the
// frame, the exported blocks and the tile grid, the area past the picture
// dimmed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "genesis/sprites.h"
#include "screen/block_marks.h"
#include "screen/display.h"
#include "screen/video.h"

namespace veltrin {

struct ViewOrigin {
    uint32_t x = 0;
    uint32_t y = 0;
    bool operator==(const ViewOrigin&) const = default;
};

// One axis of follow_frame: the origin of a view `view_size` pixels long that
// shows the whole of [start, start + length), moved from `origin` by whole
// tiles and no further than needed. A span longer than the view is kept by
// its corner: when that leaves, the view starts at the corner's tile.
uint32_t follow_span(uint32_t origin, uint32_t view_size, uint32_t start, uint32_t length);

// Where a view of width x height pixels starts so that the frame is in it,
// moving from `current` only when the frame has left it.
ViewOrigin follow_frame(ViewOrigin current, uint32_t width, uint32_t height, const SelectionView& frame);

// One axis of scroll_view: `origin` moved by `tiles` (the wheel) in a view
// `view_size` pixels long over a picture `picture` pixels long. It stops
// where the picture's far edge meets the view's far edge, and at 0; an
// origin already past that stop (the view followed a frame there) moves no
// further out, only back.
uint32_t scroll_span(uint32_t origin, int tiles, uint32_t view_size, uint32_t picture);

// The origin moved by whole tiles (the wheel), within the picture as above.
ViewOrigin scroll_view(ViewOrigin origin, int tiles_right, int tiles_down, uint32_t view_width, uint32_t view_height,
                       const SelectionView& frame);

// The colour index at a view position; the model ends at 65535 and reads as
// 0 beyond it.
uint8_t view_pixel(const ScreenModel& model, ViewOrigin origin, uint32_t column, uint32_t row);

// The model's colour table as 8-bit colours.
using Palette8 = std::array<Rgb8, 256>;
Palette8 current_palette(const ScreenModel& model);

// What a display shows for the plane pixel (x, y) whose colour is `under`:
// past the picture's width or height, dimmed with a diagonal hatch; on the
// frame's edge between the plane's own dots, black or white, whichever stands
// out from the pixel there, so the whole rectangle shows on any picture.
Rgb8 shown_colour(uint32_t x, uint32_t y, Rgb8 under, const SelectionView& frame);

// Whether (x, y) lies on the frame's edge where the plane paints no dot.
bool outline_pixel(uint32_t x, uint32_t y, const SelectionView& frame);

// What a display draws over the picture besides the frame: the outlines of
// the exported blocks with their numbers, and the tile grid.
struct ViewMarks {
    bool outlines = true;
    bool grid = false;
    bool genesis_colours = false;  // the picture in the colours the Genesis shows
    bool checkerboard = false;     // colour 0, which the Genesis shows through, as a checkerboard
    // The animation's frame shown in the frame: the exported block at
    // (x, y), of the frame's size, over the Genesis's backdrop.
    struct Animation {
        bool on = false;
        uint16_t x = 0, y = 0;
        bool operator==(const Animation&) const = default;
    };
    Animation animation = {};
    bool operator==(const ViewMarks&) const = default;
};

// The hardware sprites that draw a block of the frame's size as it would be
// written: in pieces of up to 4 x 4 tiles with VELTRIN_SPRITES=pieces, else
// whole columns.
std::vector<SpritePiece> frame_sprites(const SelectionView& view);

// The Genesis's backdrop behind a sprite's colour 0: colour 0 of palette
// line 0 (VDP register 7 at 0), here the picture's own colour 0 as the
// console shows it.
Rgb8 backdrop_colour(const ScreenModel& model);

// The colour of the exported blocks' outlines and number plates: one fixed
// amber, solid, so that it never reads as the dotted frame; a black line
// inside it keeps it in sight on amber and orange art.
inline constexpr Rgb8 kBlockColour{255, 176, 0};
inline constexpr Rgb8 kBlockInner{0, 0, 0};
// The two greys of colour 0's checkerboard, in squares of half a tile.
inline constexpr Rgb8 kCheckerDark{102, 102, 102}, kCheckerLight{170, 170, 170};
inline constexpr uint32_t kCheckerSquare = 4;

// The plane rectangles the frame's marks cover: its four edges with the
// two-tone line just outside them and, when it is drawn as several
// hardware sprites, the whole frame.
std::vector<PlaneRect> frame_marks(const SelectionView& frame);
// The plane rectangles the frame's dots lie in: its four edges, as the dots'
// 16-bit ends place them.
std::vector<PlaneRect> dot_edges(const FrameDots& dots);
// The rectangle an exported block's outline covers.
PlaneRect block_rect(const BlockOutline& block);

// The view of width x height pixels at `origin`, row by row, as the displays
// show it: each pixel as shown_colour gives it (colour 0 as a checkerboard
// when asked), a tile grid line mixed halfway towards black or white on the
// picture, the animation's frame in the frame when one plays (colour 0 the
// backdrop), then each exported block (frame.blocks) as an amber line with a
// black one inside and its number on an amber plate (BlockMarks), in
// sprite mode the hardware sprites that draw the frame (sprite_pieces) as
// two-tone dashes, and the frame's edge over everything, with a line just
// outside it in the other of black and white.
// `blocks` are the marks the display keeps for frame.blocks (made for the
// call when it keeps none, or those of other blocks).
void draw_view(const ScreenModel& model, ViewOrigin origin, uint32_t width, uint32_t height, const SelectionView& frame, const ViewMarks& marks,
               std::vector<Rgb8>& image, const BlockMarks* blocks = nullptr);
// The same for the pixels of `part` alone (a plane rectangle), into an
// image of width x height already drawn: only the marks that lie in it are visited.
void draw_view_part(const ScreenModel& model, ViewOrigin origin, uint32_t width, uint32_t height, const SelectionView& frame,
                    const ViewMarks& marks, const BlockMarks* blocks, PlaneRect part, std::vector<Rgb8>& image);

// The 3 x 5 pixel digits of the block numbers: bit 2 of a row is its left pixel.
inline constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace veltrin
