// The console's facts: sprite size codes and pieces, colour levels, tile
// repeats, name-table entries and the tiles held up to flips.
#include <gtest/gtest.h>

#include <set>

#include "genesis/colours.h"
#include "genesis/name_table.h"
#include "genesis/sprites.h"
#include "genesis/tile_repeats.h"
#include "genesis/vram.h"

using namespace veltrin;

TEST(Sprites, SizeCodesAreSgdksSpriteSize) {
    EXPECT_EQ(sprite_size_code(1, 1), 0x0);
    EXPECT_EQ(sprite_size_code(4, 4), 0xF);  // $0F00 in attribute word 1
    EXPECT_EQ(sprite_size_code(2, 3), 0x6);
    EXPECT_EQ(sprite_size_code(3, 1), 0x8);
    EXPECT_EQ(sprite_size_code(1, 4), 0x3);
}

TEST(Sprites, PiecesReadTilesThatFollowOneAnother) {
    struct Case {
        unsigned width, height;
        std::vector<SpritePiece> pieces;
    };
    const Case cases[] = {
        {1, 1, {{0, 0, 0, 1, 1}}},
        {4, 4, {{0, 0, 0, 4, 4}}},
        {3, 2, {{0, 0, 0, 3, 2}}},
        // A fifth column is a sprite of its own, from tile 4 x height.
        {5, 4, {{0, 0, 0, 4, 4}, {16, 32, 0, 1, 4}}},
        // Columns of five: each column's top four and its last tile, one wide.
        {2, 5, {{0, 0, 0, 1, 4}, {5, 8, 0, 1, 4}, {4, 0, 32, 1, 1}, {9, 8, 32, 1, 1}}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sprite_pieces(c.width, c.height), c.pieces) << c.width << " x " << c.height;
    }
    // 5 x 5 tiles: ten sprites that cover the 25 tiles once each.
    const std::vector<SpritePiece> pieces = sprite_pieces(5, 5);
    ASSERT_EQ(pieces.size(), 10u);
    std::vector<int> covered(25, 0);
    for (const SpritePiece& p : pieces) {
        for (unsigned i = 0; i < p.width * p.height; ++i) {
            // Tile i of a sprite lies at column i / h, row i % h of the sprite.
            const unsigned column = p.x / 8 + i / p.height, row = p.y / 8 + i % p.height;
            EXPECT_EQ(p.tile + i, column * 5 + row);
            ++covered[column * 5 + row];
        }
    }
    for (int n : covered) EXPECT_EQ(n, 1);
}

TEST(Colours, LevelsAreTheMeasuredOnes) {
    const uint8_t expected[8] = {0, 52, 87, 116, 144, 172, 206, 255};
    for (unsigned level = 0; level < 8; ++level) {
        // Every 8-bit component whose top three bits give this level.
        EXPECT_EQ(genesis_shown(static_cast<uint8_t>(level << 5)), expected[level]);
        EXPECT_EQ(genesis_shown(static_cast<uint8_t>(level << 5 | 31)), expected[level]);
    }
}

TEST(Vram, SgdksDefaultLayoutLeavesTilesSixteenTo1439) { EXPECT_EQ(kSgdkUserTiles, 1439u - 16u + 1u); }

TEST(TileRepeats, FlipsAreCountedApart) {
    const TileRows tile = {0x12345678, 0x11111111, 0, 0, 0, 0, 0, 0xF0000000};
    const TileRows mirrored = flip_horizontally(tile);
    EXPECT_EQ(mirrored[0], 0x87654321u);
    EXPECT_EQ(mirrored[7], 0x0000000Fu);
    EXPECT_EQ(flip_vertically(tile)[0], 0xF0000000u);
    EXPECT_EQ(flip_horizontally(mirrored), tile);

    TileSet tiles;
    RepeatCount count;
    count.add(tiles.add(tile));
    count.add(tiles.add(tile));
    count.add(tiles.add(mirrored));
    count.add(tiles.add(flip_vertically(mirrored)));  // the mirror image upside down
    count.add(tiles.add(flip_vertically(tile)));      // now the mirror image of the one before: h first
    EXPECT_EQ(count, (RepeatCount{1, 2, 1, 0}));
    EXPECT_EQ(count.total(), 4u);
    TileSet fresh;
    fresh.add(tile);
    EXPECT_EQ(fresh.match(flip_vertically(tile)), TileMatch::kFlipV);
    EXPECT_EQ(fresh.match(flip_vertically(mirrored)), TileMatch::kFlipHV);
    // A symmetric tile is the same as its flips: it counts as the same, once.
    const TileRows blank{};
    EXPECT_EQ(tiles.add(blank), TileMatch::kNew);
    EXPECT_EQ(tiles.match(blank), TileMatch::kSame);
}

