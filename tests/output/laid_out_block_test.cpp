// Blocks laid out for the console, read back by the tests' own reader: a
// frame's tiles once each with its name table, and a frame in hardware
// pieces, both give back the frame's pixels.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "output/laid_out_block.h"
#include "screen/video.h"
#include "support/tile_readback.h"

using namespace veltrin;

namespace {

// The screen model these tests draw on, as a run has one.
ScreenModel screen;

class LaidOut : public testing::Test {
protected:
    void SetUp() override { set_video_mode(screen, kGraphicsMode); }
    void TearDown() override { set_video_mode(screen, kTextMode); }

    void draw(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
        screen.reserve_area(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) write_pixel(screen, pixel(x, y), static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        }
    }
    // The block as a file that holds it alone, after a palette.
    static readback::Output read_back(const std::string& block_text, AsmSyntax syntax) {
        std::string text;
        append_palette_block(text, "t", {}, syntax);
        text += block_text;
        return readback::read_output(text, "t");
    }
    static void expect_rebuilt(const readback::Output& out, const readback::Block& block, uint16_t x, uint16_t y) {
        const std::vector<uint8_t> pixels = readback::rebuild(out, block, true);
        const unsigned w = block.width_tiles * 8;
        int wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t want = read_pixel(screen, static_cast<uint16_t>(x + i % w), static_cast<uint16_t>(y + i / w));
            if (pixels[i] != want && ++wrong < 4) ADD_FAILURE() << "pixel " << i % w << ", " << i / w;
        }
        EXPECT_EQ(wrong, 0);
    }
};

// A tile pattern that repeats, mirrors and flips: tile (c, r) is one of
// three shapes, flipped by its place; every fifth tile is blank.
uint8_t patterned(int x, int y) {
    const int c = x / 8, r = y / 8, shape = (c + 2 * r) % 3;
    if ((c + r * 8) % 5 == 4) return 0;
    int u = x % 8, v = y % 8;
    if (c % 2 == 1) u = 7 - u;
    if (r % 2 == 1) v = 7 - v;
    return static_cast<uint8_t>((u * (shape + 1) + v * v + shape * 5) % 15 + 1);
}

}  // namespace

TEST_F(LaidOut, NameTableRebuildsTheFrameFromEachTileOnce) {
    draw(64, 48, patterned);
    for (const AsmSyntax syntax : {AsmSyntax::kMotorola, AsmSyntax::kGnu}) {
        for (const bool empty_tile : {false, true}) {
            const TileBlock block{0, 0, 64, 48, 0, false, empty_tile, "t", syntax};
            const UniqueTiles none;
            const LaidOutBlock layout = lay_out_name_table(screen, block, none, 0);
            ASSERT_TRUE(layout.fits());
            const readback::Output out = read_back(laid_out_block_text(screen, block, layout), syntax);
            ASSERT_EQ(out.error, "");
            ASSERT_EQ(out.blocks.size(), 1u);
            const readback::Block& b = out.blocks[0];
            ASSERT_TRUE(b.map);
            EXPECT_EQ(b.map->size(), 48u);
            expect_rebuilt(out, b, 0, 0);
            // Three shapes and the blank tile, flips counted as one.
            EXPECT_EQ(b.tiles, empty_tile ? 3u : 4u);
            EXPECT_EQ(layout.shape.new_tiles, b.tiles);
            EXPECT_EQ(laid_out_block_text(screen, block, layout).size(), LaidOutBlockSource(screen, block, layout).size());
            // With -f every blank cell shows the empty tile, tile 0.
            if (empty_tile) {
                for (std::size_t i = 4; i < 48; i += 5) EXPECT_EQ((*b.map)[i], 0u) << i;
            }
            std::set<uint16_t> flips;
            for (const uint16_t e : *b.map) flips.insert(static_cast<uint16_t>(e & 0x1800));
            EXPECT_EQ(flips.size(), 4u);  // each flip of the four shows somewhere
        }
    }
}

