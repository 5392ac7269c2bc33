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
    write_pixel(7, 10, 10);
    write_pixel(7, 5000, 40000);
    set_video_mode(kGraphicsMode);
    for (uint16_t row = 0; row < kScreenHeight; ++row)
        for (uint16_t column = 0; column < kScreenWidth; ++column) ASSERT_EQ(read_pixel(column, row), 0);
    EXPECT_EQ(read_pixel(5000, 40000), 0);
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
        write_pixel(c.colour, c.column, c.row);
        EXPECT_EQ(read_pixel(c.column, c.row), c.colour) << c.column << "," << c.row;
    }
    write_pixel(2, 319, 199);
    EXPECT_EQ(read_pixel(319, 199), 2);  // a second write replaces
    write_pixel(0x1FF, 1, 1);            // only the low 8 bits are stored
    EXPECT_EQ(read_pixel(1, 1), 0xFF);   // and read back zero-extended
    EXPECT_EQ(read_pixel(2, 1), 0);
}

TEST_F(ScreenModelTest, FarReadsAndZeroWritesCostNoStorage) {
    for (uint32_t row = 0; row < 65536; row += 97) {
        EXPECT_EQ(read_pixel(static_cast<uint16_t>(row), static_cast<uint16_t>(row)), 0);
        write_pixel(0, static_cast<uint16_t>(row), static_cast<uint16_t>(row));
    }
    EXPECT_EQ(screen.sparse_bytes(), 0u);
    write_pixel(1, 40000, 40000);
    EXPECT_EQ(screen.sparse_bytes(), ScreenModel::kPageBytes);
}

TEST_F(ScreenModelTest, WideningTheAreaKeepsEveryPixel) {
    write_pixel(3, 10, 10);
    write_pixel(4, 500, 300);    // outside the screen: a page
    write_pixel(5, 5000, 5000);  // outside the new area too
    screen.reserve_area(1024, 512);
    EXPECT_EQ(screen.area_width(), 1024u);
    EXPECT_EQ(read_pixel(10, 10), 3);
    EXPECT_EQ(read_pixel(500, 300), 4);
    EXPECT_EQ(read_pixel(5000, 5000), 5);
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

// Two and 200 bytes of packed pixels; the longer row reaches past the
// 320-column area.
const uint8_t kShortRow[2] = {0x12, 0x34};
const uint8_t kLongRow[200] = {0x56};

// A display redraws only when the generation moved, so every operation that
// changes what is shown must move it, and reading must not (a display's own
// reads would otherwise make it redraw for ever).
TEST_F(ScreenModelTest, GenerationMovesWithEveryVisibleChange) {
    struct Case {
        const char* operation;
        void (*run)();
        bool moves;
    };
    const Case cases[] = {
        {"write_pixel on the screen", [] { write_pixel(1, 3, 3); }, true},
        {"write_pixel far out", [] { write_pixel(1, 40000, 50000); }, true},
        {"nibble row inside the area", [] { screen.put_nibble_row(5, kShortRow, 2); }, true},
        {"nibble row past the area", [] { screen.put_nibble_row(6, kLongRow, 200); }, true},
        {"nibble row below the area", [] { screen.put_nibble_row(900, kShortRow, 2); }, true},
        {"set_dac_colour", [] { set_dac_colour(4, 10, 20, 30); }, true},
        {"set_video_mode to text", [] { set_video_mode(kTextMode); }, true},
        {"set_video_mode to graphics", [] { set_video_mode(kGraphicsMode); }, true},
        {"read_pixel", [] { (void)read_pixel(3, 3); }, false},
        {"read_pixel far out", [] { (void)read_pixel(40000, 50000); }, false},
        {"colour and mode", [] { (void)screen.colour(4); (void)screen.mode(); }, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = screen.generation();
        c.run();
        EXPECT_EQ(screen.generation() != before, c.moves) << c.operation;
    }
}

}  // namespace
