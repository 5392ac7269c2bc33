// Mouse presses and drags turned into move and size key codes.
#include "screen/mouse_steer.h"

#include <algorithm>

namespace veltrin {

namespace {

void repeat(std::vector<uint8_t>& codes, uint8_t code, uint32_t times) { codes.insert(codes.end(), times, code); }

// The codes that take one side from `side` to `wanted` pixels, one tile a key.
void size_codes(std::vector<uint8_t>& codes, uint32_t side, uint32_t wanted, uint8_t grow, uint8_t shrink) {
    if (wanted > side) repeat(codes, grow, (wanted - side) / 8);
    if (wanted < side) repeat(codes, shrink, (side - wanted) / 8);
}

uint32_t tile_of(uint32_t pixel, uint32_t picture) { return std::min(pixel / 8, last_reachable_tile(picture)); }

}  // namespace

uint32_t last_reachable_tile(uint32_t picture) { return picture == 0 ? 0 : (picture - 1) / 8; }

std::vector<uint8_t> move_codes(uint32_t from_x, uint32_t from_y, uint32_t to_x, uint32_t to_y) {
    std::vector<uint8_t> codes;
    if (to_x > from_x) repeat(codes, 'M', to_x - from_x);
    if (to_x < from_x) repeat(codes, 'K', from_x - to_x);
    if (to_y > from_y) repeat(codes, 'P', to_y - from_y);
    if (to_y < from_y) repeat(codes, 'H', from_y - to_y);
    return codes;
}

std::vector<uint8_t> MouseSteer::press(SelectionView& now, uint32_t x, uint32_t y) {
    after_press_ = now;
    press_tile_x_ = tile_of(x, now.picture_width);
    press_tile_y_ = tile_of(y, now.picture_height);
    held_ = true;
    std::vector<uint8_t> codes = move_codes(now.x / 8u, now.y / 8u, press_tile_x_, press_tile_y_);
    after_press_.x = static_cast<uint16_t>(press_tile_x_ * 8);
    after_press_.y = static_cast<uint16_t>(press_tile_y_ * 8);
    now = after_press_;
    return codes;
}

void MouseSteer::span_to(uint32_t x, uint32_t y, uint32_t& left, uint32_t& top, uint32_t& width,
                         uint32_t& height) const {
    const uint32_t tx = tile_of(x, after_press_.picture_width), ty = tile_of(y, after_press_.picture_height);
    left = std::min(tx, press_tile_x_) * 8;
    top = std::min(ty, press_tile_y_) * 8;
    // Within the largest frame the size keys reach.
    width = std::min<uint32_t>((std::max(tx, press_tile_x_) - std::min(tx, press_tile_x_) + 1) * 8,
                               after_press_.width_limit);
    height = std::min<uint32_t>((std::max(ty, press_tile_y_) - std::min(ty, press_tile_y_) + 1) * 8,
                                after_press_.height_limit);
}

std::vector<uint8_t> MouseSteer::release(SelectionView& now, uint32_t x, uint32_t y) {
    if (!held_) return {};
    held_ = false;
    const uint32_t tx = tile_of(x, after_press_.picture_width), ty = tile_of(y, after_press_.picture_height);
    if (tx == press_tile_x_ && ty == press_tile_y_) return {};
    uint32_t left, top, width, height;
    span_to(x, y, left, top, width, height);
    std::vector<uint8_t> codes = move_codes(press_tile_x_, press_tile_y_, left / 8, top / 8);
    size_codes(codes, after_press_.width, width, 'r', 't');
    size_codes(codes, after_press_.height, height, 'f', 'g');
    now = after_press_;
    now.x = static_cast<uint16_t>(left);
    now.y = static_cast<uint16_t>(top);
    now.width = static_cast<uint16_t>(width);
    now.height = static_cast<uint16_t>(height);
    return codes;
}

SelectionView MouseSteer::outlined(const SelectionView& told, uint32_t x, uint32_t y) const {
    SelectionView view = told;
    if (held_) {
        uint32_t left, top, width, height;
        span_to(x, y, left, top, width, height);
        view.x = static_cast<uint16_t>(left);
        view.y = static_cast<uint16_t>(top);
        view.width = static_cast<uint16_t>(width);
        view.height = static_cast<uint16_t>(height);
    }
    return view;
}

}  // namespace veltrin