TEST(Sprites, HardwarePiecesCutColumnsAndRowsOfFour) {
    // 48 x 48 pixels: 4 x 4, 2 x 4 beside it, then 4 x 2 and 2 x 2 below,
    // each piece's tiles after the one before.
    EXPECT_EQ(hardware_pieces(6, 6), (std::vector<SpritePiece>{
                                         {0, 0, 0, 4, 4}, {16, 32, 0, 2, 4}, {24, 0, 32, 4, 2}, {32, 32, 32, 2, 2}}));
    // 40 x 40: four pieces where the column layout takes ten.
    EXPECT_EQ(hardware_pieces(5, 5).size(), 4u);
    EXPECT_EQ(hardware_pieces(3, 2), (std::vector<SpritePiece>{{0, 0, 0, 3, 2}}));
    EXPECT_TRUE(hardware_pieces(0, 4).empty());
    // Every tile of a large block once, in sprite order within its piece.
    const std::vector<SpritePiece> pieces = hardware_pieces(9, 7);
    std::vector<int> covered(63, 0);
    unsigned next = 0;
    for (const SpritePiece& p : pieces) {
        EXPECT_EQ(p.tile, next);
        EXPECT_LE(p.width, 4u);
        EXPECT_LE(p.height, 4u);
        for (unsigned i = 0; i < p.width * p.height; ++i) ++covered[piece_row(p, i) * 9 + piece_column(p, i)];
        EXPECT_EQ(piece_column(p, 1), p.height > 1 ? p.x / 8 : p.x / 8 + 1);  // down the column first
        next += p.width * p.height;
    }
    for (int n : covered) EXPECT_EQ(n, 1);
}

TEST(NameTable, EntriesHoldFlipsInBits12And11) {
    EXPECT_EQ(name_table_entry(5, TileFlip::kNone), 0x0005);
    EXPECT_EQ(name_table_entry(5, TileFlip::kH), 0x0805);
    EXPECT_EQ(name_table_entry(5, TileFlip::kV), 0x1005);
    EXPECT_EQ(name_table_entry(2047, TileFlip::kHV), 0x1FFF);
    for (const TileFlip flip : {TileFlip::kNone, TileFlip::kH, TileFlip::kV, TileFlip::kHV}) {
        EXPECT_EQ(entry_flip(name_table_entry(300, flip)), flip);
        EXPECT_EQ(entry_tile(name_table_entry(300, flip)), 300u);
    }
}

TEST(NameTable, FlipsOfATileShareOneEntry) {
    const TileRows tile = {0x12345678, 0x9ABCDEF0, 0x11111111, 0, 0, 0, 0x0F0F0F0F, 0xF0000001};
    const TileRows corner = {1};  // one pixel at the top right
    UniqueTiles tiles;
    EXPECT_EQ(tiles.add(TileRows{}), 0u);  // the empty tile of -f
    EXPECT_EQ(tiles.add(flipped(tile, TileFlip::kV)), 1u);
    for (const TileFlip flip : {TileFlip::kNone, TileFlip::kH, TileFlip::kV, TileFlip::kHV}) {
        const std::optional<PlacedTile> found = tiles.find(flipped(tile, flip));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->index, 1u);
        // The written tile shown with the entry's flip is the one looked for.
        EXPECT_EQ(flipped(flipped(tile, TileFlip::kV), found->flip), flipped(tile, flip));
        EXPECT_EQ(tiles.add(flipped(tile, flip)), 1u);
    }
    EXPECT_EQ(tiles.find(TileRows{}), (PlacedTile{0, TileFlip::kNone}));
    // A tile that is its own mirror image is found unflipped as written.
    const TileRows symmetric = {0x12344321};
    tiles.add(symmetric);
    EXPECT_EQ(tiles.find(symmetric), (PlacedTile{2, TileFlip::kNone}));
    // The pixel at the bottom left is the top right one flipped both ways;
    // two pixels are no flip of one.
    tiles.add(corner);
    EXPECT_EQ(tiles.find(TileRows{0, 0, 0, 0, 0, 0, 0, 0x10000000}), (PlacedTile{3, TileFlip::kHV}));
    EXPECT_EQ(tiles.find(TileRows{0x11}), std::nullopt);
    // Past the table's first size, and back.
    UniqueTiles many;
    for (uint32_t i = 0; i < 3000; ++i) EXPECT_EQ(many.add(TileRows{i << 4, 0, 0, 0, 0, 0, 0, 1}), i);
    EXPECT_EQ(many.find(TileRows{2999u << 4, 0, 0, 0, 0, 0, 0, 1}), (PlacedTile{2999, TileFlip::kNone}));
    many.keep_first(1000);
    EXPECT_EQ(many.find(TileRows{2999u << 4, 0, 0, 0, 0, 0, 0, 1}), std::nullopt);
    EXPECT_EQ(many.find(TileRows{999u << 4, 0, 0, 0, 0, 0, 0, 1}), (PlacedTile{999, TileFlip::kNone}));
    EXPECT_EQ(many.add(TileRows{2999u << 4, 0, 0, 0, 0, 0, 0, 1}), 1000u);
    EXPECT_EQ(tiles.size(), 4u);
    tiles.keep_first(2);
    EXPECT_EQ(tiles.find(symmetric), std::nullopt);
    EXPECT_EQ(tiles.add(corner), 2u);
}

