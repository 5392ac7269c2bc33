// The row-at-a-time paths give exactly what the pixel-at-a-time ones give:
// row unpacking into the screen, tile text from the store, tiles on the edge,
// and an export written in many pieces the text made in one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "output/asm_source.h"
#include "output/tile_export.h"
#include "screen/video.h"
#include "selection/selection_state.h"
#include "support/run_binary.h"
#include "sys/whole_write.h"

using namespace veltrin;

namespace {

// The reference: the tile's rows gathered pixel by pixel from packed bytes.
std::string text_from_pixels(const uint8_t* bytes, std::size_t stride, unsigned first_pixel) {
    std::array<uint32_t, 8> rows{};
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned k = first_pixel; k < first_pixel + 8; ++k) {
            const uint8_t pair = bytes[r * stride + k / 2];
            rows[r] = rows[r] << 4 | (k % 2 == 0 ? pair >> 4 : pair & 15u);
        }
    }
    std::string text;
    append_tile_text(text, rows);
    return text;
}

TEST(FastTileText, PackedRowsGiveThePixelsDigitsAtEitherNibble) {
    // Rows of 13 bytes (an odd stride) hold every byte value over the rounds;
    // each tile starts at an even and an odd pixel, from an odd and an even byte.
    std::vector<uint8_t> store(8 * 13 + 8);
    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < 8 * 13; ++i) store[i] = static_cast<uint8_t>(round * 104 + i * 7);
        for (unsigned first_pixel : {2u, 3u, 4u, 5u}) {
            std::string fast(kTileTextBytes, '?');
            char* end = put_tile_text(fast.data(), store.data() + first_pixel / 2, 13, first_pixel % 2 != 0);
            EXPECT_EQ(end, fast.data() + kTileTextBytes);
            EXPECT_EQ(fast, text_from_pixels(store.data(), 13, first_pixel)) << "round " << round << ", pixel " << first_pixel;
        }
    }
}

class FastPathScreen : public testing::Test {
protected:
    void SetUp() override {
        set_video_mode(kGraphicsMode);
        run_options = {};
        block_number = 0;
    }
    void TearDown() override { set_video_mode(kTextMode); }
};

TEST_F(FastPathScreen, NibbleRowsLandWherePixelWritesWould) {
    // The area never shrinks below the screen; an odd width past it leaves
    // the last byte's second pixel outside.
    screen.reserve_area(333, 210);
    std::mt19937 random(7);
    struct Row {
        uint16_t row;
        std::size_t count;
    };
    // Inside the area, wider than it, below it, and a row long enough to
    // wrap past column 65535 onto its own start.
    const Row rows[] = {{0, 160}, {3, 167}, {209, 200}, {210, 170}, {300, 7}, {5, 32770}};
    std::map<std::pair<uint16_t, uint16_t>, uint8_t> expected;  // last write wins, 16-bit columns
    for (const Row& r : rows) {
        std::vector<uint8_t> bytes(r.count);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() | 0x11);  // no zero nibble hides a miss
        screen.put_nibble_row(r.row, bytes.data(), bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            expected[{r.row, static_cast<uint16_t>(2 * i)}] = bytes[i] >> 4;
            expected[{r.row, static_cast<uint16_t>(2 * i + 1)}] = bytes[i] & 15;
        }
    }
    // Checked after all rows, so a row spilling into its neighbour shows.
    for (uint16_t row : {0, 1, 2, 3, 4, 6, 208, 209, 210, 211, 300}) {
        for (uint16_t column = 0; column < 420; ++column) {
            auto it = expected.find({row, column});
            ASSERT_EQ(read_pixel(column, row), it == expected.end() ? 0 : it->second) << row << "," << column;
        }
    }
    for (const auto& [at, colour] : expected) ASSERT_EQ(read_pixel(at.second, at.first), colour);
}

TEST_F(FastPathScreen, TilesAcrossTheAreaEdgeReadLikeReadPixel) {
    // A 343 x 207 area: a 40 x 24 frame at (320, 192) has tiles wholly
    // inside it, tiles across its right and bottom edges (one of them by a
    // single column or row) and tiles wholly off it, where the plane's pages hold
    // what was written there.
    screen.reserve_area(343, 207);
    for (uint16_t y = 180; y < 230; ++y)
        for (uint16_t x = 300; x < 380; ++x) write_pixel((x * 7 + y * 3) % 16, x, y);
    // The frame also at odd columns, where a tile's row starts mid-byte.
    for (const auto& [fx, fy] : {std::pair<uint16_t, uint16_t>{320, 192}, {313, 185}, {305, 190}}) {
        for (bool sprite : {false, true}) {
            SCOPED_TRACE(testing::Message() << fx << "," << fy);
            selection_frame = {fx, fy, 40, 24, 0};
            run_options.sprite_mode = sprite;
            std::string expected;
            auto tile = [&](uint16_t tx, uint16_t ty) {
                std::array<uint32_t, 8> rows{};
                for (uint16_t r = 0; r < 8; ++r)
                    for (uint16_t k = 0; k < 8; ++k)
                        rows[r] = rows[r] << 4 | (read_pixel(static_cast<uint16_t>(tx + k), static_cast<uint16_t>(ty + r)) & 15u);
                append_tile_text(expected, rows);
            };
            if (sprite) {
                for (uint16_t c = 0; c < 5; ++c)
                    for (uint16_t r = 0; r < 3; ++r) tile(fx + 8 * c, fy + 8 * r);
            } else {
                for (uint16_t r = 0; r < 3; ++r)
                    for (uint16_t c = 0; c < 5; ++c) tile(fx + 8 * c, fy + 8 * r);
            }
            const std::string text = tile_block_text(BaseName{"", "EDGE"});
            ASSERT_GE(text.size(), expected.size());
            EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << (sprite ? "sprite" : "map");
        }
    }
}

TEST_F(FastPathScreen, AnExportOfManyPiecesWritesTheTextOfOne) {
    // 4096 tiles, about 2.5 pieces, after a palette that leaves the first
    // piece short; tiles, header and the empty tile cross the pieces' ends.
    screen.reserve_area(512, 512);
    std::mt19937 random(11);
    std::vector<uint8_t> row(256);
    for (uint16_t y = 0; y < 512; ++y) {
        for (uint8_t& b : row) b = static_cast<uint8_t>(random());
        screen.put_nibble_row(y, row.data(), row.size());
    }
    const std::string dir = make_temp_dir() + "/";
    for (bool sprite : {false, true}) {
        SCOPED_TRACE(sprite ? "sprite" : "map");
        run_options = {sprite, true};
        block_number = 0;
        selection_frame = {0, 0, 512, 512, 0};
        const BaseName base{dir, "PIECES"};
        const std::string palette(201, 'p');
        {
            std::ofstream out(base.output_file(), std::ios::binary | std::ios::trunc);
            out << palette;
        }
        const std::string expected = palette + tile_block_text(base);
        ASSERT_GT(expected.size(), 2 * kPieceBytes);
        EXPECT_EQ(export_tile_block(base).message(), "");
        std::ifstream in(base.output_file(), std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "the file differs from the text made in one piece";
        EXPECT_EQ(block_number, 1);
        EXPECT_FALSE(run_options.empty_first_tile);
        std::remove(base.output_file().c_str());
    }
}

}  // namespace
