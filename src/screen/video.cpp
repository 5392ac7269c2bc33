// The screen model and the mode and colour operations.
#include "screen/video.h"

#include <algorithm>
#include <cstring>

namespace veltrin {


namespace {

// Slack after the last row, so a reader may load eight bytes at any pixel.
constexpr std::size_t kReadSlack = 8;

// More rectangles than this and the damage counts as the whole plane: a
// frame's move writes eight (four edges erased, four drawn).
constexpr std::size_t kDamageRects = 32;
// The frame's dots lie two pixels apart along an edge.
constexpr uint32_t kDamageReach = 2;

// Whether `p` lies inside `r` across the axis and within reach along it; a
// rectangle grows along one axis only, so each edge stays a line.
bool extends(PlaneRect& r, uint32_t x, uint32_t y) {
    const bool across_x = x >= r.x && x < r.x + r.width;
    const bool across_y = y >= r.y && y < r.y + r.height;
    if (across_x && across_y) return true;
    if (across_y && r.height <= 1 && x + kDamageReach >= r.x && x <= r.x + r.width - 1 + kDamageReach) {
        const uint32_t left = std::min(r.x, x), right = std::max(r.x + r.width, x + 1);
        r.x = left;
        r.width = right - left;
        return true;
    }
    if (across_x && r.width <= 1 && y + kDamageReach >= r.y && y <= r.y + r.height - 1 + kDamageReach) {
        const uint32_t top = std::min(r.y, y), bottom = std::max(r.y + r.height, y + 1);
        r.y = top;
        r.height = bottom - top;
        return true;
    }
    return false;
}

}  // namespace

ScreenModel::ScreenModel() { set_mode(kTextMode); }

void ScreenModel::set_mode(uint8_t mode) {
    mode_ = mode;
    pages_.clear();
    wide_.clear();
    adopted_ = {};
    area_read_only_ = false;
    // The visible screen is always contiguous; the loader widens it to the picture.
    dense_width_ = kScreenWidth;
    dense_height_ = kScreenHeight;
    stride_ = stride_of(kScreenWidth);
    step_ = static_cast<std::ptrdiff_t>(stride_);
    dense_ = ZeroedBytes(stride_of(kScreenWidth) * kScreenHeight + kReadSlack);
    origin_ = dense_.data();
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        // Entries 0 to 15 start black; the rest, never used, a grey ramp.
        auto grey = static_cast<uint8_t>(i < 16 ? 0 : i * 63 / 255);
        colours_[i] = {grey, grey, grey};
    }
    ++generation_;
    damage_all();
}

void ScreenModel::note_damage(uint16_t column, uint16_t row) {
    for (auto it = damage_.rects.rbegin(); it != damage_.rects.rend(); ++it) {
        if (extends(*it, column, row)) return;
    }
    if (damage_.rects.size() == kDamageRects) {
        damage_all();
        return;
    }
    damage_.rects.push_back({column, row, 1, 1});
}

Damage ScreenModel::take_damage() {
    Damage taken = std::move(damage_);
    damage_ = {};
    return taken;
}

void ScreenModel::reserve_area(uint32_t width, uint32_t height) {
    width = std::min<uint32_t>(std::max(width, dense_width_), 65536);
    height = std::min<uint32_t>(std::max(height, dense_height_), 65536);
    if (width == dense_width_ && height == dense_height_) return;
    rebuild_area(width, height);
}

void ScreenModel::rebuild_area(uint32_t width, uint32_t height) {
    const std::size_t stride = stride_of(width);
    ZeroedBytes wider(stride * height + kReadSlack);
    for (uint32_t row = 0; row < dense_height_; ++row) {
        std::copy_n(area_row(row), stride_of(dense_width_), wider.data() + std::size_t{row} * stride);
    }
    // Move what pages hold inside the new area, so nothing written is lost.
    for (auto it = pages_.begin(); it != pages_.end();) {
        uint32_t col0 = (it->first & 1023) * kPageSide;
        uint32_t row0 = (it->first >> 10) * kPageSide;
        for (uint32_t r = 0; r < kPageSide; ++r) {
            for (uint32_t c = 0; c < kPageSide; ++c) {
                uint32_t row = row0 + r, col = col0 + c;
                bool in_new = row < height && col < width;
                bool in_old = row < dense_height_ && col < dense_width_;
                if (in_new && !in_old) set_nibble(wider[std::size_t{row} * stride + col / 2], col, (*it->second)(c, r));
            }
        }
        bool inside = col0 + kPageSide <= width && row0 + kPageSide <= height;
        it = inside ? pages_.erase(it) : std::next(it);
    }
    dense_ = std::move(wider);
    adopted_ = {};
    area_read_only_ = false;
    origin_ = dense_.data();
    stride_ = stride;
    step_ = static_cast<std::ptrdiff_t>(stride);
    dense_width_ = width;
    dense_height_ = height;
}