// The set of a run's tiles against a plain set of every tile seen: tiles
// drawn from a small pool of rows, so that flips, symmetric tiles and
// repeats all come up, far past the 2,048 tiles VRAM holds.
TEST(TileRepeats, TheSetOfTilesAgreesWithEveryTileSeenAtAnySize) {
    // A blank row, one and its mirror image: 6,561 tiles.
    const std::array<uint32_t, 3> rows = {0x00000000, 0x11223344, 0x44332211};
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::set<TileRows> seen;
    TileSet tiles;
    RepeatCount expected, counted;
    std::vector<TileRows> all;
    for (int i = 0; i < 20000; ++i) {
        TileRows tile;
        for (uint32_t& row : tile) row = rows[(next() >> 16) % 3];
        TileMatch want = TileMatch::kNew;
        if (seen.contains(tile)) want = TileMatch::kSame;
        else if (seen.contains(flip_horizontally(tile))) want = TileMatch::kFlipH;
        else if (seen.contains(flip_vertically(tile))) want = TileMatch::kFlipV;
        else if (seen.contains(flip_vertically(flip_horizontally(tile)))) want = TileMatch::kFlipHV;
        ASSERT_EQ(tiles.match(tile), want) << "tile " << i;
        expected.add(want);
        counted.add(tiles.add(tile));
        seen.insert(tile);
        all.push_back(tile);
    }
    EXPECT_EQ(counted, expected);
    // Fed a few hundred at a time, the first half as a set seen before the
    // second: the same count.
    TileSet first, second;
    const std::span<const TileRows> whole(all);
    TileFeed feed(first);
    for (const TileRows& tile : whole.first(10000)) feed.add(tile);
    RepeatCount fed = feed.finish();
    fed += second.add_all(whole.subspan(10000), &first);
    EXPECT_EQ(fed, expected);
    EXPECT_GT(expected.same, 10000u);
    EXPECT_GT(expected.flip_h, 100u);
    EXPECT_GT(expected.flip_v, 100u);
    EXPECT_GT(expected.flip_hv, 100u);

    // 5,000 distinct tiles, then each again and each mirrored: all counted.
    tiles.clear();
    RepeatCount again;
    for (uint32_t i = 0; i < 5000; ++i) tiles.add({i + 1, 0, 0, 0, 0, 0, 0, 0x10000000u});
    for (uint32_t i = 0; i < 5000; ++i) again.add(tiles.add({i + 1, 0, 0, 0, 0, 0, 0, 0x10000000u}));
    for (uint32_t i = 0; i < 5000; ++i) again.add(tiles.match(flip_horizontally({i + 1, 0, 0, 0, 0, 0, 0, 0x10000000u})));
    EXPECT_EQ(again, (RepeatCount{5000, 5000, 0, 0}));
    tiles.clear();
    EXPECT_EQ(tiles.match({1, 0, 0, 0, 0, 0, 0, 0x10000000u}), TileMatch::kNew);
}
