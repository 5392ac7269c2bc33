// Tile flips and the catalogue of tiles seen.
#include "genesis/tile_repeats.h"

#include <algorithm>

namespace veltrin {

TileRows flip_horizontally(const TileRows& tile) {
    TileRows flipped{};
    for (std::size_t r = 0; r < 8; ++r) {
        // The bytes reversed, then the two pixels within each byte.
        const uint32_t row = tile[r];
        const uint32_t bytes = row >> 24 | (row >> 8 & 0xFF00) | (row << 8 & 0xFF0000) | row << 24;
        flipped[r] = (bytes >> 4 & 0x0F0F0F0F) | (bytes & 0x0F0F0F0F) << 4;
    }
    return flipped;
}

TileRows flip_vertically(const TileRows& tile) {
    TileRows flipped = tile;
    std::reverse(flipped.begin(), flipped.end());
    return flipped;
}

void RepeatCount::add(TileMatch match) {
    switch (match) {
        case TileMatch::kNew: break;
        case TileMatch::kSame: ++same; break;
        case TileMatch::kFlipH: ++flip_h; break;
        case TileMatch::kFlipV: ++flip_v; break;
        case TileMatch::kFlipHV: ++flip_hv; break;
    }
}

RepeatCount& RepeatCount::operator+=(const RepeatCount& other) {
    same += other.same;
    flip_h += other.flip_h;
    flip_v += other.flip_v;
    flip_hv += other.flip_hv;
    return *this;
}

RepeatCount& RepeatCount::operator-=(const RepeatCount& other) {
    same -= other.same;
    flip_h -= other.flip_h;
    flip_v -= other.flip_v;
    flip_hv -= other.flip_hv;
    return *this;
}

std::size_t TileCatalog::Hash::operator()(const TileRows& tile) const {
    uint64_t h = 0xcbf29ce484222325u;
    for (uint32_t row : tile) h = (h ^ row) * 0x100000001b3u;
    return static_cast<std::size_t>(h ^ h >> 29);
}

TileMatch TileCatalog::match(const TileRows& tile) const {
    if (seen_.contains(tile)) return TileMatch::kSame;
    const TileRows h = flip_horizontally(tile);
    if (seen_.contains(h)) return TileMatch::kFlipH;
    const TileRows v = flip_vertically(tile);
    if (seen_.contains(v)) return TileMatch::kFlipV;
    if (seen_.contains(flip_vertically(h))) return TileMatch::kFlipHV;
    return TileMatch::kNew;
}

TileMatch TileCatalog::add(const TileRows& tile) {
    const TileMatch how = match(tile);
    ++seen_[tile];
    return how;
}

void TileCatalog::remove(const TileRows& tile) {
    const auto at = seen_.find(tile);
    if (at != seen_.end() && --at->second == 0) seen_.erase(at);
}

}  // namespace veltrin
