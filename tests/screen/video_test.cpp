// The screen model behind the four video operations.
#include <gtest/gtest.h>

#include "screen/video.h"

using namespace veltrin;

namespace {

class ScreenModelTest : public testing::Test {
protected:
    void SetUp() override { set_video_mode(kGraphicsMode); }
};

TEST_F(ScreenModelTest, GraphicsModeStartsAllZero) {
    write_pixel(0, 7, 10, 10);
    write_pixel(0, 7, 5000, 40000);
    set_video_mode(kGraphicsMode);
    for (uint16_t row = 0; row < kScreenHeight; ++row)
        for (uint16_t column = 0; column < kScreenWidth; ++column) ASSERT_EQ(read_pixel(0, column, row), 0);
    EXPECT_EQ(read_pixel(0, 5000, 40000), 0);
    EXPECT_EQ(screen.mode(), kGraphicsMode);
    set_video_mode(kTextMode);
    EXPECT_EQ(screen.mode(), kTextMode);
}

TEST_F(ScreenModelTest, PixelsReadBackAnywhereInThePlane) {
    struct Case {
        uint16_t column, row, colour;
    };
    const Case cases[] = {{319, 199, 9}, {0, 0, 15}, {320, 0, 3}, {0, 200, 4},
                          {65535, 65535, 5}, {1000, 30000, 6}, {65535, 0, 1}};
    for (const Case& c : cases) {
        write_pixel(0, c.colour, c.column, c.row);
        EXPECT_EQ(read_pixel(0, c.column, c.row), c.colour) << c.column << "," << c.row;
    }
    write_pixel(0, 2, 319, 199);
    EXPECT_EQ(read_pixel(0, 319, 199), 2);  // a second write replaces
    write_pixel(0, 0x1FF, 1, 1);            // only the low 8 bits are stored
    EXPECT_EQ(read_pixel(0, 1, 1), 0xFF);   // and read back zero-extended
    EXPECT_EQ(read_pixel(0, 2, 1), 0);
}

TEST_F(ScreenModelTest, FarReadsAndZeroWritesCostNoStorage) {
    for (uint32_t row = 0; row < 65536; row += 97) {
        EXPECT_EQ(read_pixel(0, static_cast<uint16_t>(row), static_cast<uint16_t>(row)), 0);
        write_pixel(0, 0, static_cast<uint16_t>(row), static_cast<uint16_t>(row));
    }
    EXPECT_EQ(screen.sparse_bytes(), 0u);
    write_pixel(0, 1, 40000, 40000);
    EXPECT_EQ(screen.sparse_bytes(), 4096u);
}

TEST_F(ScreenModelTest, WideningTheAreaKeepsEveryPixel) {
    write_pixel(0, 3, 10, 10);
    write_pixel(0, 4, 500, 300);    // outside the screen: a page
    write_pixel(0, 5, 5000, 5000);  // outside the new area too
    screen.reserve_area(1024, 512);
    EXPECT_EQ(screen.area_width(), 1024u);
    EXPECT_EQ(read_pixel(0, 10, 10), 3);
    EXPECT_EQ(read_pixel(0, 500, 300), 4);
    EXPECT_EQ(read_pixel(0, 5000, 5000), 5);
}

TEST_F(ScreenModelTest, ColourTable) {
    set_dac_colour(1, 63, 0, 0);
    Rgb8 red = colour_to_rgb8(screen.colour(1));
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);
    set_dac_colour(2, 32, 1, 0x140);  // 6 bits are kept
    Rgb6 c = screen.colour(2);
    EXPECT_EQ(c.red, 32);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(component_to_8bit(32), 130);
    EXPECT_EQ(component_to_8bit(1), 4);
    set_video_mode(kGraphicsMode);  // a mode switch resets the table
    EXPECT_EQ(screen.colour(1).red, 0);
}

TEST_F(ScreenModelTest, GenerationTellsFrontEndsOfChanges) {
    uint64_t before = screen.generation();
    write_pixel(0, 1, 3, 3);
    EXPECT_NE(screen.generation(), before);
}

}  // namespace
