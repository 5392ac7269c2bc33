// Blocks as a game uses them, through the binary: a background written as
// its tiles once each with a name table, a big sprite in hardware pieces.
// Each output is read back by the tests' own reader and rebuilt pixel for
// pixel, and its companions held against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "support/tile_readback.h"

namespace {

using Tile = std::array<uint8_t, 64>;

// A background's tile pattern: four shapes, each flipped by its place, a
// blank sky row and blank cells among the ground; the rest repeats.
uint8_t background(int x, int y) {
    const int c = x / 8, r = y / 8;
    if (r < 2 || (r > 20 && (c * 7 + r) % 9 == 0)) return 0;
    const int shape = (c / 2 + r) % 4;
    int u = x % 8, v = y % 8;
    if (c % 2 == 1) u = 7 - u;
    if ((r / 3) % 2 == 1) v = 7 - v;
    return static_cast<uint8_t>((u * (shape + 2) + v * (v + shape) + 3 * shape) % 15 + 1);
}

// A sprite sheet: every tile different, colour 0 round the edges.
uint8_t sheet(int x, int y) {
    if (x % 48 < 2 || y % 48 < 2) return 0;
    return static_cast<uint8_t>((x * 7 + y * 13 + (x / 8) * (y / 8)) % 15 + 1);
}

// The distinct tiles of a picture's whole frame, flips counted as one.
std::size_t distinct_tiles(int width, int height, uint8_t (*pixel)(int, int)) {
    std::set<Tile> seen;
    for (int ty = 0; ty < height; ty += 8) {
        for (int tx = 0; tx < width; tx += 8) {
            std::array<Tile, 4> flips{};
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const uint8_t p = pixel(tx + x, ty + y);
                    flips[0][y * 8 + x] = p;
                    flips[1][y * 8 + 7 - x] = p;
                    flips[2][(7 - y) * 8 + x] = p;
                    flips[3][(7 - y) * 8 + 7 - x] = p;
                }
            }
            seen.insert(*std::min_element(flips.begin(), flips.end()));
        }
    }
    return seen.size();
}

class GameLayout : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void picture(const std::string& name, int width, int height, uint8_t (*pixel)(int, int)) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        spec.pixel = pixel;
        for (int i = 0; i < 16; ++i) spec.palette[i] = {uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i * 16)};
        write_file(dir + "/" + name, build_bmp(spec));
    }
    RunResult run(std::vector<std::string> args, const std::string& keys, std::vector<std::string> env) {
        env.push_back("LC_ALL=C");
        return run_veltrin({.args = std::move(args), .input = keys, .directory = dir, .env = std::move(env)});
    }
    readback::Output output(const std::string& label) {
        return readback::read_output(read_file(dir + "/" + label + ".s"), label);
    }
    std::string dir;
};

// The picture's pixel, 0 past its edge as the export reads the screen there.
template <int W, int H, uint8_t (*Pixel)(int, int)>
uint8_t within(int x, int y) {
    return x < W && y < H ? Pixel(x, y) : 0;
}

}  // namespace

TEST_F(GameLayout, BackgroundRebuildsFromEachTileOnceAndItsNameTable) {
    picture("bg.bmp", 320, 224, background);
    const std::size_t distinct = distinct_tiles(320, 224, background);
    ASSERT_LT(distinct, 100u);
    for (const char* syntax : {"motorola", "gnu"}) {
        for (const bool empty_tile : {false, true}) {
            SCOPED_TRACE(std::string(syntax) + (empty_tile ? ", -f" : ""));
            std::vector<std::string> args = {"bg.bmp"};
            if (empty_tile) args.insert(args.begin(), "-f");
            const RunResult r = run(args, " tg\r\033", {"VELTRIN_TILES=unique", std::string("VELTRIN_SYNTAX=") + syntax});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readback::disagreement(dir, "bg", within<320, 224, background>, false), "");
            const readback::Output out = output("bg");
            ASSERT_EQ(out.blocks.size(), 1u);
            const readback::Block& block = out.blocks[0];
            ASSERT_TRUE(block.map);
            EXPECT_EQ(block.map->size(), 40u * 28u);
            // Every distinct tile once: with -f the blank one is the empty tile.
            EXPECT_EQ(out.tiles.size(), distinct);
            EXPECT_EQ(block.tiles, empty_tile ? distinct - 1 : distinct);
            if (empty_tile) {
                ASSERT_EQ(out.empty_tile, std::size_t{0});
                for (std::size_t cell = 0; cell < block.map->size(); ++cell) {
                    const int x = int(cell % 40) * 8, y = int(cell / 40) * 8;
                    bool blank = true;
                    for (int p = 0; p < 64; ++p) blank = blank && background(x + p % 8, y + p / 8) == 0;
                    if (blank) {
                        EXPECT_EQ((*block.map)[cell], 0u) << "cell " << cell;
                    }
                }
            }
            // Some cells show their tile flipped each way.
            std::set<uint16_t> flips;
            for (const uint16_t e : *block.map) flips.insert(e & 0x1800);
            EXPECT_EQ(flips.size(), 4u);
        }
    }
}

