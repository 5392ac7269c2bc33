// Splitting a sprite-order block into hardware sprites.
#include "genesis/sprites.h"

#include <algorithm>

namespace veltrin {

std::vector<SpritePiece> sprite_pieces(unsigned width_tiles, unsigned height_tiles) {
    std::vector<SpritePiece> pieces;
    if (width_tiles == 0 || height_tiles == 0) return pieces;
    if (height_tiles <= kMaxSpriteSide) {
        // Whole columns lie one after another: up to four of them are one sprite.
        for (unsigned column = 0; column < width_tiles; column += kMaxSpriteSide) {
            const unsigned width = std::min(kMaxSpriteSide, width_tiles - column);
            pieces.push_back({column * height_tiles, column * 8, 0, width, height_tiles});
        }
        return pieces;
    }
    // A column taller than a sprite: its tiles are followed by the next
    // column's, so a sprite of a part of it can be one column wide only.
    for (unsigned row = 0; row < height_tiles; row += kMaxSpriteSide) {
        const unsigned height = std::min(kMaxSpriteSide, height_tiles - row);
        for (unsigned column = 0; column < width_tiles; ++column) {
            pieces.push_back({column * height_tiles + row, column * 8, row * 8, 1, height});
        }
    }
    return pieces;
}

std::vector<SpritePiece> hardware_pieces(unsigned width_tiles, unsigned height_tiles) {
    std::vector<SpritePiece> pieces;
    uint32_t tile = 0;
    for (unsigned row = 0; row < height_tiles; row += kMaxSpriteSide) {
        const unsigned height = std::min(kMaxSpriteSide, height_tiles - row);
        for (unsigned column = 0; column < width_tiles; column += kMaxSpriteSide) {
            const unsigned width = std::min(kMaxSpriteSide, width_tiles - column);
            pieces.push_back({tile, column * 8, row * 8, width, height});
            tile += width * height;
        }
    }
    return pieces;
}

}  // namespace veltrin
