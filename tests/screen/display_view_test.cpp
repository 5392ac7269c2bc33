// The view that follows the frame, the wheel's stop, the terminal's view
// size, the window's start, zoom-out and zoom about the pointer, and the
// exported blocks and grid drawn on the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screen/terminal_cells.h"
#include "screen/video.h"
#include "screen/colour_maps.h"
#include "screen/view.h"
#include "screen/window_display.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

// Each row is an old origin, the view's length, the frame's start and length, and the new origin.
// The origin moves by the fewest 8-pixel tiles that bring the frame in. A frame at 1000 of length
// 8 ends at 1008, and 1008 - 320 gives 688. With a view of 20 and a frame ending at 32 the
// shortfall is 12, which rounds up to 16.
TEST(View, FollowsTheFrameByWholeTiles) {
    struct Case {
        uint32_t origin, view, start, length, expected;
        const char* what;
    };
    // A frame longer than the view can't fit, so its first tile decides. At 192 that tile still
    // lies inside a view of 200 and the origin stays, while at 200 it is out and the origin jumps
    // to the frame's start.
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
        // This holds the table to the rule as well: an expected origin that is not a multiple of 8
        // fails here even if the function returns it.
        EXPECT_EQ(follow_span(c.origin, c.view, c.start, c.length) % 8, 0u) << c.what;
    }
}

TEST(View, FollowsBothAxesAndKeepsEveryPartOfALargePictureReachable) {
    SelectionView frame;
    ViewOrigin view{};
    // Walk the frame right and down across a picture much larger than the
    // screen: the frame must be inside the view after every step.
    for (uint32_t step = 0; step < 200; ++step) {
        // The frame moves right on every step but down only on every second one, since step / 2
        // drops the remainder. The two axes therefore leave the view at different steps.
        frame.x = static_cast<uint16_t>(8 * step);
        frame.y = static_cast<uint16_t>(8 * (step / 2));
        view = follow_frame(view, 320, 200, frame);
        // ASSERT ends the walk at the first step that loses the frame. Each view is computed from
        // the one before, so later steps would only repeat the failure.
        ASSERT_LE(view.x, frame.x);
        ASSERT_LE(view.y, frame.y);
        ASSERT_LE(frame.x + 8u, view.x + 320u);
        ASSERT_LE(frame.y + 8u, view.y + 200u);
    }
    // The last step is 199, with the frame at (1592, 792). Its far edges are 1600 and 800, and
    // taking off 320 and 200 leaves 1280 and 600.
    EXPECT_EQ(view, (ViewOrigin{1280, 600}));
}

TEST(View, ReadsTheModelAtTheOriginAndZeroPastItsEnd) {
    screen.set_mode(kGraphicsMode);
    screen.put(330, 210, 7);
    screen.put(65535, 65535, 9);
    // View coordinates are added to the origin: 320 + 10 and 200 + 10 reach the pixel put at (330,
    // 210).
    EXPECT_EQ(view_pixel(screen, {320, 200}, 10, 10), 7);
    EXPECT_EQ(view_pixel(screen, {65528, 65528}, 7, 7), 9);
    // 65528 + 8 is 65536, one past the last coordinate. The sum has to be made wider than 16 bits,
    // or it would wrap round to column 0.
    EXPECT_EQ(view_pixel(screen, {65528, 65528}, 8, 7), 0);
    EXPECT_EQ(view_pixel(screen, {65528, 65528}, 7, 8), 0);
    screen.set_mode(kTextMode);
}

