// A block laid out for the console, as its text: with VELTRIN_TILES=unique
// only the tiles the file does not hold yet (flips counted as the same
// tile) and the name table of the frame; with VELTRIN_SPRITES=pieces its
// tiles piece by piece and the table of the pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/name_table.h"
#include "genesis/sprites.h"
#include "output/output_model.h"
#include "output/tile_export.h"

namespace veltrin {

// What a block of either layout adds to the file, worked out from the
// screen when Enter is pressed.
struct LaidOutBlock {
    BlockShape shape;
    uint64_t first_tile = 0;  // where its own tiles start, from the file's first tile
    // With a name table: the tiles the file gains, in order, the empty tile
    // of -f first when it comes with the block; they join the file's
    // catalogue once the block is written.
    std::vector<TileRows> added;
    std::vector<uint16_t> map;          // an entry a cell, row by row
    std::vector<SpritePiece> pieces;    // with pieces: in the order written
    // A tile index the table's words cannot hold, when the block needs one:
    // past 2047 in a name-table entry, past 65535 in a pieces table's word.
    // Such a block is not written.
    uint64_t index_past_limit = 0;
    uint64_t index_limit = 0;  // 2048 or 65536: the first index that does not fit
    bool fits() const { return index_past_limit == 0; }
};

// The block's layout. `held` is the file's catalogue, which holds each of
// its `file_tiles` tiles (the empty tile included) at its index.
LaidOutBlock lay_out_name_table(const ScreenModel& screen, const TileBlock& block, const UniqueTiles& held,
                                uint64_t file_tiles);
LaidOutBlock lay_out_pieces(const ScreenModel& screen, const TileBlock& block, uint64_t file_tiles);

// The block's text a piece at a time, as TileBlockSource makes a block of
// the default layout: the empty tile and header, the tiles, the table.
// Making the pieces allocates nothing.
class LaidOutBlockSource final : public BlockSource {
public:
    LaidOutBlockSource(const ScreenModel& screen, const TileBlock& block, const LaidOutBlock& layout);
    std::size_t fill(char* out, std::size_t room) override;
    std::size_t size() const;
    std::string_view head() const { return head_; }

private:
    const ScreenModel& screen_;
    const LaidOutBlock& layout_;
    AsmSyntax syntax_;
    uint32_t x_ = 0, y_ = 0;
    std::string head_, tail_;
    std::size_t head_sent_ = 0, tail_sent_ = 0;
    std::size_t tile_ = 0, tile_count_ = 0;  // the next tile of the block's own, and how many
    std::size_t piece_ = 0, piece_tile_ = 0;  // with pieces: where `tile_` lies
};

// The whole text at once (an undo's check, tests).
std::string laid_out_block_text(const ScreenModel& screen, const TileBlock& block, const LaidOutBlock& layout);

}  // namespace veltrin
