// The view that follows the frame, the terminal's view size and the window's
// picture placement.
#include <gtest/gtest.h>

#include "screen/terminal_cells.h"
#include "screen/video.h"
#include "screen/view.h"
#include "screen/window_display.h"

using namespace veltrin;

namespace {

TEST(View, FollowsTheFrameByWholeTiles) {
    struct Case {
        uint32_t origin, view, start, length, expected;
        const char* what;
    };
    const Case cases[] = {
        {0, 320, 0, 8, 0, "in view: stays"},
        {0, 320, 312, 8, 0, "touching the far edge: stays"},
        {0, 320, 320, 8, 8, "one tile past: one tile on"},
        {0, 320, 312, 16, 8, "grown past the edge: one tile on"},
        {0, 320, 1000, 8, 688, "jumped far: just enough tiles"},
        {688, 320, 680, 8, 680, "back before the start: to the frame"},
        {688, 320, 0, 8, 0, "back to the corner"},
        {0, 20, 24, 8, 16, "view not a whole number of tiles: still whole tiles"},
        {0, 10, 8, 8, 8, "view of 10 pixels, frame on the second tile"},
        {0, 200, 0, 400, 0, "larger than the view, corner in view: stays"},
        {0, 200, 192, 400, 0, "larger than the view, corner at the edge: stays"},
        {0, 200, 200, 400, 200, "larger than the view, corner out: the view starts there"},
        {400, 200, 392, 400, 392, "larger than the view, corner out before: the view starts there"},
        {0, 320, 0, 320, 0, "as large as the view, exactly in view: stays"},
        {0, 320, 40, 320, 40, "as large as the view, shifted: the view with it"},
        {0, 320, 65528, 65528, 65528, "far corner of the largest frame"},
        {16, 5, 8, 16, 8, "view shorter than a tile"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(follow_span(c.origin, c.view, c.start, c.length), c.expected) << c.what;
        EXPECT_EQ(follow_span(c.origin, c.view, c.start, c.length) % 8, 0u) << c.what;
    }
}

TEST(View, FollowsBothAxesAndKeepsEveryPartOfALargePictureReachable) {
    SelectionView frame;
    ViewOrigin view{};
    // Walk the frame right and down across a picture much larger than the
    // screen: the frame must be inside the view after every step.
    for (uint32_t step = 0; step < 200; ++step) {
        frame.x = static_cast<uint16_t>(8 * step);
        frame.y = static_cast<uint16_t>(8 * (step / 2));
        view = follow_frame(view, 320, 200, frame);
        ASSERT_LE(view.x, frame.x);
        ASSERT_LE(view.y, frame.y);
        ASSERT_LE(frame.x + 8u, view.x + 320u);
        ASSERT_LE(frame.y + 8u, view.y + 200u);
    }
    EXPECT_EQ(view, (ViewOrigin{1280, 600}));
}

TEST(View, ReadsTheModelAtTheOriginAndZeroPastItsEnd) {
    screen.set_mode(kGraphicsMode);
    screen.put(330, 210, 7);
    screen.put(65535, 65535, 9);
    EXPECT_EQ(view_pixel({320, 200}, 10, 10), 7);
    EXPECT_EQ(view_pixel({65528, 65528}, 7, 7), 9);
    EXPECT_EQ(view_pixel({65528, 65528}, 8, 7), 0);
    EXPECT_EQ(view_pixel({65528, 65528}, 7, 8), 0);
    screen.set_mode(kTextMode);
}

TEST(TerminalView, KeepsTheLastLineAndAtMostTheScreen) {
    struct Case {
        uint32_t columns, lines, view_columns, view_rows;
    };
    const Case cases[] = {{80, 24, 80, 23}, {400, 120, 320, 100}, {320, 101, 320, 100}, {10, 1, 10, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const TerminalView view = terminal_view_size(c.columns, c.lines);
        EXPECT_EQ(view.columns, c.view_columns) << c.columns << "x" << c.lines;
        EXPECT_EQ(view.rows, c.view_rows) << c.columns << "x" << c.lines;
    }
}

TEST(View, TheWheelScrollsByWholeTilesInsideThePlane) {
    EXPECT_EQ(scroll_view({16, 16}, 2, -1), (ViewOrigin{32, 8}));
    EXPECT_EQ(scroll_view({8, 0}, -3, -3), (ViewOrigin{0, 0}));
    EXPECT_EQ(scroll_view({65520, 65528}, 5, 5), (ViewOrigin{65528, 65528}));
}

TEST(WindowGeometry, TheViewFillsTheWindowAtTheZoomAboveTheBar) {
    struct Case {
        int width, height, zoom, bar;
        WindowView expected;
    };
    const Case cases[] = {
        {960, 620, 3, 20, {320, 200}},   // the start: one screen at the start factor
        {1920, 1220, 3, 20, {640, 400}}, // a larger window shows more of the plane
        {961, 622, 3, 20, {320, 200}},   // never a fraction of a pixel
        {960, 620, 1, 20, {960, 600}},
        {10, 10, 4, 20, {2, 1}},         // smaller than the bar: still a pixel
        {640, 400, 0, 0, {640, 400}},    // a zoom below 1 counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_view(c.width, c.height, c.zoom, c.bar), c.expected) << c.width << "x" << c.height << " at " << c.zoom;
    }
}

TEST(WindowGeometry, DefaultScaleFitsTheDesktopAndIsAtLeastTwo) {
    EXPECT_EQ(default_window_scale(1920, 1050), 4);
    EXPECT_EQ(default_window_scale(1280, 1024), 3);
    EXPECT_EQ(default_window_scale(3840, 2160), 9);
    EXPECT_EQ(default_window_scale(640, 480), 2);
    EXPECT_EQ(default_window_scale(0, 0), 2);
}

}  // namespace
