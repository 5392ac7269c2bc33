// A plane's name table: the word that tells the VDP which tile a cell shows
// and how it is flipped, and the catalogue that finds a tile again among the
// tiles already written, as it is or flipped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "genesis/tile_repeats.h"

namespace veltrin {

// Bits 10 to 0 of an entry index the tile: VRAM's 2048.
inline constexpr uint32_t kNameTableTiles = 2048;

// A flip as a name-table entry and a sprite's attribute word hold it: bit 0
// horizontal, bit 1 vertical. Two flips make one by exclusive or, and each
// undoes itself.
enum class TileFlip : uint8_t { kNone = 0, kH = 1, kV = 2, kHV = 3 };
constexpr TileFlip combined(TileFlip a, TileFlip b) {
    return static_cast<TileFlip>(static_cast<uint8_t>(a) ^ static_cast<uint8_t>(b));
}
TileRows flipped(const TileRows& tile, TileFlip flip);

// The entry for `tile` (0 to 2047) shown with `flip`: bit 12 the vertical
// flip, bit 11 the horizontal one, bits 10 to 0 the index; priority and
// palette line 0, for the program to add with its VRAM base.
constexpr uint16_t name_table_entry(uint32_t tile, TileFlip flip) {
    const unsigned f = static_cast<unsigned>(flip);
    return static_cast<uint16_t>((f & 2) << 11 | (f & 1) << 11 | (tile & (kNameTableTiles - 1)));
}
constexpr uint32_t entry_tile(uint16_t entry) { return entry & (kNameTableTiles - 1); }
constexpr TileFlip entry_flip(uint16_t entry) {
    return static_cast<TileFlip>((entry >> 11 & 1) | (entry >> 12 & 1) << 1);
}

// One of a tile's four flips chosen to stand for all of them (the least),
// and the flip that turns it into the tile. Tiles that are flips of each
// other have the same key.
struct CanonicalTile {
    TileRows key{};
    TileFlip flip = TileFlip::kNone;  // flipped(key, flip) is the tile
};
CanonicalTile canonical_tile(const TileRows& tile);

// Where a tile is found: the index of the written tile and the flip that
// shows it as the tile looked for.
struct PlacedTile {
    uint32_t index = 0;
    TileFlip flip = TileFlip::kNone;
    bool operator==(const PlacedTile&) const = default;
};

// The tiles a file holds, one of each up to flips, by their index in the
// file. Each is held in its four flips, so that finding a tile is one look
// in an open-addressed table, as a block of a 4096 x 4096 background looks
// up 262,144 tiles in it; a flip that gives a tile already held (a
// symmetric tile) keeps the first.
class UniqueTiles {
public:
    std::optional<PlacedTile> find(const TileRows& tile) const { return find(tile, hash_of(tile)); }
    // The same with the tile's hash made beforehand; `prefetch` asks for the
    // memory a later find of that hash reads (its slot, and once the slot
    // is in, the tile it names), so that a run of lookups overlaps its misses.
    static uint32_t hash_of(const TileRows& tile);
    std::optional<PlacedTile> find(const TileRows& tile, uint32_t hash) const;
    void prefetch_slot(uint32_t hash) const;
    void prefetch_tile(uint32_t hash) const;
    // Adds a tile none of whose flips is held, with the next index; gives
    // its index (a tile held already keeps its own).
    uint32_t add(const TileRows& tile);
    std::size_t size() const { return written_.size(); }
    // Keeps the first `count` tiles (a block taken back).
    void keep_first(std::size_t count);
    void clear();

private:
    // A slot is small, so the table stays in the cache: the tile's hash and
    // which of `shown_` it is; the tile itself is compared only when the
    // hashes agree.
    struct Slot {
        uint32_t hash = 0;
        uint32_t shown_plus_one = 0;  // 0: empty
    };
    struct Shown {
        TileRows tile{};  // the written tile flipped by `flip`
        uint32_t index = 0;
        TileFlip flip = TileFlip::kNone;
    };
    // The slot that holds `tile` (with `hash`), or the empty one where it would go.
    std::size_t slot_of(const TileRows& tile, uint32_t hash) const;
    void put(const TileRows& written, uint32_t index);
    void rebuild(std::size_t slots);
    std::vector<Slot> slots_;        // a power of two, at most half full
    std::vector<Shown> shown_;       // each written tile in each of its flips that differ
    std::vector<TileRows> written_;  // by index
};

}  // namespace veltrin
