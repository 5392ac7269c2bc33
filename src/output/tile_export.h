// The text of an export: the tiles under the frame, read back from the
// screen model, in sprite order (columns outer) or map order (rows outer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "genesis/tile_repeats.h"
#include "screen/video.h"
#include "sys/whole_write.h"

namespace veltrin {

// Everything an export is made from, taken when Enter is pressed.
struct TileBlock {
    uint16_t x = 0, y = 0, width = 8, height = 8;  // the frame's rectangle, in pixels
    uint16_t number = 0;                           // the block's number in its labels
    bool sprite_order = false;                     // "-s": column by column
    bool empty_tile_first = false;                 // "-f", before the run's first block
    std::string_view label;                        // the base name as the labels carry it
};

// Tile columns and rows a frame covers: a partly covered tile counts.
inline uint32_t tiles_across(uint16_t side) { return (uint32_t{side} + 7) / 8; }
// The tiles the block's text holds, the empty tile included.
uint64_t block_tiles(const TileBlock& block);

// The eight rows of the tile whose top-left pixel is (tx, ty); positions
// past the 16-bit plane read 0.
TileRows tile_at(const ScreenModel& screen, uint32_t tx, uint32_t ty);

// Calls `visit(rows)` for each tile of the block in the order the text
// holds them (the empty tile not included), until it returns false.
template <typename Visit>
void for_each_tile(const ScreenModel& screen, const TileBlock& block, Visit visit) {
    const uint32_t columns = tiles_across(block.width), rows = tiles_across(block.height);
    const uint32_t outer = block.sprite_order ? columns : rows, inner = block.sprite_order ? rows : columns;
    for (uint32_t o = 0; o < outer; ++o) {
        for (uint32_t i = 0; i < inner; ++i) {
            const uint32_t column = block.sprite_order ? o : i, row = block.sprite_order ? i : o;
            if (!visit(tile_at(screen, block.x + 8 * column, block.y + 8 * row))) return;
        }
    }
}

// The block's text, made a piece at a time into the write helper's buffer:
// the empty-tile block (with "-f") and the block header, then the tiles.
// Everything it needs is taken when it is made; making the pieces
// allocates nothing, as the write helper requires.
class TileBlockSource final : public BlockSource {
public:
    TileBlockSource(const ScreenModel& screen, const TileBlock& block);
    std::size_t fill(char* out, std::size_t room) override;
    // The length of the whole text.
    std::size_t size() const;
    // The text's first bytes (the empty tile and the block header), whole.
    std::string_view head() const { return head_; }

private:
    const ScreenModel& screen_;
    std::string head_;
    std::size_t head_sent_ = 0;
    uint32_t x_ = 0, y_ = 0;
    bool sprite_ = false;
    uint32_t outer_count_ = 0, inner_count_ = 0;  // tile columns and rows, in the run's order
    uint32_t outer_ = 0, inner_ = 0;              // the next tile
};

// The whole text at once (an undo's check, tests and benchmarks).
std::string tile_block_text(const ScreenModel& screen, const TileBlock& block);

}  // namespace veltrin
