// The overlay's table: linear probing with deletion by shifting back, a mark bit per 256 keys in front of it.
#include "memory/byte_overlay.h"

#include <algorithm>

namespace veltrin {

namespace {

// A power of two, kept at most four fifths full (the probes stay short):
// the frame grown round a 4096-pixel square picture holds about 6,300
// bytes, in 8,192 slots of 5 bytes (40 KiB beside a store of 8 MiB).
constexpr std::size_t kFirstSlots = 1024;

}  // namespace

void ByteOverlay::reset(std::size_t keys) {
    keys_ = keys;
    marks_ = {};
    slot_keys_ = {};
    values_ = {};
    shift_ = 64;
    live_ = 0;
}

std::size_t ByteOverlay::find(std::size_t key) const {
    if (slot_keys_.empty()) return kNone;
    const auto wanted = static_cast<uint32_t>(key + 1);
    const std::size_t mask = slot_keys_.size() - 1;
    for (std::size_t i = home(wanted);; i = (i + 1) & mask) {
        if (slot_keys_[i] == wanted) return i;
        if (slot_keys_[i] == 0) return kNone;
    }
}

std::size_t ByteOverlay::insert(std::size_t key) {
    const auto wanted = static_cast<uint32_t>(key + 1);
    const std::size_t mask = slot_keys_.size() - 1;
    std::size_t i = home(wanted);
    while (slot_keys_[i] != 0) i = (i + 1) & mask;
    slot_keys_[i] = wanted;
    return i;
}

void ByteOverlay::erase(std::size_t slot) {
    // Each later slot of the run that may sit here (its home is not in
    // (slot, later]) moves back, so no lookup meets a gap before its key.
    const std::size_t mask = slot_keys_.size() - 1;
    std::size_t gap = slot;
    for (std::size_t i = (gap + 1) & mask; slot_keys_[i] != 0; i = (i + 1) & mask) {
        const std::size_t at = home(slot_keys_[i]);
        const bool stays = gap <= i ? (gap < at && at <= i) : (gap < at || at <= i);
        if (stays) continue;
        slot_keys_[gap] = slot_keys_[i];
        values_[gap] = values_[i];
        gap = i;
    }
    slot_keys_[gap] = 0;
}

void ByteOverlay::grow() {
    std::vector<uint32_t> old_keys(slot_keys_.empty() ? kFirstSlots : slot_keys_.size() * 2);
    std::vector<uint8_t> old_values(old_keys.size());
    old_keys.swap(slot_keys_);
    old_values.swap(values_);
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < slot_keys_.size()) ++bits;
    shift_ = 64 - bits;
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
        if (old_keys[i] == 0) continue;
        values_[insert(old_keys[i] - 1)] = old_values[i];
    }
}

void ByteOverlay::put_bits(std::size_t key, uint8_t mask, uint8_t bits, uint8_t under) {
    if (!marked(key)) {
        if ((under & mask) == (bits & mask)) return;  // no change to a byte that is not held
        if (marks_.size() == 0) marks_ = ZeroedBytes(keys_ / kKeysPerMark / 8 + 1);
        const std::size_t mark = key / kKeysPerMark;
        marks_[mark / 8] = static_cast<uint8_t>(marks_[mark / 8] | 1u << (mark % 8));
    }
    std::size_t slot = find(key);
    const auto value = static_cast<uint8_t>(((slot != kNone ? values_[slot] : under) & ~mask) | (bits & mask));
    if (value != under) {
        if (slot == kNone) {
            if ((live_ + 1) * 5 > slot_keys_.size() * 4) grow();
            slot = insert(key);
            ++live_;
        }
        values_[slot] = value;
    } else if (slot != kNone) {
        erase(slot);
        // Nothing held: the marks go too (a sweep of some KiB), so reads
        // are one test again.
        if (--live_ == 0) std::fill_n(marks_.data(), marks_.size(), 0);
    }
}

}  // namespace veltrin
