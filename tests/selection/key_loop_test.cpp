// The key commands' effects on the frame, in process.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "output/tile_export.h"
#include "picture/picture_loader.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_frame.h"
#include "selection/selection_state.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

class KeyLoopTest : public testing::Test {
protected:
    void start(uint32_t width, uint32_t height, bool sprite = false) {
        reset_run_state();
        run_options.sprite_mode = sprite;
        info_header.biWidth = width;
        info_header.biHeight = height;
        set_video_mode(kGraphicsMode);
        size_limits = compute_size_limits(info_header, sprite);
        block_number = 0;
        reset_frame();
    }
    void keys(std::string_view codes) {
        for (char c : codes) handle_key(static_cast<uint8_t>(c), base);
    }
    BaseName base{make_temp_dir() + "/", "PIC"};
};

TEST_F(KeyLoopTest, MovesStopAtThePicturesLastTile) {
    // "M" and "K" walk the width, "P" and "H" the height; a height stored
    // top-down (negative) counts by its magnitude.
    struct Case {
        uint32_t width, height;
        uint16_t last_x, last_y;
    };
    const Case cases[] = {
        {8, 8, 0, 0},     {16, 8, 8, 0},    {100, 8, 96, 0},   {320, 8, 312, 0},
        {5, 8, 0, 0},     {0, 8, 0, 0},     {9, 8, 8, 0},      {17, 8, 16, 0},
        {8, 100, 0, 96},  {8, 9, 0, 8},     {8, 0, 0, 0},      {8, 5, 0, 0},
        {8, static_cast<uint32_t>(-100), 0, 96},               {8, static_cast<uint32_t>(-17), 0, 16},
        {8, static_cast<uint32_t>(-8), 0, 0},                  {40, 24, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << static_cast<int32_t>(c.height));
        start(c.width, c.height);
        keys(std::string(50, 'M'));
        keys(std::string(50, 'P'));
        EXPECT_EQ(selection_frame.x, c.last_x);
        EXPECT_EQ(selection_frame.y, c.last_y);
        keys(std::string(60, 'K'));
        keys(std::string(60, 'H'));
        EXPECT_EQ(selection_frame.x, 0);
        EXPECT_EQ(selection_frame.y, 0);
    }
}

TEST_F(KeyLoopTest, SizeKeysStepAndWrapThroughWholeTiles) {
    struct Case {
        uint32_t side;
        bool sprite;
        std::string keys;
        uint16_t width;
    };
    const Case cases[] = {
        {32, false, "r", 16},     {32, false, "rrr", 32},   {32, false, "rrrr", 8},  {32, false, "t", 32},
        {32, false, "tt", 24},    {32, false, "tttt", 8},   {100, true, "t", 40},    {40, true, "t", 32},
        {8, false, "r", 8},       {8, false, "t", 8},       {5, false, "t", 8},      {5, false, "r", 8},
        {20, false, "t", 24},     {20, false, "rr", 24},    {20, false, "rrr", 8},   {0, false, "t", 8},
        {65528, false, "t", 65528},
    };
    for (const Case& c : cases) {
        start(c.side, c.side, c.sprite);
        keys(c.keys);
        EXPECT_EQ(selection_frame.width, c.width) << c.side << " " << c.keys;
        // The height keys behave alike.
        std::string height_keys = c.keys;
        for (char& k : height_keys) k = k == 'r' ? 'f' : 'g';
        keys(height_keys);
        EXPECT_EQ(selection_frame.height, c.width) << c.side << " " << height_keys;
    }
}

TEST_F(KeyLoopTest, ColourKeysWrapAndRepaint) {
    start(64, 64);
    keys("-");
    EXPECT_EQ(selection_frame.colour, 15);
    EXPECT_EQ(read_pixel(2, 0), 15);
    keys("+");
    EXPECT_EQ(selection_frame.colour, 0);
    keys("++++");
    EXPECT_EQ(read_pixel(0, 6), 4);
}

TEST_F(KeyLoopTest, OtherKeysChangeNothing) {
    start(64, 64);
    keys("rf+M");
    const SelectionFrame before = selection_frame;
    const uint64_t generation = screen.generation();
    keys(std::string("hkmpRTFGs 0123456789\b\t\x3b\x01\xff", 26));
    keys("HK");  // at the top-left edge these do nothing either... after one M, K moves back
    EXPECT_EQ(selection_frame.x, 0);
    EXPECT_EQ(selection_frame.width, before.width);
    EXPECT_EQ(selection_frame.height, before.height);
    EXPECT_EQ(selection_frame.colour, before.colour);
    EXPECT_NE(screen.generation(), generation);  // only the K move repainted
    const uint64_t still = screen.generation();
    keys(std::string("hkmpRTFG", 8));
    keys("HK");
    EXPECT_EQ(screen.generation(), still);
}

TEST_F(KeyLoopTest, EscAndEndOfInputEndTheLoopWithTheFrameErased) {
    start(16, 16);
    write_pixel(0, 0, 0);
    selection_frame.colour = 7;
    set_frame_geometry(8, 8, 0, 0);
    EXPECT_EQ(read_pixel(2, 0), 7);
    EXPECT_FALSE(handle_key(27, base));
    EXPECT_EQ(read_pixel(2, 0), 0);
    start(16, 16);
    EXPECT_FALSE(handle_key(-1, base));
}

}  // namespace
