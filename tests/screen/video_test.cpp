// The screen model behind the four video operations.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "screen/video.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

class ScreenModelTest : public testing::Test {
protected:
    void SetUp() override { set_video_mode(screen, kGraphicsMode); }
};

TEST_F(ScreenModelTest, GraphicsModeStartsAllZero) {
    write_pixel(screen, 7, 10, 10);
    write_pixel(screen, 7, 5000, 40000);
    set_video_mode(screen, kGraphicsMode);
    for (uint16_t row = 0; row < kScreenHeight; ++row)
        for (uint16_t column = 0; column < kScreenWidth; ++column) ASSERT_EQ(read_pixel(screen, column, row), 0);
    EXPECT_EQ(read_pixel(screen, 5000, 40000), 0);
    EXPECT_EQ(screen.mode(), kGraphicsMode);
    set_video_mode(screen, kTextMode);
    EXPECT_EQ(screen.mode(), kTextMode);
}

TEST_F(ScreenModelTest, PixelsReadBackAnywhereInThePlane) {
    struct Case {
        uint16_t column, row, colour;
    };
    const Case cases[] = {{319, 199, 9}, {0, 0, 15}, {320, 0, 3}, {0, 200, 4},
                          {65535, 65535, 5}, {1000, 30000, 6}, {65535, 0, 1}};
    for (const Case& c : cases) {
        write_pixel(screen, c.colour, c.column, c.row);
        EXPECT_EQ(read_pixel(screen, c.column, c.row), c.colour) << c.column << "," << c.row;
    }
    write_pixel(screen, 2, 319, 199);
    EXPECT_EQ(read_pixel(screen, 319, 199), 2);  // a second write replaces
    write_pixel(screen, 0x1FF, 1, 1);            // only the low 8 bits are stored
    EXPECT_EQ(read_pixel(screen, 1, 1), 0xFF);   // and read back zero-extended
    EXPECT_EQ(read_pixel(screen, 2, 1), 0);
}

TEST_F(ScreenModelTest, FarReadsAndZeroWritesCostNoStorage) {
    for (uint32_t row = 0; row < 65536; row += 97) {
        EXPECT_EQ(read_pixel(screen, static_cast<uint16_t>(row), static_cast<uint16_t>(row)), 0);
        write_pixel(screen, 0, static_cast<uint16_t>(row), static_cast<uint16_t>(row));
    }
    EXPECT_EQ(screen.sparse_bytes(), 0u);
    write_pixel(screen, 1, 40000, 40000);
    EXPECT_EQ(screen.sparse_bytes(), ScreenModel::kPageBytes);
}

TEST_F(ScreenModelTest, WideningTheAreaKeepsEveryPixel) {
    write_pixel(screen, 3, 10, 10);
    write_pixel(screen, 4, 500, 300);    // outside the screen: a page
    write_pixel(screen, 5, 5000, 5000);  // outside the new area too
    screen.reserve_area(1024, 512);
    EXPECT_EQ(screen.area_width(), 1024u);
    EXPECT_EQ(read_pixel(screen, 10, 10), 3);
    EXPECT_EQ(read_pixel(screen, 500, 300), 4);
    EXPECT_EQ(read_pixel(screen, 5000, 5000), 5);
}

TEST_F(ScreenModelTest, ColourTable) {
    set_dac_colour(screen, 1, 63, 0, 0);
    Rgb8 red = colour_to_rgb8(screen.colour(1));
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);
    set_dac_colour(screen, 2, 32, 1, 0x140);  // 6 bits are kept
    Rgb6 c = screen.colour(2);
    EXPECT_EQ(c.red, 32);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(component_to_8bit(32), 130);
    EXPECT_EQ(component_to_8bit(1), 4);
    set_video_mode(screen, kGraphicsMode);  // a mode switch resets the table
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
        {"write_pixel on the screen", [] { write_pixel(screen, 1, 3, 3); }, true},
        {"write_pixel far out", [] { write_pixel(screen, 1, 40000, 50000); }, true},
        {"nibble row inside the area", [] { screen.put_nibble_row(5, kShortRow, 2); }, true},
        {"nibble row past the area", [] { screen.put_nibble_row(6, kLongRow, 200); }, true},
        {"nibble row below the area", [] { screen.put_nibble_row(900, kShortRow, 2); }, true},
        {"set_dac_colour", [] { set_dac_colour(screen, 4, 10, 20, 30); }, true},
        {"set_video_mode to text", [] { set_video_mode(screen, kTextMode); }, true},
        {"set_video_mode to graphics", [] { set_video_mode(screen, kGraphicsMode); }, true},
        {"read_pixel", [] { (void)read_pixel(screen, 3, 3); }, false},
        {"read_pixel far out", [] { (void)read_pixel(screen, 40000, 50000); }, false},
        {"colour and mode", [] { (void)screen.colour(4); (void)screen.mode(); }, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = screen.generation();
        c.run();
        EXPECT_EQ(screen.generation() != before, c.moves) << c.operation;
    }
}

