// The two console layouts of a block: worked out from the screen, then written.
#include "output/laid_out_block.h"

#include <algorithm>

#include "output/layout_text.h"

namespace veltrin {

namespace {

// Works out what a block adds to the file, then produces its text in pieces. The layout functions
// come first and stop early when a tile index is too large for its table, leaving the layout
// incomplete, so fits() has to be checked before a source is made from it. LaidOutBlockSource then
// sends head, tiles and table in that order, remembering between calls how far it got. It refers
// to the screen and the layout without copying them, so both must outlive it unchanged. Name-table
// tiles come from the layout, while pieces read theirs from the screen as they are written.
constexpr uint64_t kPiecesTableTiles = 65536;  // a dc.w holds the piece's first tile

std::string head_text(const TileBlock& block) {
    std::string head;
    if (block.empty_tile_first) append_empty_tile_block(head, block.syntax);
    append_block_header(head, block.label, block.number, static_cast<uint16_t>(block.width / 8),
                        static_cast<uint16_t>(block.height / 8), block.syntax);
    return head;
}

}  // namespace

LaidOutBlock lay_out_name_table(const ScreenModel& screen, const TileBlock& block, const UniqueTiles& held,
                                uint64_t file_tiles) {
    LaidOutBlock out;
    const uint32_t columns = tiles_across(block.width), rows = tiles_across(block.height);
    out.shape.layout = BlockLayout::kNameTable;
    out.first_tile = file_tiles + (block.empty_tile_first ? 1 : 0);
    out.index_limit = kNameTableTiles;
    // The file's tiles and the block's own in one catalogue, each looked
    // up once: the block's follow the file's `file_tiles`, which `held`
    // numbers from 0.
    UniqueTiles tiles = held;
    // With 100 tiles in the file and 90 in `held`, the offset is 10, and the first new tile gets
    // 10 + 90 = 100, the next place in the file.
    const uint64_t offset = file_tiles - held.size();
    const auto place = [&](const TileRows& rows_of_tile, uint32_t hash) -> PlacedTile {
        if (std::optional<PlacedTile> found = tiles.find(rows_of_tile, hash)) {
            // Clamped, not just narrowed: a wrapped 64-bit index could come out small and pass the
            // limit check below.
            return {static_cast<uint32_t>(std::min<uint64_t>(offset + found->index, UINT32_MAX)), found->flip};
        }
        const uint64_t index = offset + tiles.add(rows_of_tile);
        // `added` grows in step with the catalogue, so the tiles are written in the order of their
        // indices.
        out.added.push_back(rows_of_tile);
        return {static_cast<uint32_t>(std::min<uint64_t>(index, UINT32_MAX)), TileFlip::kNone};
    };
    // The empty tile of -f comes before the file's first block, so the
    // file holds no tile yet when it is pending.
    if (block.empty_tile_first) {
        // Entered in the catalogue first, it takes index 0, and blank cells of the screen then
        // refer to it instead of adding a tile.
        tiles.add(TileRows{});
        out.added.push_back(TileRows{});
    }
    out.map.reserve(std::size_t{columns} * rows);
    // A row's tiles and hashes first, then their lookups, each one's slot
    // and tile asked for a few lookups ahead: the misses overlap.
    constexpr uint32_t kSlotsAhead = 8, kTilesAhead = 4;
    std::vector<TileRows> row_tiles(columns);
    std::vector<uint32_t> hashes(columns);
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            row_tiles[column] = tile_at(screen, block.x + 8 * column, block.y + 8 * row);
            hashes[column] = UniqueTiles::hash_of(row_tiles[column]);
        }
        // The first slots have no earlier column to ask for them. After that, column 12 has its
        // slot requested at column 4 and its tile at column 8.
        for (uint32_t column = 0; column < std::min(columns, kSlotsAhead); ++column) tiles.prefetch_slot(hashes[column]);
        for (uint32_t column = 0; column < columns; ++column) {
            if (column + kSlotsAhead < columns) tiles.prefetch_slot(hashes[column + kSlotsAhead]);
            if (column + kTilesAhead < columns) tiles.prefetch_tile(hashes[column + kTilesAhead]);
            const PlacedTile at = place(row_tiles[column], hashes[column]);
            // Index 2047 still fits and 2048 does not. On this return the map is partial and the
            // counts in `shape` are not filled in.
            if (at.index >= kNameTableTiles) {
                out.index_past_limit = at.index;
                return out;
            }
            out.map.push_back(name_table_entry(at.index, at.flip));
        }
    }
    // The empty tile is left out of the count, since it is written with the head.
    out.shape.new_tiles = out.added.size() - (block.empty_tile_first ? 1 : 0);
    out.shape.table_bytes = name_table_bytes(block.label, block.number, out.map.size(), columns, block.syntax);
    return out;
}

