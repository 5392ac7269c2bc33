// The row-at-a-time paths give exactly what the pixel-at-a-time ones give:
// row unpacking into the screen, tile text from the store, tiles on the edge,
// and an export written in many pieces the text made in one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory/file_bytes.h"
#include "memory/zeroed_bytes.h"
#include "output/asm_source.h"
#include "output/tile_export.h"
#include "picture/bmp_headers.h"
#include "picture/picture_loader.h"
#include "screen/video.h"
#include "selection/selection_state.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "support/test_session.h"
#include "sys/unique_fd.h"
#include "sys/whole_write.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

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
    void SetUp() override { set_video_mode(screen, kGraphicsMode); }
    void TearDown() override { set_video_mode(screen, kTextMode); }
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
            ASSERT_EQ(read_pixel(screen, column, row), it == expected.end() ? 0 : it->second) << row << "," << column;
        }
    }
    for (const auto& [at, colour] : expected) ASSERT_EQ(read_pixel(screen, at.second, at.first), colour);
}

TEST_F(FastPathScreen, TilesAcrossTheAreaEdgeReadLikeReadPixel) {
    // A 343 x 207 area: a 40 x 24 frame at (320, 192) has tiles wholly
    // inside it, tiles across its right and bottom edges (one of them by a
    // single column or row) and tiles wholly off it, where the plane's pages hold
    // what was written there.
    screen.reserve_area(343, 207);
    for (uint16_t y = 180; y < 230; ++y)
        for (uint16_t x = 300; x < 380; ++x) write_pixel(screen, (x * 7 + y * 3) % 16, x, y);
    // The frame also at odd columns, where a tile's row starts mid-byte.
    for (const auto& [fx, fy] : {std::pair<uint16_t, uint16_t>{320, 192}, {313, 185}, {305, 190}}) {
        for (bool sprite : {false, true}) {
            SCOPED_TRACE(testing::Message() << fx << "," << fy);
            const TileBlock block{fx, fy, 40, 24, 0, sprite, false, "EDGE"};
            std::string expected;
            auto tile = [&](uint16_t tx, uint16_t ty) {
                std::array<uint32_t, 8> rows{};
                for (uint16_t r = 0; r < 8; ++r)
                    for (uint16_t k = 0; k < 8; ++k)
                        rows[r] = rows[r] << 4 | (read_pixel(screen, static_cast<uint16_t>(tx + k), static_cast<uint16_t>(ty + r)) & 15u);
                append_tile_text(expected, rows);
            };
            if (sprite) {
                for (uint16_t c = 0; c < 5; ++c)
                    for (uint16_t r = 0; r < 3; ++r) tile(fx + 8 * c, fy + 8 * r);
            } else {
                for (uint16_t r = 0; r < 3; ++r)
                    for (uint16_t c = 0; c < 5; ++c) tile(fx + 8 * c, fy + 8 * r);
            }
            const std::string text = tile_block_text(screen, block);
            ASSERT_GE(text.size(), expected.size());
            EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << (sprite ? "sprite" : "map");
        }
    }
}

