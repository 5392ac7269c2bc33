// Mouse presses and drags turned into move and size key codes.
#include "screen/mouse_steer.h"

#include <algorithm>

#include "console/key_codes.h"

namespace veltrin {

namespace {

// Turns a press and drag into the keys that would give the same frame, counting in tiles of 8
// pixels kept inside the picture. press moves the frame to the pressed tile and stores the
// selection that results; drag_to only follows the pointer, and release adds the remaining moves
// and size keys, measured from that stored selection. press has to come first, since the span uses
// its tile and limits.
void repeat(std::vector<uint8_t>& codes, uint8_t code, uint32_t times) { codes.insert(codes.end(), times, code); }

// The codes that take one side from `side` to `wanted` pixels, one tile a key.
void size_codes(std::vector<uint8_t>& codes, uint32_t side, uint32_t wanted, uint8_t grow, uint8_t shrink) {
    // The sides are unsigned, so each direction is tested before subtracting. From 16 to 40 pixels
    // gives three grow codes; equal sides give none.
    if (wanted > side) repeat(codes, grow, (wanted - side) / 8);
    if (wanted < side) repeat(codes, shrink, (side - wanted) / 8);
}

uint32_t tile_of(uint32_t pixel, uint32_t picture) { return std::min(pixel / 8, last_reachable_tile(picture)); }

}  // namespace

// Zero is handled apart because picture - 1 would wrap. A side of 320 gives tile 39, and 321 gives
// 40, a partly covered tile.
uint32_t last_reachable_tile(uint32_t picture) { return picture == 0 ? 0 : (picture - 1) / 8; }

std::vector<uint8_t> move_codes(uint32_t from_x, uint32_t from_y, uint32_t to_x, uint32_t to_y) {
    std::vector<uint8_t> codes;
    if (to_x > from_x) repeat(codes, scan::kRight, to_x - from_x);
    if (to_x < from_x) repeat(codes, scan::kLeft, from_x - to_x);
    if (to_y > from_y) repeat(codes, scan::kDown, to_y - from_y);
    if (to_y < from_y) repeat(codes, scan::kUp, from_y - to_y);
    return codes;
}

std::vector<uint8_t> MouseSteer::press(SelectionView& now, uint32_t x, uint32_t y) {
    after_press_ = now;
    cut_ = false;
    press_tile_x_ = tile_of(x, now.picture_width);
    press_tile_y_ = tile_of(y, now.picture_height);
    held_ = true;
    drag_x_ = x;
    drag_y_ = y;
    // Must be worked out before now is overwritten below, as it starts from the frame's old place.
    std::vector<uint8_t> codes = move_codes(now.x / 8u, now.y / 8u, press_tile_x_, press_tile_y_);
    after_press_.x = static_cast<uint16_t>(press_tile_x_ * 8);
    after_press_.y = static_cast<uint16_t>(press_tile_y_ * 8);
    now = after_press_;
    return codes;
}

// Works in either direction: a press on tile 5 with the pointer on tile 2 gives x = 16 and a width
// of 32, both end tiles included. Cutting to the limits keeps the top-left corner.
SelectionView MouseSteer::spanned(SelectionView base, uint32_t x, uint32_t y, bool* cut) const {
    const uint32_t tx = tile_of(x, after_press_.picture_width), ty = tile_of(y, after_press_.picture_height);
    base.x = static_cast<uint16_t>(std::min(tx, press_tile_x_) * 8);
    base.y = static_cast<uint16_t>(std::min(ty, press_tile_y_) * 8);
    // Within the largest frame the size keys reach.
    const uint32_t width = (std::max(tx, press_tile_x_) - std::min(tx, press_tile_x_) + 1) * 8;
    const uint32_t height = (std::max(ty, press_tile_y_) - std::min(ty, press_tile_y_) + 1) * 8;
    base.width = static_cast<uint16_t>(std::min<uint32_t>(width, after_press_.width_limit));
    base.height = static_cast<uint16_t>(std::min<uint32_t>(height, after_press_.height_limit));
    if (cut != nullptr) {
        *cut = after_press_.sprite_mode && !after_press_.sprite_pieces && (base.width < width || base.height < height);
    }
    return base;
}

bool MouseSteer::drag_to(uint32_t x, uint32_t y) {
    // Moves inside one tile are ignored: from x = 17, 23 changes nothing but 24 does.
    if (!held_ || (x / 8 == drag_x_ / 8 && y / 8 == drag_y_ / 8)) return false;
    drag_x_ = x;
    drag_y_ = y;
    (void)spanned(after_press_, x, y, &cut_);
    return true;
}

std::vector<uint8_t> MouseSteer::release(SelectionView& now, uint32_t x, uint32_t y) {
    if (!held_) return {};
    held_ = false;
    const uint32_t tx = tile_of(x, after_press_.picture_width), ty = tile_of(y, after_press_.picture_height);
    if (tx == press_tile_x_ && ty == press_tile_y_) return {};
    const SelectionView span = spanned(after_press_, x, y, &cut_);
    // Starts at the press tile, because the codes from press already brought the frame there.
    std::vector<uint8_t> codes = move_codes(press_tile_x_, press_tile_y_, span.x / 8u, span.y / 8u);
    size_codes(codes, after_press_.width, span.width, key::kWider, key::kNarrower);
    size_codes(codes, after_press_.height, span.height, key::kHigher, key::kLower);
    now = span;
    return codes;
}

SelectionView MouseSteer::outlined(const SelectionView& told) const {
    return held_ ? spanned(told, drag_x_, drag_y_) : told;
}

}  // namespace veltrin
