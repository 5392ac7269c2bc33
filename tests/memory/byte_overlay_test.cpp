// The overlay against a plain map of what was written: long runs of writes,
// write-backs and rewrites, keys that crowd into one part of the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "memory/byte_overlay.h"

using namespace veltrin;

namespace {

struct Pattern {
    const char* name;
    std::size_t keys;
    std::size_t spread;  // writes fall on keys [0, spread) * step
    std::size_t step;
};

// A frame's outline is the real pattern: rows of neighbours and columns a
// stride apart; a small spread makes every key collide with others.
constexpr Pattern kPatterns[] = {
    {"neighbours", 1 << 20, 20000, 1},
    {"a column, a stride apart", 1 << 24, 8192, 2048},
    {"few keys, many rewrites", 1 << 12, 64, 1},
};

TEST(ByteOverlay, HoldsWhatDiffersFromTheBlockAndNothingElse) {
    for (const Pattern& p : kPatterns) {
        SCOPED_TRACE(p.name);
        std::mt19937 random(1234);
        std::vector<uint8_t> block(p.spread);  // the block's byte under each written key
        for (auto& b : block) b = static_cast<uint8_t>(random());
        ByteOverlay overlay;
        overlay.reset(p.keys);
        std::map<std::size_t, uint8_t> now;  // what each key reads as, where it was written
        for (int n = 0; n < 200000; ++n) {
            const std::size_t i = random() % p.spread;
            const std::size_t key = i * p.step;
            const uint8_t under = block[i];
            const auto current = now.count(key) ? now[key] : under;
            const uint32_t choice = random() % 4;
            // Often the block's own byte back (a frame erased), else a nibble or a whole byte.
            const uint8_t mask = choice == 0 ? 0xFF : (choice == 1 ? 0xF0 : (choice == 2 ? 0x0F : 0xFF));
            const uint8_t bits = choice == 3 ? under : static_cast<uint8_t>(random());
            overlay.put_bits(key, mask, bits, under);
            now[key] = static_cast<uint8_t>((current & ~mask) | (bits & mask));
            if (n % 997 == 0 || n == 199999) {
                std::size_t differing = 0;
                for (std::size_t j = 0; j < p.spread; ++j) {
                    const std::size_t k = j * p.step;
                    const uint8_t expected = now.count(k) ? now[k] : block[j];
                    ASSERT_EQ(overlay.get(k, block[j]), expected) << "key " << k << " after " << n << " writes";
                    differing += expected != block[j];
                }
                ASSERT_EQ(overlay.size(), differing);
            }
        }
        // Everything written back: nothing is held.
        for (std::size_t j = 0; j < p.spread; ++j) overlay.put(j * p.step, block[j], block[j]);
        EXPECT_TRUE(overlay.empty());
        EXPECT_EQ(overlay.get(0, 7), 7);
    }
}

}  // namespace
