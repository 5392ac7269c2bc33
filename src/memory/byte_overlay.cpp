// The overlay's table: linear probing, a mark bit per 64 keys in front of it.
#include "memory/byte_overlay.h"

#include <algorithm>

namespace veltrin {

namespace {

// A power of two, kept at most four fifths full (linear probing stays short
// there): the frame grown round a 4096-pixel square picture holds about
// 6,300 bytes, with the ones it has left in 16,384 slots of 5 bytes (80 KiB).
constexpr std::size_t kFirstSlots = 4096;

}  // namespace

void ByteOverlay::reset(std::size_t keys) {
    keys_ = keys;
    marks_ = {};
    slot_keys_ = {};
    values_ = {};
    used_ = 0;
    shift_ = 64;
    live_ = 0;
}

std::size_t ByteOverlay::find(std::size_t key) const {
    const auto wanted = static_cast<uint32_t>(key + 1);
    const std::size_t mask = slot_keys_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        const uint32_t held = slot_keys_[i];
        if ((held & ~kLive) == wanted) return (held & kLive) != 0 ? i : kNone;
        if (held == 0) return kNone;
    }
}

std::size_t ByteOverlay::take(std::size_t key) {
    const auto wanted = static_cast<uint32_t>(key + 1);
    const std::size_t mask = slot_keys_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        const uint32_t held = slot_keys_[i];
        if ((held & ~kLive) == wanted) return i;
        if (held == 0) {
            slot_keys_[i] = wanted;
            ++used_;
            return i;
        }
    }
}

void ByteOverlay::grow() {
    std::vector<uint32_t> old_keys(slot_keys_.empty() ? kFirstSlots : slot_keys_.size() * 2);
    std::vector<uint8_t> old_values(old_keys.size());
    old_keys.swap(slot_keys_);
    old_values.swap(values_);
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < slot_keys_.size()) ++bits;
    shift_ = 64 - bits;
    used_ = 0;
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
        if ((old_keys[i] & kLive) == 0) continue;  // what is not held is not moved
        const std::size_t to = take((old_keys[i] & ~kLive) - 1);
        slot_keys_[to] |= kLive;
        values_[to] = old_values[i];
    }
}

void ByteOverlay::start_over() {
    // Nothing is held: every slot and mark goes (a sweep of some tens of KiB).
    std::fill(slot_keys_.begin(), slot_keys_.end(), 0);
    used_ = 0;
    std::fill_n(marks_.data(), marks_.size(), 0);
}

void ByteOverlay::put_bits(std::size_t key, uint8_t mask, uint8_t bits, uint8_t under) {
    if (!marked(key)) {
        if ((under & mask) == (bits & mask)) return;  // no change to a byte that is not held
        if (marks_.size() == 0) marks_ = ZeroedBytes(keys_ / kKeysPerMark / 8 + 1);
        const std::size_t mark = key / kKeysPerMark;
        marks_[mark / 8] = static_cast<uint8_t>(marks_[mark / 8] | 1u << (mark % 8));
    }
    // One probe: the slot is found, or taken, and then written.
    if ((used_ + 1) * 5 > slot_keys_.size() * 4) grow();
    const std::size_t i = take(key);
    const bool held = (slot_keys_[i] & kLive) != 0;
    const auto value = static_cast<uint8_t>(((held ? values_[i] : under) & ~mask) | (bits & mask));
    if (value != under) {
        if (!held) {
            slot_keys_[i] |= kLive;
            ++live_;
        }
        values_[i] = value;
    } else if (held) {
        slot_keys_[i] &= ~kLive;
        if (--live_ == 0) start_over();
    }
}

}  // namespace veltrin
