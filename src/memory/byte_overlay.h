// Bytes written over a block that must not be written, kept apart from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory/zeroed_bytes.h"

namespace veltrin {

// The bytes written at some positions (keys) of a read-only block, each with
// the block's own byte known to the writer. Reading a position asks a bit
// per 256 keys first, so positions far from any write cost one test; the
// written ones sit in a small open-addressed table. Writing a position's own
// byte back drops it from the table, so what is held is what differs now (a
// frame's outline), not all that ever was written.
class ByteOverlay {
public:
    // Keys are below `keys` (at most 2^31); holds nothing.
    void reset(std::size_t keys);
    bool empty() const { return live_ == 0; }
    std::size_t size() const { return live_; }

    // The byte written at `key`, or `under` (the block's own) when none is.
    uint8_t get(std::size_t key, uint8_t under) const {
        if (!marked(key)) return under;
        const std::size_t slot = find(key);
        return slot != kNone ? values_[slot] : under;
    }
    // Writes `value` at `key`, where the block holds `under`.
    void put(std::size_t key, uint8_t value, uint8_t under) { put_bits(key, 0xFF, value, under); }
    // Writes the bits of `mask` at `key` from `bits`, keeping the others of
    // the byte there (written before, or `under`).
    void put_bits(std::size_t key, uint8_t mask, uint8_t bits, uint8_t under);

private:
    static constexpr std::size_t kKeysPerMark = 256;
    static constexpr std::size_t kNone = SIZE_MAX;

    bool marked(std::size_t key) const {
        const std::size_t mark = key / kKeysPerMark;
        return marks_.size() != 0 && (marks_[mark / 8] >> (mark % 8) & 1) != 0;
    }
    std::size_t home(uint32_t stored) const {
        return static_cast<std::size_t>((uint64_t{stored} * 0x9E3779B97F4A7C15u) >> shift_);
    }
    std::size_t find(std::size_t key) const;  // the slot holding `key`, or kNone
    std::size_t insert(std::size_t key);      // a free slot, now holding `key`
    void erase(std::size_t slot);
    void grow();

    std::size_t keys_ = 0;
    ZeroedBytes marks_;  // a bit per kKeysPerMark keys that may be held; taken on the first write
    // The table, linear probing without tombstones: key + 1 (0 for a free
    // slot), and the byte.
    std::vector<uint32_t> slot_keys_;
    std::vector<uint8_t> values_;
    unsigned shift_ = 64;
    std::size_t live_ = 0;
};

}  // namespace veltrin
