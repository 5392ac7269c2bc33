// NAME.s read back as a Genesis program would use it, by a reader of its
// own: the palette, every tile in the file's order, each block's size, its
// tiles, its name table or its sprite pieces; and a block's picture
// rebuilt from them, so a test compares it with the picture it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace readback {

using Tile = std::vector<uint8_t>;  // 64 colour indices, row by row

struct Piece {
    unsigned x = 0, y = 0;            // pixels from the block's top left
    unsigned width = 0, height = 0;   // tiles, from the size code
    unsigned first_tile = 0;          // from the file's first tile
};

struct Block {
    unsigned number = 0;
    unsigned width_tiles = 0, height_tiles = 0;
    std::size_t first_tile = 0, tiles = 0;  // its own tiles in the file's list
    std::optional<std::vector<uint16_t>> map;      // _NAMEn_Map
    std::optional<std::vector<Piece>> pieces;      // _NAMEn_Pieces
};

struct Output {
    std::string error;  // empty when the file read whole
    std::vector<uint16_t> palette;
    std::optional<std::size_t> empty_tile;  // its index in `tiles`
    std::vector<Tile> tiles;                // every tile, the empty one too
    std::vector<Block> blocks;
};

// Reads either flavour ("$1F" or "0x1F") for the labels of `label`.
Output read_output(std::string_view text, std::string_view label);

// The block's pixels, width_tiles * 8 a row: from its name table when it has
// one (flips applied, indices from the file's first tile), from its pieces
// when it has them, else from its own tiles in sprite order (`sprite`) or map order.
std::vector<uint8_t> rebuild(const Output& output, const Block& block, bool sprite);

// Whether NAME.s, NAME.h and NAME.table.s in `dir` (the output of `label`)
// agree with each other and with the picture: the output reads whole; each
// block rebuilt from its tiles, name table or pieces is the picture's
// rectangle NAME.h says it came from (`pixel`: the picture's colour index,
// 0 past its edge); its tile count, first tile and size in NAME.h and in
// the table are the ones NAME.s gives; NAME.h's size is NAME.s's; every
// name-table index lies among the file's tiles. A block whose place NAME.h
// does not know (a killed run's, mended) is compared at `unknown_at` when
// given. Empty when they agree, else what differs.
std::string disagreement(const std::string& dir, const std::string& label, const std::function<uint8_t(int, int)>& pixel,
                         bool sprite, std::optional<std::pair<int, int>> unknown_at = std::nullopt);

}  // namespace readback
