// Tiles that repeat others, as they are or flipped: a plane's name table and a
// sprite can show one tile flipped horizontally, vertically or both.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace veltrin {

// A tile as eight rows of eight 4-bit pixels, the leftmost in bits 31 to 28.
using TileRows = std::array<uint32_t, 8>;

TileRows flip_horizontally(const TileRows& tile);
TileRows flip_vertically(const TileRows& tile);

// How a tile repeats one seen before: as it is, or flipped.
enum class TileMatch { kNew, kSame, kFlipH, kFlipV, kFlipHV };

// Tiles counted by how they repeat earlier ones.
struct RepeatCount {
    uint32_t same = 0, flip_h = 0, flip_v = 0, flip_hv = 0;
    uint32_t flipped() const { return flip_h + flip_v + flip_hv; }
    uint32_t total() const { return same + flipped(); }
    void add(TileMatch match);
    RepeatCount& operator+=(const RepeatCount& other);
    RepeatCount& operator-=(const RepeatCount& other);
    bool operator==(const RepeatCount&) const = default;
};

// The tiles of a run, as many as it writes, by a hash of each tile's set of
// flips: one look-up a tile whatever the flips, and 8 to 16 bytes a
// distinct set.
// Two tiles are taken for one only when 60 bits of their hashes agree: for
// the million distinct tiles of an 8192 x 8192 picture, odds of about one
// in two million that any pair does. Nothing is taken back one by one: an
// undone export clears the set and adds the tiles that stay again.
class TileSet {
public:
    TileMatch match(const TileRows& tile) const;
    // Adds the tile; says how it repeated the earlier ones.
    TileMatch add(const TileRows& tile);
    // Adds the tiles in their order, as add() does one by one, and counts
    // how they repeated: the set's earlier tiles, or those of `also` (a set
    // of tiles before them all), whichever match is closer. Each tile's
    // place in memory is fetched while the ones before it are looked at,
    // which makes a large block several times quicker than add().
    RepeatCount add_all(std::span<const TileRows> tiles, const TileSet* also = nullptr);
    // Room for `more` tiles besides those added, before a block's are.
    void reserve(std::size_t more);
    void clear();

private:
    // A tile's set of flips: the hash of the least of them (by their rows),
    // and which flip of the tile that is (0 as it is, 1 h, 2 v, 3 hv: two
    // flips make the one whose bits are their exclusive or).
    struct Key {
        uint64_t id;
        unsigned least;
        unsigned own;  // the flips of the least that give the tile itself, flip k in bit k
    };
    static Key key_of(const TileRows& tile);
    // How a tile repeats those added, from the flips of its least added so far.
    static TileMatch how(const Key& key, uint64_t added);
    std::size_t slot_of(uint64_t id) const;
    // What a slot holds of the key's set: its flips added, none in an empty set.
    uint64_t added(const Key& key) const { return used_ == 0 ? 0 : slots_[slot_of(key.id)] & 15u; }
    TileMatch insert(const Key& key);
    void prefetch(const Key& key) const;
    void grow(std::size_t slots);
    // Each slot: the id in bits 63-4, and the flips of the least that
    // were added in bits 3-0; 0 is an empty slot.
    std::vector<uint64_t> slots_;
    std::size_t used_ = 0;
};

// The closer of two matches: as it is before any flip, then h, v, hv.
TileMatch closer(TileMatch a, TileMatch b);

// Tiles handed one at a time to a set's add_all, a few hundred at a time;
// room is made at the start for the `coming` tiles the feed expects.
class TileFeed {
public:
    explicit TileFeed(TileSet& set, std::size_t coming = 0, const TileSet* also = nullptr) : set_(set), also_(also) {
        set.reserve(coming);
    }
    void add(const TileRows& tile) {
        buffer_[held_++] = tile;
        if (held_ == buffer_.size()) flush();
    }
    // The rest added; how all of them repeated.
    RepeatCount finish() {
        flush();
        return count_;
    }

private:
    void flush();
    TileSet& set_;
    const TileSet* also_;
    std::array<TileRows, 256> buffer_;
    std::size_t held_ = 0;
    RepeatCount count_;
};

}  // namespace veltrin