// The screen is not needed here: the pieces follow from the block's size alone.
LaidOutBlock lay_out_pieces(const ScreenModel&, const TileBlock& block, uint64_t file_tiles) {
    LaidOutBlock out;
    const uint32_t columns = tiles_across(block.width), rows = tiles_across(block.height);
    out.shape.layout = BlockLayout::kPieces;
    out.first_tile = file_tiles + (block.empty_tile_first ? 1 : 0);
    out.index_limit = kPiecesTableTiles;
    out.pieces = hardware_pieces(columns, rows);
    // Checking the last piece alone relies on the pieces' first tiles rising in order. With
    // `first_tile` 65530, a last piece at tile 5 gives 65535 and fits; at tile 6 it does not.
    if (!out.pieces.empty() && out.first_tile + out.pieces.back().tile >= kPiecesTableTiles) {
        out.index_past_limit = out.first_tile + out.pieces.back().tile;
        return out;
    }
    // Built only to be measured; the source makes the table again when the block is written.
    std::string table;
    append_pieces_table(table, block.label, block.number, out.pieces, out.first_tile, block.syntax);
    out.shape.table_bytes = table.size();
    return out;
}

LaidOutBlockSource::LaidOutBlockSource(const ScreenModel& screen, const TileBlock& block, const LaidOutBlock& layout)
    : screen_(screen), layout_(layout), syntax_(block.syntax), x_(block.x), y_(block.y), head_(head_text(block)) {
    if (layout.shape.layout == BlockLayout::kNameTable) {
        tile_ = block.empty_tile_first ? 1 : 0;  // the empty tile is in the head
        tile_count_ = layout.added.size();
        append_name_table(tail_, block.label, block.number, layout.map, tiles_across(block.width), block.syntax);
    } else {
        tile_count_ = std::size_t{tiles_across(block.width)} * tiles_across(block.height);
        append_pieces_table(tail_, block.label, block.number, layout.pieces, layout.first_tile, block.syntax);
    }
}

// Head and table may be split anywhere between calls, but a tile is written whole or not at all.
// While tiles remain, `room` below one tile's text can therefore give 0, which callers read as the
// end.
std::size_t LaidOutBlockSource::fill(char* out, std::size_t room) {
    char* p = out;
    char* const end = out + room;
    const auto copy = [&](const std::string& text, std::size_t& sent) {
        const std::size_t n = std::min(static_cast<std::size_t>(end - p), text.size() - sent);
        p = std::copy_n(text.data() + sent, n, p);
        sent += n;
    };
    copy(head_, head_sent_);
    const std::size_t tile_bytes = tile_text_bytes(syntax_);
    while (head_sent_ == head_.size() && tile_ < tile_count_ && static_cast<std::size_t>(end - p) >= tile_bytes) {
        if (layout_.shape.layout == BlockLayout::kNameTable) {
            p = put_tile_text(p, layout_.added[tile_], syntax_);
        } else {
            const SpritePiece& piece = layout_.pieces[piece_];
            const unsigned i = static_cast<unsigned>(piece_tile_);
            p = put_tile_text(p, tile_at(screen_, x_ + 8 * piece_column(piece, i), y_ + 8 * piece_row(piece, i)), syntax_);
            // A piece of 3 by 2 tiles moves on after its sixth tile, and the count within the
            // piece starts again at 0.
            if (++piece_tile_ == std::size_t{piece.width} * piece.height) {
                piece_tile_ = 0;
                ++piece_;
            }
        }
        ++tile_;
    }
    // When the tiles stopped for lack of room, the table has to wait for a later call.
    if (tile_ == tile_count_) copy(tail_, tail_sent_);
    return static_cast<std::size_t>(p - out);
}

std::size_t LaidOutBlockSource::size() const {
    // `tile_count_` includes the empty tile in a name table, and the head already has it, so
    // `new_tiles` is used there to avoid counting it twice.
    const std::size_t own = layout_.shape.layout == BlockLayout::kNameTable
                                ? layout_.shape.new_tiles
                                : std::size_t{tile_count_};
    return head_.size() + own * tile_text_bytes(syntax_) + tail_.size();
}

std::string laid_out_block_text(const ScreenModel& screen, const TileBlock& block, const LaidOutBlock& layout) {
    LaidOutBlockSource source(screen, block, layout);
    std::string text(source.size(), '\0');
    std::size_t at = 0;
    while (std::size_t n = source.fill(text.data() + at, text.size() - at)) at += n;
    // Trims the string to what was really produced.
    text.resize(at);
    return text;
}

}  // namespace veltrin