TEST(FastPath, AnExportOfManyPiecesWritesTheTextOfOne) {
    // 4096 tiles, about 2.5 pieces, after a palette that leaves the first
    // piece short; tiles, header and the empty tile cross the pieces' ends.
    const std::string dir = make_temp_dir() + "/";
    for (bool sprite : {false, true}) {
        SCOPED_TRACE(sprite ? "sprite" : "map");
        TestSession t;
        t.session.base_name = BaseName{dir, "PIECES"};
        t.start(512, 512, sprite);
        t.screen.reserve_area(512, 512);
        std::mt19937 random(11);
        std::vector<uint8_t> row(256);
        for (uint16_t y = 0; y < 512; ++y) {
            for (uint8_t& b : row) b = static_cast<uint8_t>(random());
            t.screen.put_nibble_row(y, row.data(), row.size());
        }
        t.session.run_options.empty_first_tile = true;
        const std::string path = t.session.base_name.output_file();
        t.open_output(path);
        const std::string expected = t.palette_text() + tile_block_text(t.screen, {0, 0, 512, 512, 0, sprite, true, "PIECES"});
        t.session.selection_frame = {0, 0, 512, 512, 0};
        ASSERT_GT(expected.size(), 2 * kPieceBytes);
        t.keys("\r");
        EXPECT_EQ(t.session.exports.failures, std::vector<std::string>{});
        std::ifstream in(path, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "the file differs from the text made in one piece";
        EXPECT_EQ(t.output->record().next_block(), 1);
        EXPECT_FALSE(t.output->record().empty_tile_due);
        t.output.reset();
        std::remove(path.c_str());
    }
}

// Plotted from the loader's own block, a picture the screen takes as its
// store (bottom-up or top-down, odd or even width) or one it copies (too
// small, or short of its last row) reads back and exports exactly as when
// plotted from a copy of the bytes.
TEST(FastPath, ThePictureReadsTheSameWhenTheScreenKeepsTheFile) {
    struct Case {
        int32_t width, height;
        std::size_t cut;  // bytes cut from the file's end
    };
    int mapped_cases = 0;
    for (Case c : {Case{331, 203, 0}, Case{336, 200, 0}, Case{325, -210, 0}, Case{320, 205, 3}, Case{100, 50, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " cut " << c.cut);
        std::mt19937 random(static_cast<uint32_t>(c.width * 7 + c.height));
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.pixel = [&](int, int) { return static_cast<uint8_t>(random() % 16); };
        std::vector<uint8_t> bytes = build_bmp(spec);
        // Padding and the nibble past an odd width hold something, as real files may.
        for (std::size_t i = 118; i < bytes.size(); i += 41) bytes[i] ^= 0x01;
        bytes.resize(bytes.size() - c.cut);
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER info{};
        decode_picture_header(bytes, file, info);
        const uint32_t height = static_cast<uint32_t>(std::abs(c.height));

        auto snapshot = [&] {
            std::vector<uint16_t> pixels;
            for (uint32_t y = 0; y < height + 9; ++y)
                for (uint32_t x = 0; x < static_cast<uint32_t>(c.width) + 9; ++x)
                    pixels.push_back(read_pixel(screen, static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
            // Frames at an even and an odd column, over the picture's edges.
            std::string text;
            for (uint16_t x : {0, 3}) {
                const TileBlock block{x, 0, static_cast<uint16_t>(c.width + 8), static_cast<uint16_t>(height + 8), 0,
                                      false, false, "SAME"};
                text += tile_block_text(screen, block);
            }
            return std::pair{pixels, text};
        };
        set_video_mode(screen, kGraphicsMode);
        plot_picture(screen, bytes, file, info);
        const auto copied = snapshot();

        set_video_mode(screen, kGraphicsMode);
        ZeroedBytes read(bytes.size() + kFileSlack);
        std::copy(bytes.begin(), bytes.end(), read.data());
        FileBytes block(std::move(read));
        plot_picture(screen, block, bytes.size(), file, info);
        const auto kept = snapshot();
        EXPECT_EQ(kept.first, copied.first);
        EXPECT_EQ(kept.second, copied.second);

        // The file itself mapped: the store may not be written, so a write
        // over it (a line across rows and columns) makes the screen take a
        // copy of its own first; the file keeps its bytes.
        const std::string path = make_temp_dir() + "/P.BMP";
        write_file(path, bytes);
        UniqueFd fd;
        ASSERT_FALSE(fd.open(path, O_RDONLY).failed());
        FileBytes mapped = FileBytes::map(fd.get());
        if (!mapped.mapped()) continue;
        ++mapped_cases;
        set_video_mode(screen, kGraphicsMode);
        plot_picture(screen, mapped, mapped.mapped_size(), file, info);
        const auto width = static_cast<uint16_t>(c.width);
        std::vector<std::array<uint16_t, 3>> outline;  // column, row, colour under it
        for (uint16_t x = 0; x < width; ++x) outline.push_back({x, 5, read_pixel(screen, x, 5)});
        for (uint16_t y = 0; y < height; ++y) outline.push_back({3, y, read_pixel(screen, 3, y)});
        for (const auto& [x, y, under] : outline) write_pixel(screen, static_cast<uint16_t>((under + 7) % 16), x, y);
        for (const auto& [x, y, under] : outline) {
            ASSERT_EQ(read_pixel(screen, x, y), (under + 7) % 16) << x << "," << y;
        }
        for (const auto& [x, y, under] : outline) write_pixel(screen, under, x, y);
        EXPECT_FALSE(screen.area_read_only());
        EXPECT_EQ(read_file(path), std::string(bytes.begin(), bytes.end()));
        const auto from_file = snapshot();
        EXPECT_EQ(from_file.first, copied.first);
        EXPECT_EQ(from_file.second, copied.second);
    }
    if (mapped_cases == 0) GTEST_SKIP() << "no file could be mapped here (no read lease): the mapped store went untested";
}

}  // namespace
