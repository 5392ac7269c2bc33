// The tiles under the frame as text, in the run's order.
#include "output/tile_export.h"

#include <algorithm>

#include "output/asm_source.h"

namespace veltrin {

uint64_t block_tiles(const TileBlock& block) {
    return uint64_t{tiles_across(block.width)} * tiles_across(block.height) + (block.empty_tile_first ? 1 : 0);
}

TileRows tile_at(const ScreenModel& screen, uint32_t tx, uint32_t ty) {
    TileRows rows{};
    // Inside the contiguous area a row's eight pixels are four bytes of the
    // store (five from an odd column), the left pixel in the high nibble.
    if (tx + 8 <= screen.area_width() && ty + 8 <= screen.area_height()) {
        for (uint32_t r = 0; r < 8; ++r) {
            const uint8_t* p = screen.area_row(ty + r) + tx / 2;
            uint64_t bits = uint64_t{p[0]} << 32 | uint64_t{p[1]} << 24 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 8 | p[4];
            rows[r] = static_cast<uint32_t>(tx % 2 == 0 ? bits >> 8 : bits >> 4);
        }
        return rows;
    }
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t row = ty + r;
        if (row > 0xFFFF) break;
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t column = tx + k;
            const uint32_t pixel =
                column > 0xFFFF ? 0 : read_pixel(screen, static_cast<uint16_t>(column), static_cast<uint16_t>(row));
            bits = bits << 4 | (pixel & 15);
        }
        rows[r] = bits;
    }
    return rows;
}

namespace {

// The text of the tile at (tx, ty) at p; returns its end. A tile inside the
// contiguous area takes each row's eight pixels straight from the packed store.
char* put_tile(const ScreenModel& screen, char* p, uint32_t tx, uint32_t ty) {
    if (tx + 8 <= screen.area_width() && ty + 8 <= screen.area_height()) {
        return put_tile_text(p, screen.area_row(ty) + tx / 2, screen.area_step(), tx % 2 != 0);
    }
    return put_tile_text(p, tile_at(screen, tx, ty));
}

}  // namespace

TileBlockSource::TileBlockSource(const ScreenModel& screen, const TileBlock& block) : screen_(screen) {
    if (block.empty_tile_first) append_empty_tile_block(head_);
    append_block_header(head_, block.label, block.number, static_cast<uint16_t>(block.width / 8),
                        static_cast<uint16_t>(block.height / 8));
    x_ = block.x;
    y_ = block.y;
    sprite_ = block.sprite_order;
    outer_count_ = sprite_ ? tiles_across(block.width) : tiles_across(block.height);
    inner_count_ = sprite_ ? tiles_across(block.height) : tiles_across(block.width);
}

std::size_t TileBlockSource::fill(char* out, std::size_t room) {
    char* p = out;
    char* const end = out + room;
    if (head_sent_ < head_.size()) {
        const std::size_t n = std::min(room, head_.size() - head_sent_);
        p = std::copy_n(head_.data() + head_sent_, n, p);
        head_sent_ += n;
    }
    while (outer_ < outer_count_ && static_cast<std::size_t>(end - p) >= kTileTextBytes) {
        const uint32_t column = sprite_ ? outer_ : inner_;
        const uint32_t row = sprite_ ? inner_ : outer_;
        p = put_tile(screen_, p, x_ + 8 * column, y_ + 8 * row);
        if (++inner_ == inner_count_) {
            inner_ = 0;
            ++outer_;
        }
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t TileBlockSource::size() const {
    return head_.size() + std::size_t{outer_count_} * inner_count_ * kTileTextBytes;
}

std::string tile_block_text(const ScreenModel& screen, const TileBlock& block) {
    TileBlockSource source(screen, block);
    std::string text(source.size(), '\0');
    std::size_t at = 0;
    while (std::size_t n = source.fill(text.data() + at, text.size() - at)) at += n;
    text.resize(at);
    return text;
}

}  // namespace veltrin