TEST(TerminalView, KeepsTheLastLineForTheStatus) {
    struct Case {
        uint32_t columns, lines, view_columns, view_rows;
    };
    // One line goes to the status. A terminal of 0 lines must give 0 rows, because an unsigned 0 -
    // 1 would wrap to a huge count.
    const Case cases[] = {{80, 24, 80, 23}, {400, 120, 400, 119}, {320, 113, 320, 112}, {10, 1, 10, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const TerminalView view = terminal_view_size(c.columns, c.lines);
        EXPECT_EQ(view.columns, c.view_columns) << c.columns << "x" << c.lines;
        EXPECT_EQ(view.rows, c.view_rows) << c.columns << "x" << c.lines;
    }
}

TEST(View, TheWheelStopsWhereThePicturesEdgeMeetsTheViewsEdge) {
    struct Case {
        uint32_t origin;
        int tiles;
        uint32_t view, picture, expected;
        const char* what;
    };
    // A step is 8 pixels per tile, and the stop is the picture less the view, or 0 if the picture
    // is smaller. From 701 one tile would reach 709, but 1025 - 320 stops it at 705. An origin
    // already past the stop, such as 800 against 704, is not pulled back by a forward step.
    const Case cases[] = {
        {0, 2, 320, 1024, 16, "two tiles on"},
        {696, 2, 320, 1024, 704, "a step past the edge: stops with the picture's end at the view's end"},
        {704, 2, 320, 1024, 704, "at the stop: stays"},
        {701, 1, 320, 1025, 705, "an edge inside a tile: the view's end on it exactly"},
        {0, 2, 320, 256, 0, "a picture narrower than the view: no scroll"},
        {16, -3, 320, 1024, 0, "back: stops at 0"},
        {800, 2, 320, 1024, 800, "past the stop (the view followed the frame): no further out"},
        {800, -2, 320, 1024, 784, "past the stop: back as usual"},
        {65520, 5, 8, 65536, 65528, "the plane's end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scroll_span(c.origin, c.tiles, c.view, c.picture), c.expected) << c.what;
    }
    SelectionView frame;
    frame.picture_width = 1024;
    frame.picture_height = 512;
    // Across, 696 + 16 is 712 and stops at 1024 - 320 = 704. Down, 50 tiles are 400 pixels and
    // stop at 512 - 224 = 288.
    EXPECT_EQ(scroll_view({696, 0}, 2, 50, 320, 224, frame), (ViewOrigin{704, 288})) << "both axes, each its own stop";
}

TEST(WindowGeometry, TheViewFillsTheWindowAtTheZoomAboveTheBar) {
    struct Case {
        int width, height, zoom, bar;
        WindowView expected;
    };
    // The bar comes off the height before the division by the zoom, and remainders are dropped:
    // (622 - 20) / 3 is 200. A window of height 10 under a bar of 20 has nothing left, so the
    // result is held at 1.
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

TEST(WindowGeometry, StartsLargeEnoughForThePictureAndAGenesisScreen) {
    struct Case {
        int usable_w, usable_h;
        uint32_t picture_w, picture_h;
        WindowStart expected;
        const char* what;
    };
    // Heights include the bar of 20: 692 is 224 x 3 + 20. The zoom is then the largest at which
    // the picture fits that window: for 128 x 96, 960 / 128 allows 7 and 672 / 96 allows 7. The
    // oversized picture gets 1632 of 1920 and 892 of 1050, both 85 per cent rounded down.
    const Case cases[] = {
        {1280, 1024, 32, 16, {16, 960, 692}, "small picture: one Genesis screen, 320x224 at x3, filled at x16"},
        {1280, 1024, 128, 96, {7, 960, 692}, "a small sheet fills the window at x7, not x3"},
        {1280, 1024, 1024, 512, {1, 1024, 532}, "1024x512 map: whole at x1"},
        {1920, 1050, 256, 256, {3, 960, 788}, "sprite sheet: its bottom row in view"},
        {3840, 2160, 320, 224, {8, 2560, 1812}, "large desktop: a large zoom"},
        {1920, 1050, 4096, 4096, {1, 1632, 892}, "larger than the desktop: x1, as much as fits"},
        {0, 0, 0, 0, {1, 320, 244}, "no desktop known: 320x224 at x1"},
    };
    for (const Case& c : cases) {
        const WindowStart start = window_start(c.usable_w, c.usable_h, c.picture_w, c.picture_h, 20);
        EXPECT_EQ(start, c.expected) << c.what;
        const WindowView view = window_view(start.width, start.height, start.zoom, 20);
        // The 4096-pixel picture is left out, as it can't be whole in view even at x1.
        if (c.picture_w <= 1024) {
            EXPECT_GE(view.width, c.picture_w) << c.what << ": the whole picture in view";
            EXPECT_GE(view.height, c.picture_h) << c.what;
            EXPECT_GE(start.width, 320) << c.what << ": at least one Genesis screen";
            EXPECT_GE(start.height - 20, 224) << c.what;
        }
    }
}

TEST(WindowGeometry, TheZoomStepsDownUntilTheWholeFrameFits) {
    struct Case {
        int zoom, area_w, area_h;
        uint32_t frame_w, frame_h;
        int expected;
        const char* what;
    };
    // At x3 the first area shows (620 - 20) / 3 = 200 rows, too few for 224, while x2 shows 300.
    // In the fourth row the height decides: 480 / 12 is exactly 40, and x13 would show only 36.
    const Case cases[] = {
        {3, 960, 620, 320, 224, 2, "a Genesis screen in a 320x200 view: one step down"},
        {3, 960, 692, 320, 224, 3, "it fits: the zoom stays"},
        {4, 960, 692, 8, 8, 4, "a small frame: stays"},
        {16, 640, 500, 40, 40, 12, "several steps at once, to the largest that fits"},
        {3, 960, 692, 1024, 512, 1, "never below x1, even when it does not fit there"},
        {1, 100, 100, 8, 8, 1, "at x1 already"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_zoom(c.zoom, c.area_w, c.area_h, 20, c.frame_w, c.frame_h), c.expected) << c.what;
    }
}

TEST(WindowGeometry, ZoomKeepsThePixelUnderThePointer) {
    struct Case {
        uint32_t origin;
        int pointer, from, to;
        uint32_t expected;
    };
    // The new origin is the old one plus pointer / from less pointer / to, each division rounded
    // down: 0 + 50 - 33 is 17. The last row would give 5 + 100 - 400, below zero, and is held at
    // 0.
    const Case cases[] = {
        {0, 100, 2, 3, 17}, {17, 100, 3, 2, 0}, {40, 10, 1, 4, 48}, {64, 0, 2, 3, 64}, {5, 400, 4, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t origin = zoom_anchor(c.origin, c.pointer, c.from, c.to);
        EXPECT_EQ(origin, c.expected) << c.origin << " " << c.pointer << " x" << c.from << " to x" << c.to;
        // At origin 0 the result may have been held there, and then the pixel under the pointer
        // does change, so only other origins are checked.
        if (origin > 0) {
            EXPECT_EQ(origin + c.pointer / c.to, c.origin + c.pointer / c.from) << "the same pixel under it";
        }
    }
}

// The fixture for drawing: a 32 x 16 picture of colour 1 (dark red) with
// its first column in colour 2 (light grey).
class DrawView : public ::testing::Test {
protected:
    void SetUp() override {
        screen.set_mode(kGraphicsMode);
        screen.set_colour(1, {32, 0, 0});
        screen.set_colour(2, {48, 48, 48});
        for (uint16_t y = 0; y < 16; ++y) {
            // The light first column gives the grid and outline tests a light and a dark colour to
            // draw over.
            for (uint16_t x = 0; x < 32; ++x) screen.put(x, y, x == 0 ? 2 : 1);
        }
        frame.x = 0;
        frame.y = 8;
        frame.width = frame.height = 8;
        frame.picture_width = 32;
        frame.picture_height = 16;
    }
    // The model is shared by all tests in the file, so the mode is put back after each one.
    void TearDown() override { screen.set_mode(kTextMode); }
    // The 40 must match the view width passed in draw, and image holds pixels only once draw has
    // run.
    Rgb8 at(uint32_t x, uint32_t y) const { return image[y * 40 + x]; }
    // The 40 x 20 view is larger than the 32 x 16 picture, so a margin past its right and bottom
    // edges is drawn too.
    void draw(ViewMarks marks) { draw_view(screen, {0, 0}, 40, 20, frame, marks, image); }

    SelectionView frame;
    std::vector<Rgb8> image;
    const Rgb8 red = colour_to_rgb8({32, 0, 0}), grey = colour_to_rgb8({48, 48, 48});
    const Rgb8 black{0, 0, 0};
};

TEST_F(DrawView, ExportedBlocksAreAmberOutlinesWithTheirNumberAndGoWithTheirToggle) {
    frame.blocks = {{8, 0, 16, 8, 3}, {24, 8, 8, 8, 12}};
    draw({});
    struct Case {
        uint32_t x, y;
        Rgb8 expected;
        const char* what;
    };
    // A block at 8 of width 16 ends at column 23. Its plate starts one pixel inside the corner and
    // the digits one further, so the 3 covers columns 10 to 12. For the block at (24, 8) the
    // digits start at (26, 10), which puts the 1's stem at 27 and the 2 at 30.
    const Case cases[] = {
        {8, 0, kBlockColour, "the block's corner"},
        {23, 7, kBlockColour, "its far corner"},
        {16, 7, kBlockColour, "its bottom edge"},
        {20, 4, red, "inside, past the plate: the picture"},
        {9, 1, kBlockColour, "the plate's corner"},
        {10, 2, black, "the 3's top bar"},
        {10, 3, kBlockColour, "beside the 3's right stroke"},
        {12, 3, black, "the 3's right stroke"},
        {27, 10, black, "the second block's number: the 1's stem"},
        {30, 10, black, "and its 2"},
        {7, 0, red, "left of the block"},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(at(c.x, c.y), c.expected)) << c.what;
    // Toggled off, or undone (gone from the list): the picture again.
    draw({.outlines = false, .grid = false});
    EXPECT_TRUE(same(at(8, 0), red));
    // Only the last block, number 12, goes; the first must still be outlined afterwards.
    frame.blocks.pop_back();
    draw({});
    EXPECT_TRUE(same(at(24, 8), red)) << "an undone block leaves no trace";
    EXPECT_TRUE(same(at(8, 0), kBlockColour));
}

TEST_F(DrawView, TheFramesEdgeStaysOverABlockAndTheGridMarksTileLinesOnThePicture) {
    // Right after an export the block and the frame are one rectangle: the
    // frame's dots and outline show, not the block's line.
    frame.blocks = {{0, 8, 8, 8, 0}};
    draw({.outlines = true, .grid = true});
    EXPECT_TRUE(same(at(0, 8), grey)) << "the plane's own dot";
    EXPECT_TRUE(same(at(1, 8), Rgb8{255, 255, 255})) << "the outline between dots, over dark red";
    EXPECT_TRUE(same(at(1, 9), kBlockColour)) << "the number's plate inside the frame";
    // The grid: tile lines halfway to black or white, only on the picture.
    EXPECT_TRUE(same(at(16, 3), Rgb8{uint8_t((red.red + 255) / 2), 127, 127})) << "a column line over dark red";
    // Column 0 is a tile line as well, and row 3 lies above the frame, which starts at row 8, so
    // only the grid alters this pixel. Dark colours are averaged with 255 and light ones halved.
    EXPECT_TRUE(same(at(0, 3), Rgb8{uint8_t(grey.red / 2), uint8_t(grey.green / 2), uint8_t(grey.blue / 2)}))
        << "over light grey, towards black";
    EXPECT_TRUE(same(at(17, 3), red)) << "between the lines";
    EXPECT_TRUE(same(at(33, 3), Rgb8{0, 0, 0})) << "past the picture: dimmed, no grid";
    draw({});
    EXPECT_TRUE(same(at(16, 3), red)) << "the grid is off by default";
}

// A repeatable run of numbers below a bound, so a failing step can be replayed.
class Draws {
public:
    explicit Draws(uint32_t seed) : seed_(seed) {}
    uint32_t operator()(uint32_t below) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) % below;
    }

private:
    uint32_t seed_;
};

}  // namespace

// "a" plays the blocks of the frame's size in the frame: the block's pixels
// in the Genesis's colours, its colour 0 the backdrop, the frame's edge
// still over them; the picture round it stays.
TEST_F(DrawView, TheAnimationShowsTheBlockInTheFrameOverTheBackdrop) {
    screen.set_colour(0, {16, 32, 48});
    screen.put(9, 1, 0);  // colour 0 inside the block at (8, 0)
    frame.x = 16;
    frame.y = 8;
    ViewMarks marks;
    marks.animation = {true, 8, 0};
    draw(marks);
    const Palette8 genesis = shown_palette(screen, true);
    EXPECT_TRUE(same(at(17 + 0, 8 + 1), backdrop_colour(screen))) << "the block's colour 0";
    EXPECT_TRUE(same(backdrop_colour(screen), genesis[0]));
    EXPECT_TRUE(same(at(19, 11), genesis[1]));
    EXPECT_TRUE(same(at(13, 11), red)) << "left of the frame: the picture";
    EXPECT_TRUE(same(at(8, 1), red)) << "the block itself stays where it is";
}

// The marks a display keeps while blocks come and go: each plate where a
// layout from nothing puts it, each part of the view drawn as the whole
// view is, and the marks a part visits exactly the outlines that show in it
// (one of a rectangle drawn again later does not) and the plates in it.
TEST(BlockMarks, KeptThroughExportsAndUndosTheyMatchALayoutFromNothing) {
    std::vector<BlockOutline> blocks;
    BlockMarks kept;
    Draws next(40);
    uint16_t number = 0;
    for (int step = 0; step < 400; ++step) {
        if (!blocks.empty() && next(4) == 0) {
            blocks.pop_back();
            --number;
        } else {
            // Often the same few rectangles again, as repeated Enters make them; some large.
            const uint16_t x = static_cast<uint16_t>(8 * next(40)), y = static_cast<uint16_t>(8 * next(40));
            const uint16_t side = static_cast<uint16_t>(8 * (next(4) == 0 ? 1 + next(60) : 1 + next(3)));
            blocks.push_back(next(3) == 0 ? BlockOutline{16, 16, 8, 8, number} : BlockOutline{x, y, side, side, number});
            ++number;
        }
        kept.update(blocks);
        if (step % 50 != 49) continue;
        const BlockMarks fresh(blocks);
        ASSERT_EQ(kept.plates(), fresh.plates()) << "step " << step;
        for (int probe = 0; probe < 200; ++probe) {
            // Large parts, and thin ones that meet a single edge.
            const PlaneRect part{next(400), next(400), 1 + next(probe % 2 == 0 ? 200 : 8), 1 + next(probe % 3 == 0 ? 200 : 8)};
            std::vector<uint32_t> outlines, plates, want_outlines, want_plates;
            kept.meeting(part, outlines, plates);
            const auto meets = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
                return w > 0 && h > 0 && x < int64_t{part.x} + part.width && part.x < x + w &&
                       y < int64_t{part.y} + part.height && part.y < y + h;
            };
            for (uint32_t i = 0; i < blocks.size(); ++i) {
                const BlockOutline& b = blocks[i];
                const bool again = std::any_of(blocks.begin() + i + 1, blocks.end(), [&](const BlockOutline& later) {
                    return later.x == b.x && later.y == b.y && later.width == b.width && later.height == b.height;
                });
                // The outline's two lines along each edge.
                const bool shows = meets(b.x, b.y, b.width, 2) || meets(b.x, b.y + b.height - 2, b.width, 2) ||
                                   meets(b.x, b.y, 2, b.height) || meets(b.x + b.width - 2, b.y, 2, b.height);
                if (shows && !again) want_outlines.push_back(i);
                const PlaneRect& p = fresh.plates()[i];
                if (meets(p.x, p.y, p.width, p.height)) want_plates.push_back(i);
            }
            // Cells may hand over an outline near the part but not in it; drawing clips it.
            for (const uint32_t i : want_outlines) {
                EXPECT_TRUE(std::binary_search(outlines.begin(), outlines.end(), i)) << "outline " << i << " missed";
            }
            for (const uint32_t i : outlines) {
                const BlockOutline& b = blocks[i];
                EXPECT_FALSE(std::any_of(blocks.begin() + i + 1, blocks.end(), [&](const BlockOutline& later) {
                    return later.x == b.x && later.y == b.y && later.width == b.width && later.height == b.height;
                })) << "outline " << i << " is drawn again later";
            }
            EXPECT_EQ(plates, want_plates);
        }
        // The view drawn a part at a time with the kept marks is the view drawn whole.
        screen.set_mode(kGraphicsMode);
        SelectionView view;
        view.picture_width = view.picture_height = 400;
        view.width = view.height = 0;
        view.blocks = blocks;
        std::vector<Rgb8> whole, parts(400 * 400);
        draw_view(screen, {0, 0}, 400, 400, view, {}, whole);
        kept.update(view.blocks);
        for (uint32_t y = 0; y < 400; y += 96) {
            for (uint32_t x = 0; x < 400; x += 112) {
                draw_view_part(screen, {0, 0}, 400, 400, view, {}, &kept, {x, y, 112, 96}, parts);
            }
        }
        screen.set_mode(kTextMode);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), parts.begin(), [](Rgb8 a, Rgb8 b) {
            return a.red == b.red && a.green == b.green && a.blue == b.blue;
        })) << "step " << step;
    }
}

