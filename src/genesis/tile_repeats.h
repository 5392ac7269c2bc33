// Tiles that repeat others, as they are or flipped: a plane's name table and a
// sprite can show one tile flipped horizontally, vertically or both.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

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

// The tiles seen so far, for asking how a new one repeats them. A tile that
// repeats one as it is counts as that, before any flip.
class TileCatalog {
public:
    TileMatch match(const TileRows& tile) const;
    // Adds the tile; says how it repeated the earlier ones.
    TileMatch add(const TileRows& tile);
    // Takes one of the added copies back out (an export undone).
    void remove(const TileRows& tile);
    std::size_t distinct() const { return seen_.size(); }
    void clear() { seen_.clear(); }

private:
    struct Hash {
        std::size_t operator()(const TileRows& tile) const;
    };
    std::unordered_map<TileRows, uint32_t, Hash> seen_;  // how many times each was added
};

}  // namespace veltrin