void ScreenModel::adopt_area(FileBytes block, std::size_t offset, uint32_t width, uint32_t height, std::size_t stride,
                             bool bottom_up) {
    ++generation_;
    damage_all();
    pages_.clear();
    wide_.clear();
    dense_ = {};
    adopted_ = std::move(block);
    area_read_only_ = !adopted_.writable();
    const auto step = static_cast<std::ptrdiff_t>(stride);
    origin_ = adopted_.data() + offset + (bottom_up ? (std::ptrdiff_t{height} - 1) * step : 0);
    stride_ = stride;
    step_ = bottom_up ? -step : step;
    dense_width_ = width;
    dense_height_ = height;
}

void ScreenModel::put_nibble_row(uint16_t row, const uint8_t* bytes, std::size_t count) {
    ++generation_;
    damage_all();
    std::size_t done = 0;
    if (row < dense_height_ && wide_.empty() && !area_read_only_) {
        // Whole bytes whose two pixels both land in the area: the store's own layout.
        done = std::min<std::size_t>(count, dense_width_ / 2);
        std::memcpy(origin_ + std::ptrdiff_t{row} * step_, bytes, done);
    }
    // The rest pixel by pixel, in the same order, with put()'s 16-bit columns.
    for (std::size_t i = done; i < count; ++i) {
        put(static_cast<uint16_t>(2 * i), row, bytes[i] >> 4);
        put(static_cast<uint16_t>(2 * i + 1), row, bytes[i] & 0x0F);
    }
}

uint8_t ScreenModel::sparse_get(uint16_t column, uint16_t row) const {
    auto it = pages_.find(page_key(column, row));
    if (it == pages_.end()) return 0;
    return (*it->second)(column % kPageSide, row % kPageSide);
}

void ScreenModel::sparse_put(uint16_t column, uint16_t row, uint8_t nibble) {
    auto key = page_key(column, row);
    auto it = pages_.find(key);
    if (it == pages_.end()) {
        if (nibble == 0) return;  // an unallocated page already reads as 0
        it = pages_.emplace(key, std::make_unique<Page>()).first;
    }
    Page& page = *it->second;
    const uint32_t c = column % kPageSide, r = row % kPageSide;
    const uint8_t old = page(c, r);
    if (old == 0 && nibble != 0) ++page.nonzero;
    if (old != 0 && nibble == 0) --page.nonzero;
    set_nibble(page.pairs[r * (kPageSide / 2) + c / 2], c, nibble);
    if (page.nonzero == 0) pages_.erase(it);
}

uint8_t ScreenModel::wide_get(uint16_t column, uint16_t row, uint8_t nibble) const {
    auto it = wide_.find(uint32_t{row} << 16 | column);
    return it == wide_.end() ? nibble : it->second;
}

void ScreenModel::wide_put(uint16_t column, uint16_t row, uint8_t colour) {
    const uint32_t key = uint32_t{row} << 16 | column;
    if (colour > 0x0F) {
        wide_[key] = colour;
    } else {
        wide_.erase(key);
    }
}

Rgb8 colour_to_rgb8(Rgb6 colour) {
    return {component_to_8bit(colour.red), component_to_8bit(colour.green), component_to_8bit(colour.blue)};
}

void set_video_mode(ScreenModel& model, uint16_t mode) {
    // The displays see the switch through mode() and generation() when they
    // next look; the model calls no one.
    model.set_mode(static_cast<uint8_t>(mode));
}

void set_dac_colour(ScreenModel& model, uint16_t index, uint16_t red, uint16_t green, uint16_t blue) {
    // The DAC keeps six bits of each component.
    model.set_colour(static_cast<uint8_t>(index), {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                                                  static_cast<uint8_t>(blue & 63)});
}

}  // namespace veltrin
