// The selection frame: the outline it paints, the slots it fills, and that
// erasing it leaves no trace.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "screen/video.h"
#include "selection/selection_frame.h"
#include "selection/selection_state.h"
#include "support/test_session.h"

using namespace veltrin;

namespace {

class FrameTest : public testing::Test {
protected:
    void SetUp() override { set_video_mode(t.screen, kGraphicsMode); }
    // A picture that is different at every position, over and past the t.screen.
    void paint_picture(uint16_t width, uint16_t height) {
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t x = 0; x < width; ++x) write_pixel((x * 7 + y * 3) % 15 + 1, x, y);
    }
    std::vector<uint8_t> snapshot(uint16_t width, uint16_t height) {
        std::vector<uint8_t> pixels;
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(read_pixel(x, y)));
        return pixels;
    }
    uint16_t read_pixel(uint16_t x, uint16_t y) const { return veltrin::read_pixel(t.screen, x, y); }
    void write_pixel(uint16_t colour, uint16_t x, uint16_t y) { veltrin::write_pixel(t.screen, colour, x, y); }
    TestSession t;
    Session& s = t.session;
    SelectionFrame& selection_frame = t.session.selection_frame;
    FrameSaveArea& frame_save_area = t.session.frame_save_area;
};

TEST_F(FrameTest, ResetPaintsFifteenPixelsInColourZero) {
    for (uint16_t y = 0; y < 8; ++y)
        for (uint16_t x = 0; x < 8; ++x) write_pixel(9, x, y);
    reset_frame(s);
    const SelectionFrame& f = selection_frame;
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 8);
    EXPECT_EQ(f.colour, 0);
    const std::set<std::pair<int, int>> painted = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 7}, {2, 7}, {4, 7}, {6, 7},
                                                   {0, 2}, {0, 4}, {0, 6}, {7, 0}, {7, 2}, {7, 4}, {7, 6}};
    for (uint16_t y = 0; y < 8; ++y)
        for (uint16_t x = 0; x < 8; ++x)
            EXPECT_EQ(read_pixel(x, y), painted.count({x, y}) ? 0 : 9) << x << "," << y;
}

TEST_F(FrameTest, SlotsFollowTheLayout) {
    paint_picture(8, 8);
    reset_frame(s);
    const auto& slot = frame_save_area.slots;
    const std::pair<int, int> expected[16] = {{0, 0}, {0, 7}, {2, 0}, {2, 7}, {4, 0}, {4, 7}, {6, 0}, {6, 7},
                                              {0, 0}, {7, 0}, {0, 2}, {7, 2}, {0, 4}, {7, 4}, {0, 6}, {7, 6}};
    erase_frame(s);
    for (int s = 0; s < 16; ++s) {
        auto [x, y] = expected[s];
        EXPECT_EQ(slot[s], read_pixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y))) << "slot " << s;
    }
}

TEST_F(FrameTest, DrawThenEraseLeavesNoTrace) {
    paint_picture(400, 300);
    const auto before = snapshot(400, 300);
    const std::pair<uint16_t, uint16_t> places[] = {{0, 0}, {8, 16}, {312, 192}, {360, 264}};
    for (auto [x, y] : places) {
        for (uint16_t w = 1; w <= 40; ++w) {
            for (uint16_t h = 1; h <= 40; ++h) {
                selection_frame = {x, y, w, h, static_cast<uint16_t>((w + h) % 16)};
                draw_frame(s);
                erase_frame(s);
            }
        }
        ASSERT_EQ(snapshot(400, 300), before) << "at " << x << "," << y;
    }
}

TEST_F(FrameTest, HeightOneSavesEachPixelTwice) {
    paint_picture(16, 8);
    selection_frame = {0, 3, 8, 1, 0};
    draw_frame(s);
    const auto& slot = frame_save_area.slots;
    for (int i = 0; i < 8; i += 2) {
        EXPECT_EQ(slot[i], slot[i + 1]);
        EXPECT_NE(slot[i], 0);  // the picture value, not the frame colour
    }
    erase_frame(s);
    for (uint16_t x = 0; x < 8; ++x) EXPECT_NE(read_pixel(x, 3), 0);
}

TEST_F(FrameTest, LargeFramesFitTheSaveArea) {
    selection_frame = {0, 0, 640, 480, 5};
    draw_frame(s);
    EXPECT_EQ(frame_save_area.slots.size(), kBaseSaveSlots);  // 640 x 480 uses slots 0 to 1119
    EXPECT_EQ(read_pixel(638, 479), 5);
    erase_frame(s);
    EXPECT_EQ(read_pixel(638, 479), 0);

    paint_picture(2100, 8);
    selection_frame = {8, 0, 2049, 3001, 1};  // far more than 1120 slots
    draw_frame(s);
    EXPECT_GE(frame_save_area.slots.size(), 2050u + 3002u);
    erase_frame(s);
    EXPECT_EQ(read_pixel(2056, 0), (2056 * 7) % 15 + 1);
}

TEST_F(FrameTest, NearTheEndOfThePlaneNothingWrapsForever) {
    // x + width and y + height are 16-bit sums: at 65528 they wrap to 0, the
    // edges are empty, and the frame paints nothing, at the far corner or at
    // the origin.
    selection_frame = {65528, 65528, 8, 8, 3};
    draw_frame(s);
    EXPECT_EQ(read_pixel(65528, 65528), 0);
    EXPECT_EQ(t.screen.sparse_bytes(), 0u);
    EXPECT_EQ(snapshot(8, 8), std::vector<uint8_t>(64, 0));
    erase_frame(s);
    // One pixel short of the end the edges stop at 65534, the last painted
    // column and row, and 65535 stays untouched.
    selection_frame = {65520, 65520, 15, 15, 3};
    draw_frame(s);
    EXPECT_EQ(read_pixel(65534, 65520), 3);
    EXPECT_EQ(read_pixel(65520, 65534), 3);
    EXPECT_EQ(read_pixel(65535, 65520), 0);
    EXPECT_EQ(snapshot(8, 8), std::vector<uint8_t>(64, 0));
    erase_frame(s);
    EXPECT_EQ(read_pixel(65534, 65520), 0);
    EXPECT_EQ(t.screen.sparse_bytes(), 0u);  // nothing left behind far out
}

TEST_F(FrameTest, SameGeometryRepaintsInTheCurrentColour) {
    paint_picture(16, 16);
    reset_frame(s);
    selection_frame.colour = 12;
    set_frame_geometry(s, 8, 8, 0, 0);
    EXPECT_EQ(read_pixel(2, 0), 12);
    EXPECT_EQ(read_pixel(7, 6), 12);
    erase_frame(s);
    EXPECT_EQ(read_pixel(2, 0), (2 * 7) % 15 + 1);  // the picture, not colour 0
}

}  // namespace