TEST_F(LaidOut, NameTableAddsOnlyWhatTheFileLacks) {
    draw(64, 48, patterned);
    UniqueTiles held;
    const TileBlock first{0, 0, 16, 8, 0, false, false, "t", AsmSyntax::kMotorola};
    const LaidOutBlock one = lay_out_name_table(screen, first, held, 0);
    for (const TileRows& tile : one.added) held.add(tile);
    // The whole frame next: its tiles past the first two, and entries that
    // point back at those.
    const TileBlock second{0, 0, 64, 48, 1, false, false, "t", AsmSyntax::kMotorola};
    const LaidOutBlock two = lay_out_name_table(screen, second, held, held.size());
    EXPECT_EQ(two.first_tile, held.size());
    EXPECT_EQ(held.size() + two.added.size(), 4u);
    EXPECT_EQ(two.map[0], one.map[0]);
    EXPECT_EQ(two.map[1], one.map[1]);
    std::string text;
    append_palette_block(text, "t", {}, AsmSyntax::kMotorola);
    text += laid_out_block_text(screen, first, one) + laid_out_block_text(screen, second, two);
    const readback::Output out = readback::read_output(text, "t");
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.blocks.size(), 2u);
    expect_rebuilt(out, out.blocks[1], 0, 0);
}

TEST_F(LaidOut, NameTableRefusesAnIndexPast2047) {
    // 2,049 tiles that differ however they are flipped.
    draw(8 * 64, 8 * 33, [](int x, int y) {
        const int n = x / 8 + 64 * (y / 8);
        const int bit = (y % 8) * 8 + x % 8;
        return static_cast<uint8_t>(bit < 12 ? (n >> bit & 1) * 5 + 1 : bit == 63 ? 9 : bit == 62 ? 2 : 1);
    });
    const TileBlock block{0, 0, 8 * 64, 8 * 33, 0, false, false, "t", AsmSyntax::kMotorola};
    const LaidOutBlock layout = lay_out_name_table(screen, block, UniqueTiles{}, 0);
    EXPECT_FALSE(layout.fits());
    EXPECT_EQ(layout.index_past_limit, 2048u);
    EXPECT_EQ(layout.index_limit, 2048u);
    const TileBlock fewer{0, 0, 8 * 64, 8 * 32, 0, false, false, "t", AsmSyntax::kMotorola};
    EXPECT_TRUE(lay_out_name_table(screen, fewer, UniqueTiles{}, 0).fits());
}

TEST_F(LaidOut, PiecesRebuildTheFrame) {
    draw(64, 48, [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 7 + x * y) % 16); });
    for (const auto& [side, count] : {std::pair{48, 4u}, {40, 4u}, {32, 1u}, {8, 1u}}) {
        for (const bool empty_tile : {false, true}) {
            const uint16_t s = static_cast<uint16_t>(side);
            const TileBlock block{8, 0, s, s, 3, true, empty_tile, "t", AsmSyntax::kGnu};
            const LaidOutBlock layout = lay_out_pieces(screen, block, 5);
            ASSERT_TRUE(layout.fits());
            const std::string text = laid_out_block_text(screen, block, layout);
            EXPECT_EQ(text.size(), LaidOutBlockSource(screen, block, layout).size());
            const readback::Output out = read_back(text, AsmSyntax::kGnu);
            ASSERT_EQ(out.error, "");
            ASSERT_EQ(out.blocks.size(), 1u);
            ASSERT_TRUE(out.blocks[0].pieces);
            EXPECT_EQ(out.blocks[0].pieces->size(), count) << side;
            // The file's tiles here start at the 5 before it, so the read-back indices
            // count from there: shifted down by as many as the block's own start.
            readback::Output shifted = out;
            for (readback::Piece& p : *shifted.blocks[0].pieces) p.first_tile -= 5;
            expect_rebuilt(shifted, shifted.blocks[0], 8, 0);
        }
    }
}
