// The mouse's codes carried out by the key loop itself: the frame ends where
// the display said it would, within the move and size rules of the keys.
#include <gtest/gtest.h>

#include "picture/picture_loader.h"
#include "screen/mouse_steer.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"
#include "support/run_binary.h"
#include "support/test_session.h"

using namespace veltrin;

namespace {

TEST(MouseKeys, PressAndDragLandWhereTheDisplayExpects) {
    struct Case {
        uint32_t width, height;
        bool sprite;
    };
    const BaseName base{make_temp_dir() + "/", "PIC"};
    for (const Case c : {Case{100, 60, false}, Case{100, 60, true}, Case{320, 200, true}, Case{13, 9, false}}) {
        TestSession t;
        Session& s = t.session;
        s.base_name = base;
        t.start(c.width, c.height, c.sprite);
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        for (int i = 0; i < 300; ++i) {
            SelectionView told = selection_view(s);
            MouseSteer steer;
            // Presses and releases anywhere, the area past the picture included.
            std::vector<uint8_t> codes = steer.press(told, next(c.width + 40), next(c.height + 40));
            const std::vector<uint8_t> more = steer.release(told, next(c.width + 40), next(c.height + 40));
            codes.insert(codes.end(), more.begin(), more.end());
            for (uint8_t code : codes) ASSERT_TRUE(handle_key(s, code));
            const SelectionFrame& f = s.selection_frame;
            ASSERT_EQ(f.x, told.x) << c.width << "x" << c.height << " step " << i;
            ASSERT_EQ(f.y, told.y) << c.width << "x" << c.height << " step " << i;
            ASSERT_EQ(f.width, told.width) << c.width << "x" << c.height << " step " << i;
            ASSERT_EQ(f.height, told.height) << c.width << "x" << c.height << " step " << i;
            ASSERT_LE(f.width, reachable_limit(s.size_limits.width_limit));
            ASSERT_LE(f.height, reachable_limit(s.size_limits.height_limit));
        }
    }
}

TEST(MouseKeys, TheSelectionViewTellsTheFrameLimitsAndLastExport) {
    const BaseName base{make_temp_dir() + "/", "PIC"};
    TestSession t;
    t.session.base_name = base;
    t.start(40, static_cast<uint32_t>(-20));  // top-down: the height's magnitude
    t.keys("rMf");
    SelectionView v = selection_view(t.session);
    EXPECT_EQ(v.x, 8);
    EXPECT_EQ(v.width, 16);
    EXPECT_EQ(v.height, 16);
    EXPECT_EQ(v.width_limit, 40);
    EXPECT_EQ(v.height_limit, 24);  // 20 rounded up to whole tiles, as the size keys reach it
    EXPECT_EQ(v.picture_height, 20u);
    EXPECT_EQ(v.output_file, base.output_file());
    EXPECT_FALSE(v.exported);
}

}  // namespace