// A pile of blocks at one place, as repeated Enters of a frame left where it
// is make them, with other blocks and undos among them and numbers whose
// plates grow wider and narrower: a plate below its block is in the first
// row there that no earlier plate meets, and plates never meet.
TEST(BlockMarks, APlateBelowItsBlockTakesTheFirstFreeRow) {
    std::vector<BlockOutline> blocks;
    BlockMarks kept;
    Draws next(7);
    for (int step = 0; step < 1500; ++step) {
        const int roll = static_cast<int>(next(20));
        if (!blocks.empty() && roll == 0) {
            blocks.pop_back();
        } else {
            // Numbers jump now and then (an append, another run), so plates change width both ways.
            const uint16_t number = static_cast<uint16_t>(roll == 1 ? (next(2) == 0 ? next(10) : next(20000)) : blocks.size() * 7);
            const bool pile = roll > 4;
            const uint16_t side = static_cast<uint16_t>(pile ? 8 : 8 * (1 + next(3)));
            const uint16_t x = static_cast<uint16_t>(pile ? 8 : 8 * next(6)), y = static_cast<uint16_t>(pile ? 0 : 8 * next(6));
            if (roll == 2) {
                // Right of the pile's column, low down: their plates meet a wide plate of the pile, not a narrow one.
                blocks.push_back({16, static_cast<uint16_t>(8 * next(150)), 8, 8, number});
            } else {
                blocks.push_back({x, y, side, side, number});
            }
        }
        kept.update(blocks);
    }
    const std::vector<PlaneRect>& plates = kept.plates();
    ASSERT_EQ(plates.size(), blocks.size());
    const auto meet = [](const PlaneRect& a, const PlaneRect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    int below = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const BlockOutline& b = blocks[i];
        const PlaneRect& p = plates[i];
        for (std::size_t j = 0; j < i; ++j) ASSERT_FALSE(meet(p, plates[j])) << "plates " << j << " and " << i;
        if (p.y + p.height <= uint32_t{b.y} + b.height) continue;
        ++below;
        ASSERT_EQ(p.x, b.x + 1u) << "block " << i;
        // Every row from the first below the block up to the plate's is taken.
        uint32_t row = b.y + 1u;
        while (row + p.height <= uint32_t{b.y} + b.height) row += p.height;
        for (; row < p.y; row += p.height) {
            const PlaneRect tried{p.x, row, p.width, p.height};
            EXPECT_TRUE(std::any_of(plates.begin(), plates.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const PlaneRect& q) { return meet(tried, q); }))
                << "block " << i << ": row " << row << " was free, its plate went to row " << p.y;
        }
    }
    EXPECT_GT(below, 500) << "the pile should put most plates below their blocks";
}