TEST_F(GameLayout, AnAppendAddsOnlyTilesTheFileLacks) {
    picture("bg.bmp", 320, 224, background);
    const std::vector<std::string> unique = {"VELTRIN_TILES=unique"};
    std::vector<std::string> appending = unique;
    appending.push_back("VELTRIN_APPEND=1");
    // The left half, then in a second run the whole, then a strip of it.
    ASSERT_EQ(run({"-f", "bg.bmp"}, " g" + std::string(20, 't') + "\r\033", unique).status, 0);
    const std::size_t before = output("bg").tiles.size();
    const RunResult more = run({"-f", "bg.bmp"}, " tg\rMMMrrr\r\033", appending);
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(readback::disagreement(dir, "bg", within<320, 224, background>, false), "");
    const readback::Output out = output("bg");
    ASSERT_EQ(out.blocks.size(), 3u);
    EXPECT_EQ(out.tiles.size(), distinct_tiles(320, 224, background));
    EXPECT_EQ(out.blocks[1].first_tile, before);
    EXPECT_EQ(out.blocks[2].tiles, 0u);  // all of it held already
    // The file is of the setting: an append without it is refused.
    const std::string made = read_file(dir + "/bg.s");
    const RunResult plain = run({"-f", "bg.bmp"}, " \r\033", {"VELTRIN_APPEND=1"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_NE(plain.err.find("it was made with VELTRIN_TILES=unique, this run is without VELTRIN_TILES=unique"),
              std::string::npos)
        << plain.err;
    EXPECT_EQ(read_file(dir + "/bg.s"), made);
}

TEST_F(GameLayout, AnIndexPastTheNameTablesElevenBitsIsRefused) {
    // 2,112 tiles that differ however they are flipped.
    picture("many.bmp", 512, 264, [](int x, int y) {
        const int n = x / 8 + 64 * (y / 8), bit = (y % 8) * 8 + x % 8;
        return static_cast<uint8_t>(bit < 12 ? (n >> bit & 1) * 5 + 1 : bit == 63 ? 9 : 1);
    });
    const RunResult r = run({"many.bmp"}, " tg\rt\r\033", {"VELTRIN_TILES=unique"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write 'many.s': block 0 would need tile 2048, past the 2047 a name-table entry's 11 "
                         "bits index (VELTRIN_TILES=unique); block 0 was not written"),
              std::string::npos)
        << r.err;
    // The block that did not fit is not in the file; the next one (a frame
    // a tile narrower, 2,079 tiles: still too many) neither, and nothing is torn.
    const readback::Output out = output("many");
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.blocks.empty());
}

TEST_F(GameLayout, BigSpritesRebuildFromTheirPieces) {
    picture("hero.bmp", 96, 48, sheet);
    // 48 x 48 at (0, 0), then 40 x 40 at (48, 0).
    const std::string keys = " rrrrrfffff\rMMMMMMtg\r\033";
    for (const char* syntax : {"motorola", "gnu"}) {
        SCOPED_TRACE(syntax);
        const RunResult r =
            run({"-s", "-f", "hero.bmp"}, keys, {"VELTRIN_SPRITES=pieces", std::string("VELTRIN_SYNTAX=") + syntax});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readback::disagreement(dir, "hero", within<96, 48, sheet>, true), "");
        const readback::Output out = output("hero");
        ASSERT_EQ(out.blocks.size(), 2u);
        for (const readback::Block& b : out.blocks) {
            ASSERT_TRUE(b.pieces);
            EXPECT_EQ(b.pieces->size(), 4u);
        }
        EXPECT_EQ(out.blocks[0].width_tiles, 6u);
        EXPECT_EQ(out.blocks[1].width_tiles, 5u);
        // The first piece of the 40 x 40 frame is 4 x 4 tiles, the last 1 x 1.
        EXPECT_EQ(out.blocks[1].pieces->front().width, 4u);
        EXPECT_EQ(out.blocks[1].pieces->back().width * out.blocks[1].pieces->back().height, 1u);
    }
}

TEST_F(GameLayout, ASettingOfTheOtherModeIsSaidOnceAndChangesNothing) {
    picture("p.bmp", 64, 32, sheet);
    ASSERT_EQ(run({"-s", "p.bmp"}, " rr\r\r\033", {}).status, 0);
    const std::string plain = read_file(dir + "/p.s");
    const RunResult sprite = run({"-s", "p.bmp"}, " rr\r\r\033", {"VELTRIN_TILES=unique"});
    ASSERT_EQ(sprite.status, 0);
    EXPECT_EQ(read_file(dir + "/p.s"), plain);
    const std::string note = "VELTRIN_TILES=unique keeps every tile in sprite mode (-s)";
    ASSERT_NE(sprite.err.find(note), std::string::npos) << sprite.err;
    EXPECT_EQ(sprite.err.find(note), sprite.err.rfind(note));
    ASSERT_EQ(run({"p.bmp"}, " rr\r\033", {}).status, 0);
    const std::string map = read_file(dir + "/p.s");
    const RunResult pieces = run({"p.bmp"}, " rr\r\033", {"VELTRIN_SPRITES=pieces"});
    EXPECT_EQ(read_file(dir + "/p.s"), map);
    EXPECT_NE(pieces.err.find("VELTRIN_SPRITES=pieces acts in sprite mode (-s) only"), std::string::npos) << pieces.err;
}
