// The selection frame: where its dots lie, drawn by the displays over the
// picture, and that the keys never write into the picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "screen/display.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"
#include "support/test_session.h"

using namespace veltrin;

namespace {

// A fresh folder for the output, made without the POSIX-only support of the
// tests that start the binary, so this test builds for Windows too.
std::string scratch_folder() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("veltrin-frame-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    return folder.string();
}

// The dots of `dots` within the plane rectangle x0..x1 x y0..y1.
std::set<std::pair<uint32_t, uint32_t>> dots_in(const FrameDots& dots, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    std::set<std::pair<uint32_t, uint32_t>> found;
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x)
            if (frame_dot(x, y, dots)) found.insert({x, y});
    return found;
}

TEST(FrameDots, TheStartFrameHasFifteenDots) {
    const std::set<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 7}, {2, 7}, {4, 7}, {6, 7},
                                                              {0, 2}, {0, 4}, {0, 6}, {7, 0}, {7, 2}, {7, 4}, {7, 6}};
    EXPECT_EQ(dots_in({0, 0, 8, 8, 0}, 0, 0, 20, 20), expected);
}

TEST(FrameDots, EveryOtherPixelOfEachEdge) {
    const FrameDots dots{40, 16, 24, 16, 5};
    const auto found = dots_in(dots, 30, 10, 70, 40);
    for (uint32_t x = 41; x < 63; ++x) {
        EXPECT_EQ(found.count({x, 16}), (x - 40) % 2 == 0 ? 1u : 0u) << x;
        EXPECT_EQ(found.count({x, 31}), (x - 40) % 2 == 0 ? 1u : 0u) << x;
    }
    for (uint32_t y = 17; y < 31; ++y) {
        EXPECT_EQ(found.count({40, y}), (y - 16) % 2 == 0 ? 1u : 0u) << y;
        EXPECT_EQ(found.count({63, y}), (y - 16) % 2 == 0 ? 1u : 0u) << y;
    }
    // The top-left corner's dot is the top row's and the left column's; the
    // right column starts on a dot of its own, the rows' last dot is at 62.
    EXPECT_TRUE(found.count({40, 16}) && found.count({63, 16}) && found.count({62, 31}) && !found.count({63, 31}));
    EXPECT_EQ(found.size(), 12u + 12u + 7u + 8u);
}

TEST(FrameDots, NearTheEndOfThePlaneTheSixteenBitEndsWrap) {
    // x + width and y + height are 16-bit sums: at 65528 they wrap to 0, the
    // edges are empty, and the frame has no dot, at the far corner or at
    // the origin.
    EXPECT_TRUE(dots_in({65528, 65528, 8, 8, 3}, 65520, 65520, 65535, 65535).empty());
    EXPECT_TRUE(dots_in({65528, 65528, 8, 8, 3}, 0, 0, 8, 8).empty());
    // One pixel short of the end the edges stop at 65534, and 65535 has none.
    const FrameDots dots{65520, 65520, 15, 15, 3};
    EXPECT_TRUE(frame_dot(65534, 65520, dots));
    EXPECT_TRUE(frame_dot(65520, 65534, dots));
    EXPECT_FALSE(frame_dot(65535, 65520, dots));
    EXPECT_FALSE(frame_dot(65536, 65520, dots));
    // Wider than the rest of the plane: no dotted row, and the right edge
    // where x + width - 1 wraps to.
    const FrameDots wide{65520, 0, 32, 8, 3};
    EXPECT_FALSE(frame_dot(65522, 0, wide));
    EXPECT_TRUE(frame_dot(65520, 2, wide));
    EXPECT_TRUE(frame_dot(15, 2, wide));
}

// Every key leaves the picture on the screen model as it was: the frame is
// drawn over it by the displays, never into it.
TEST(FrameDots, TheKeysNeverWriteIntoThePicture) {
    TestSession t;
    t.session.base_name = {scratch_folder() + "/", "PIC"};
    t.start(64, 48);
    for (uint16_t y = 0; y < 48; ++y)
        for (uint16_t x = 0; x < 64; ++x) write_pixel(t.screen, static_cast<uint16_t>((x * 7 + y * 3) % 15 + 1), x, y);
    const uint64_t generation = t.screen.generation();
    t.open_output(t.session.base_name.output_file());
    t.keys("MrPf+\r-M\rtgKH\x1b");
    EXPECT_EQ(t.screen.generation(), generation);
    for (uint16_t y = 0; y < 48; ++y)
        for (uint16_t x = 0; x < 64; ++x) ASSERT_EQ(read_pixel(t.screen, x, y), (x * 7 + y * 3) % 15 + 1) << x << "," << y;
}

}  // namespace
