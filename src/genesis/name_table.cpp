// Name-table entries and the catalogue of written tiles up to flips.
#include "genesis/name_table.h"

#include <algorithm>

namespace veltrin {

// Bit 0 and bit 1 are applied separately, so kHV (3) goes through both; the order doesn't matter,
// as mirroring rows and reversing their order are independent.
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
    // Rows compare from the top as unsigned numbers. The strict < keeps the earlier flip on a tie,
    // so a fully symmetric tile stays kNone.
    if (h < best.key) best = {h, TileFlip::kH};
    if (v < best.key) best = {v, TileFlip::kV};
    if (hv < best.key) best = {hv, TileFlip::kHV};
    return best;
}

namespace {

uint32_t mixed(const TileRows& tile) {
    uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::size_t r = 0; r < 8; r += 2) {
        h = (h ^ (uint64_t{tile[r]} << 32 | tile[r + 1])) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    // Folds the high half into the low one, since slots are picked by the hash's low bits.
    return static_cast<uint32_t>(h ^ h >> 32);
}

bool same(const TileRows& a, const TileRows& b) {
    uint32_t differ = 0;
    for (std::size_t r = 0; r < 8; ++r) differ |= a[r] ^ b[r];
    return differ == 0;
}

}  // namespace

// Needs a non-empty table whose size is a power of two, for the mask, with at least one empty
// slot, or the probe for an absent tile would never end.
std::size_t UniqueTiles::slot_of(const TileRows& tile, uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.shown_plus_one == 0) return at;
        if (slot.hash == hash && same(shown_[slot.shown_plus_one - 1].tile, tile)) return at;
    }
}

uint32_t UniqueTiles::hash_of(const TileRows& tile) { return mixed(tile); }

void UniqueTiles::prefetch_slot(uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void UniqueTiles::prefetch_tile(uint32_t hash) const {
    if (slots_.empty()) return;
    // Only the home slot is looked at, with no hash compared: after a collision this fetches
    // another tile, which costs time but not correctness.
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.shown_plus_one != 0) __builtin_prefetch(&shown_[slot.shown_plus_one - 1]);
}

// `hash` must be hash_of(tile), as put() files tiles under that value.
std::optional<PlacedTile> UniqueTiles::find(const TileRows& tile, uint32_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slot_of(tile, hash)];
    if (slot.shown_plus_one == 0) return std::nullopt;
    const Shown& shown = shown_[slot.shown_plus_one - 1];
    return PlacedTile{shown.index, shown.flip};
}

void UniqueTiles::put(const TileRows& written, uint32_t index) {
    for (const TileFlip flip : {TileFlip::kNone, TileFlip::kH, TileFlip::kV, TileFlip::kHV}) {
        const TileRows tile = flipped(written, flip);
        const uint32_t hash = hash_of(tile);
        Slot& slot = slots_[slot_of(tile, hash)];
        if (slot.shown_plus_one != 0) continue;  // a symmetric tile: the first flip that gives it stays
        shown_.push_back({tile, index, flip});
        // Taken after the push_back, the size is the new entry's position plus one, which leaves 0
        // to mean empty.
        slot = {hash, static_cast<uint32_t>(shown_.size())};
    }
}

// `written_` is the source for both other tables; putting its tiles back in index order gives the
// same indices and flips.
void UniqueTiles::rebuild(std::size_t slots) {
    slots_.assign(slots, Slot{});
    shown_.clear();
    for (std::size_t i = 0; i < written_.size(); ++i) put(written_[i], static_cast<uint32_t>(i));
}

uint32_t UniqueTiles::add(const TileRows& tile) {
    if (const std::optional<PlacedTile> held = find(tile)) return held->index;
    // Four slots a tile, the table at most half full.
    if (8 * (written_.size() + 1) > slots_.size()) rebuild(std::max<std::size_t>(256, 2 * slots_.size()));
    // Appended after any rebuild, so the rebuild doesn't put it too. The 33rd tile makes 8 * 33 =
    // 264 > 256, and the table doubles to 512.
    written_.push_back(tile);
    put(tile, static_cast<uint32_t>(written_.size() - 1));
    return static_cast<uint32_t>(written_.size() - 1);
}

void UniqueTiles::keep_first(std::size_t count) {
    if (count >= written_.size()) return;
    written_.resize(count);
    // Emptying single slots would cut probe runs that pass through them, so the table is refilled
    // at its present size.
    rebuild(slots_.size());
}

void UniqueTiles::clear() {
    slots_.clear();
    shown_.clear();
    written_.clear();
}

}  // namespace veltrin
