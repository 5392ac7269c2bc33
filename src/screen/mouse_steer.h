// The mouse as key codes: a press moves the frame's top-left to the tile, a
// drag sets the size in whole tiles. The codes are the move and size keys
// ("H" "K" "M" "P", "r" "t" "f" "g"), so the key loop's rules apply to them
// and a recording of the keys replays the mouse too.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/display.h"

namespace veltrin {

class MouseSteer {
public:
    // The left button went down over plane pixel (x, y); `now` is the
    // selection the display was last told, and becomes what it will be once
    // the returned codes are carried out (for a next action before the key
    // loop has told it again).
    std::vector<uint8_t> press(SelectionView& now, uint32_t x, uint32_t y);

    // The pointer moved to (x, y) with the button held: true when it reached
    // another tile, so the outline of the drag has changed.
    bool drag_to(uint32_t x, uint32_t y);

    // The button came up over (x, y): on another tile than the press, the
    // codes that make the frame span both tiles; nothing otherwise.
    std::vector<uint8_t> release(SelectionView& now, uint32_t x, uint32_t y);
    // The same where the button came up off the picture: at the last place
    // the drag reached.
    std::vector<uint8_t> release(SelectionView& now) { return release(now, drag_x_, drag_y_); }

    bool held() const { return held_; }
    // Whether the span of the drag (held, or the last one released) was cut
    // to the largest frame the size keys reach, in sprite mode without pieces:
    // the status line says what would let it grow.
    bool cut() const { return cut_; }
    // What the outline marks: `told`, or while the button is held the span
    // a release where the drag is would give.
    SelectionView outlined(const SelectionView& told) const;

private:
    // `base` with the frame a drag to (x, y) spans, in pixels.
    SelectionView spanned(SelectionView base, uint32_t x, uint32_t y, bool* cut = nullptr) const;

    SelectionView after_press_;
    bool held_ = false;
    bool cut_ = false;
    uint32_t press_tile_x_ = 0, press_tile_y_ = 0;
    uint32_t drag_x_ = 0, drag_y_ = 0;  // where the pointer was last seen with the button held
};

// The codes that move a frame at tile (from_x, from_y) to tile (to_x, to_y).
std::vector<uint8_t> move_codes(uint32_t from_x, uint32_t from_y, uint32_t to_x, uint32_t to_y);

// The last tile the move keys reach along a side of `picture` pixels: the
// right and down moves stop once x + 8 is no longer inside the picture.
uint32_t last_reachable_tile(uint32_t picture);

}  // namespace veltrin
