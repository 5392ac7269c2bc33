// Tile flips and the catalogue of tiles seen.
#include "genesis/tile_repeats.h"

#include <algorithm>
#include <array>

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

namespace {

// Murmur3's finaliser: every bit of the word moves about half the others.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ h >> 33;
}

// The two halves of the 128-bit product, folded (wyhash's step).
uint64_t fold(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
    return mix(a) ^ mix(b ^ 0x9e3779b97f4a7c15u);
#endif
}

// A tile as four words of two rows each, the upper row in the high half.
using TileWords = std::array<uint64_t, 4>;

uint64_t hash_words(const TileWords& w) {
    return fold(fold(w[0] ^ 0xa0761d6478bd642fu, w[1] ^ 0xe7037ed1a0b428dbu) ^
                    fold(w[2] ^ 0x8ebc6af09c88c6e3u, w[3] ^ 0x589965cc75374cc3u),
                0x1d8e4e27c47d124fu);
}

uint64_t swap_rows(uint64_t w) { return w << 32 | w >> 32; }

// Both rows of a word mirrored: the nibbles' order reversed, then the rows
// put back in their places.
uint64_t mirror_rows(uint64_t w) {
    w = (w & 0x0F0F0F0F0F0F0F0Fu) << 4 | (w >> 4 & 0x0F0F0F0F0F0F0F0Fu);
    w = (w & 0x00FF00FF00FF00FFu) << 8 | (w >> 8 & 0x00FF00FF00FF00FFu);
    w = (w & 0x0000FFFF0000FFFFu) << 16 | (w >> 16 & 0x0000FFFF0000FFFFu);
    return w;
}

TileWords upside_down(const TileWords& w) { return {swap_rows(w[3]), swap_rows(w[2]), swap_rows(w[1]), swap_rows(w[0])}; }

}  // namespace

TileSet::Key TileSet::key_of(const TileRows& tile) {
    std::array<TileWords, 4> flips;  // flip k of the tile
    for (std::size_t i = 0; i < 4; ++i) {
        flips[0][i] = uint64_t{tile[2 * i]} << 32 | tile[2 * i + 1];
        flips[1][i] = mirror_rows(flips[0][i]);
    }
    flips[2] = upside_down(flips[0]);
    flips[3] = upside_down(flips[1]);
    // The least by its words: the one hashed, the same for every flip.
    // Words compared in turn; nearly always the first tells.
    const auto before = [&](unsigned a, unsigned b) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (flips[a][i] != flips[b][i]) return flips[a][i] < flips[b][i];
        }
        return false;
    };
    unsigned least = 0;
    for (unsigned k = 1; k < 4; ++k) {
        if (before(k, least)) least = k;
    }
    // Flip j of the least is flip (j ^ least) of the tile.
    unsigned own = 1u << least;
    for (unsigned k = 1; k < 4; ++k) {
        if (flips[k][0] == flips[0][0] && flips[k] == flips[0]) own |= 1u << (k ^ least);
    }
    return {std::max<uint64_t>(hash_words(flips[least]) >> 4, 1), least, own};
}

std::size_t TileSet::slot_of(uint64_t id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::size_t(mix(id)) & mask;; at = (at + 1) & mask) {
        if (slots_[at] == 0 || slots_[at] >> 4 == id) return at;
    }
}

TileMatch TileSet::how(const Key& key, uint64_t added) {
    // Flip j of the tile is flip (j ^ least) of the least; as it is first.
    constexpr TileMatch kByFlip[4] = {TileMatch::kSame, TileMatch::kFlipH, TileMatch::kFlipV, TileMatch::kFlipHV};
    for (unsigned j = 0; j < 4; ++j) {
        if ((added >> (j ^ key.least) & 1u) != 0) return kByFlip[j];
    }
    return TileMatch::kNew;
}

TileMatch TileSet::match(const TileRows& tile) const {
    const Key key = key_of(tile);
    return how(key, added(key));
}

TileMatch TileSet::insert(const Key& key) {
    uint64_t& slot = slots_[slot_of(key.id)];
    const TileMatch repeats = how(key, slot & 15u);
    if (slot == 0) ++used_;
    slot = key.id << 4 | (slot & 15u) | key.own;
    return repeats;
}

TileMatch TileSet::add(const TileRows& tile) {
    reserve(1);
    return insert(key_of(tile));
}

void TileSet::prefetch(const Key& key) const {
#if defined(__GNUC__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[std::size_t(mix(key.id)) & (slots_.size() - 1)]);
#else
    (void)key;
#endif
}

RepeatCount TileSet::add_all(std::span<const TileRows> tiles, const TileSet* also) {
    reserve(tiles.size());
    RepeatCount count;
    // The keys of a chunk first; then each tile's slot is asked for a few
    // tiles before it is looked at, so the fetches overlap.
    constexpr std::size_t kChunk = 256, kAhead = 16;
    std::array<Key, kChunk> keys;
    for (std::size_t start = 0; start < tiles.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, tiles.size() - start);
        for (std::size_t i = 0; i < n; ++i) keys[i] = key_of(tiles[start + i]);
        for (std::size_t i = 0; i < std::min(kAhead, n); ++i) {
            prefetch(keys[i]);
            if (also != nullptr) also->prefetch(keys[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                prefetch(keys[i + kAhead]);
                if (also != nullptr) also->prefetch(keys[i + kAhead]);
            }
            const TileMatch own = insert(keys[i]);
            count.add(also != nullptr ? closer(how(keys[i], also->added(keys[i])), own) : own);
        }
    }
    return count;
}

TileMatch closer(TileMatch a, TileMatch b) {
    if (a == TileMatch::kNew) return b;
    if (b == TileMatch::kNew) return a;
    return std::min(a, b);
}

void TileFeed::flush() {
    count_ += set_.add_all({buffer_.data(), held_}, also_);
    held_ = 0;
}

void TileSet::reserve(std::size_t more) {
    if ((used_ + more) * 4 <= slots_.size() * 3) return;
    std::size_t slots = std::max<std::size_t>(64, slots_.size());
    while ((used_ + more) * 4 > slots * 3) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

void TileSet::grow(std::size_t slots) {
    std::vector<uint64_t> old(slots, 0);
    old.swap(slots_);
    for (uint64_t entry : old) {
        if (entry != 0) slots_[slot_of(entry >> 4)] = entry;
    }
}

void TileSet::clear() {
    slots_.clear();
    used_ = 0;
}

}  // namespace veltrin