// The packed store against a plain one: a map of whole bytes, 0 where absent.
// A picture of odd width is plotted in rows, then random writes (the frame's
// colours painted over it and put back, zeros, and now and then an index
// above 15) land mostly where the packing can slip: the two pixels of a
// byte, the area's last columns and rows, the 64-pixel page edges and the
// plane's far end. Every read must agree, and so must the rows the export
// reads.
TEST_F(ScreenModelTest, PackedStoreAgreesWithAPlainOne) {
    const struct {
        uint32_t width, height;
    } pictures[] = {{333, 207}, {321, 64}, {65, 300}, {65535, 3}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height);
        set_video_mode(screen, kGraphicsMode);
        std::mt19937 random(picture.width * 31 + picture.height);
        std::map<uint32_t, uint8_t> plain;
        auto key = [](uint32_t column, uint32_t row) { return row << 16 | column; };
        auto expect = [&](uint32_t column, uint32_t row) {
            auto it = plain.find(key(column, row));
            return it == plain.end() ? 0 : it->second;
        };

        // The loader's area, one column wider for the odd width's last nibble.
        screen.reserve_area(picture.width + 1, picture.height);
        std::vector<uint8_t> bytes((picture.width + 1) / 2);
        for (uint32_t row = 0; row < picture.height; ++row) {
            for (auto& b : bytes) b = static_cast<uint8_t>(random());
            screen.put_nibble_row(static_cast<uint16_t>(row), bytes.data(), bytes.size());
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                plain[key(2 * i, row)] = bytes[i] >> 4;
                plain[key(2 * i + 1, row)] = bytes[i] & 15;
            }
        }

        auto near = [&](uint32_t limit) -> uint32_t {
            const uint32_t edges[] = {0, 1, 63, 64, 65, 127, 128, picture.width - 1, picture.width, picture.width + 1,
                                      picture.height - 1, picture.height, 319, 320, 199, 200, 65472, 65534, 65535};
            if (random() % 4 == 0) return random() % limit;
            const uint32_t at = edges[random() % std::size(edges)] + random() % 3 - 1;
            return at % limit;
        };
        auto write = [&](uint32_t column, uint32_t row, uint8_t colour) {
            write_pixel(screen, colour, static_cast<uint16_t>(column), static_cast<uint16_t>(row));
            plain[key(column, row)] = colour;
        };
        for (int step = 0; step < 4000; ++step) {
            const uint32_t column = near(65536), row = near(65536);
            const uint32_t choice = random() % 16;
            if (choice < 10) {
                // The frame over the picture: save, paint, check, put back.
                const auto saved = static_cast<uint8_t>(read_pixel(screen, static_cast<uint16_t>(column), static_cast<uint16_t>(row)));
                ASSERT_EQ(saved, expect(column, row)) << column << "," << row;
                write(column, row, static_cast<uint8_t>(random() % 16));
                ASSERT_EQ(read_pixel(screen, static_cast<uint16_t>(column), static_cast<uint16_t>(row)), expect(column, row));
                if (random() % 2) write(column, row, saved);
            } else if (choice < 14) {
                write(column, row, 0);
            } else {
                write(column, row, static_cast<uint8_t>(16 + random() % 240));
            }
        }

        for (const auto& [at, colour] : plain) {
            const uint32_t column = at & 0xFFFF, row = at >> 16;
            ASSERT_EQ(read_pixel(screen, static_cast<uint16_t>(column), static_cast<uint16_t>(row)), colour) << column << "," << row;
            if (column < screen.area_width() && row < screen.area_height()) {
                const uint8_t pair = screen.area_row(row)[column / 2];
                ASSERT_EQ(column % 2 == 0 ? pair >> 4 : pair & 15, colour & 15) << column << "," << row;
            }
        }
        for (int i = 0; i < 2000; ++i) {
            const uint32_t column = near(65536), row = near(65536);
            ASSERT_EQ(read_pixel(screen, static_cast<uint16_t>(column), static_cast<uint16_t>(row)), expect(column, row));
        }

        // Clearing everything off the area gives every page back.
        for (const auto& [at, colour] : plain) {
            const uint32_t column = at & 0xFFFF, row = at >> 16;
            if (column >= screen.area_width() || row >= screen.area_height()) write(column, row, 0);
        }
        EXPECT_EQ(screen.sparse_bytes(), 0u);
    }
}

}  // namespace
