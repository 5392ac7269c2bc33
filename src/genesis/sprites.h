// The VDP's hardware sprites: their size codes, and the sprites that draw a
// block of tiles written in sprite order (column by column).
#pragma once

#include <cstdint>
#include <vector>

namespace veltrin {

// The VDP draws a sprite of 1 to 4 tiles a side, its tiles read column by
// column from one index.
inline constexpr unsigned kMaxSpriteSide = 4;

// The size code of a sprite of width x height tiles (1 to 4 each), as
// SGDK's SPRITE_SIZE(w, h) gives it: (w - 1) << 2 | (h - 1). Attribute word
// 1 of the sprite table holds it in bits 8 to 11 (4 x 4 tiles: $0F00).
constexpr uint16_t sprite_size_code(unsigned width_tiles, unsigned height_tiles) {
    return static_cast<uint16_t>((width_tiles - 1) << 2 | (height_tiles - 1));
}

// One hardware sprite of a block: its first tile counted from the block's
// first tile, its place in pixels from the block's top-left corner, its size.
struct SpritePiece {
    uint32_t tile = 0;
    uint32_t x = 0, y = 0;
    unsigned width = 1, height = 1;  // in tiles
    uint16_t size_code() const { return sprite_size_code(width, height); }
    bool operator==(const SpritePiece&) const = default;
};

// The fewest sprites that draw a block of width x height tiles as the block
// is written in sprite order, each sprite reading tiles that follow one
// another: columns of up to 4 tiles make sprites of whole columns, at most
// four columns wide; a taller column is split into sprites one tile wide
// (5 x 5 tiles take ten). Left to right, top to bottom; empty for an empty block.
std::vector<SpritePiece> sprite_pieces(unsigned width_tiles, unsigned height_tiles);

// A block cut into hardware sprites of at most 4 x 4 tiles, in columns of 4
// tiles from the left and rows of 4 from the top, for a block written piece
// by piece (VELTRIN_SPRITES=pieces): the pieces row by row, each piece's
// tiles in sprite order right after the piece before. 6 x 6 tiles give 4 x 4,
// 2 x 4, 4 x 2 and 2 x 2; 5 x 5 give four pieces where sprite_pieces gives ten.
std::vector<SpritePiece> hardware_pieces(unsigned width_tiles, unsigned height_tiles);

// The column and row, in the block, of tile `i` of a piece.
constexpr unsigned piece_column(const SpritePiece& piece, unsigned i) { return piece.x / 8 + i / piece.height; }
constexpr unsigned piece_row(const SpritePiece& piece, unsigned i) { return piece.y / 8 + i % piece.height; }

}  // namespace veltrin
