// Name-table entries and the catalogue of written tiles up to flips.
#include "genesis/name_table.h"

#include <algorithm>

namespace veltrin {

TileRows flipped(const TileRows& tile, TileFlip flip) {
    const unsigned f = static_cast<unsigned>(flip);
    TileRows out = (f & 1) != 0 ? flip_horizontally(tile) : tile;
    return (f & 2) != 0 ? flip_vertically(out) : out;
}

CanonicalTile canonical_tile(const TileRows& tile) {
    const TileRows h = flip_horizontally(tile), v = flip_vertically(tile), hv = flip_vertically(h);
    // Each flip undoes itself, so the flip that makes the key from the tile
    // also makes the tile from the key.
    CanonicalTile best{tile, TileFlip::kNone};
    if (h < best.key) best = {h, TileFlip::kH};
    if (v < best.key) best = {v, TileFlip::kV};
    if (hv < best.key) best = {hv, TileFlip::kHV};
    return best;
}

std::size_t UniqueTiles::Hash::operator()(const TileRows& tile) const {
    uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::size_t r = 0; r < 8; r += 2) {
        h = (h ^ (uint64_t{tile[r]} << 32 | tile[r + 1])) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

std::optional<PlacedTile> UniqueTiles::find(const TileRows& tile) const {
    const CanonicalTile c = canonical_tile(tile);
    const auto at = held_.find(c.key);
    if (at == held_.end()) return std::nullopt;
    // key flipped by `held` is the written tile; by c.flip, the one looked for.
    return PlacedTile{at->second.index, combined(at->second.flip, c.flip)};
}

uint32_t UniqueTiles::add(const TileRows& tile) {
    const CanonicalTile c = canonical_tile(tile);
    const auto [at, added] = held_.try_emplace(c.key, Held{static_cast<uint32_t>(order_.size()), c.flip});
    if (added) order_.push_back(c.key);
    return at->second.index;
}

void UniqueTiles::keep_first(std::size_t count) {
    while (order_.size() > count) {
        held_.erase(order_.back());
        order_.pop_back();
    }
}

void UniqueTiles::clear() {
    held_.clear();
    order_.clear();
}

}  // namespace veltrin
