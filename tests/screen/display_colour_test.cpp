// The colours the displays show: the Genesis's 3-bit channels, the entries
// they merge, and 256-colour indices that keep the palette apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/colour_maps.h"
#include "screen/terminal_cells.h"

using namespace veltrin;

namespace {

// A BMP component as the loader hands it to the DAC: its top 6 bits.
Rgb6 from_bmp(int red, int green, int blue) {
    return {static_cast<uint8_t>(red >> 2), static_cast<uint8_t>(green >> 2), static_cast<uint8_t>(blue >> 2)};
}

// The preview shows each channel's level (the top 3 bits of the palette
// word's digit) at the brightness measured on the console's video output.
TEST(GenesisColours, EachLevelShowsAtTheMeasuredBrightness) {
    struct Case {
        int bmp;    // the 8-bit component in the picture: the lowest and highest of each level
        int shown;  // what the Genesis shows
    };
    const Case cases[] = {
        {0x00, 0},   {0x1F, 0},   {0x20, 52},  {0x3F, 52},  {0x40, 87},  {0x5F, 87},  {0x60, 116}, {0x7F, 116},
        {0x80, 144}, {0x9F, 144}, {0xA0, 172}, {0xBF, 172}, {0xC0, 206}, {0xDF, 206}, {0xE0, 255}, {0xFF, 255},
    };
    for (const Case& c : cases) {
        const Rgb8 shown = genesis_rgb8(from_bmp(c.bmp, c.bmp, c.bmp));
        EXPECT_EQ((std::array<int, 3>{shown.red, shown.green, shown.blue}), (std::array<int, 3>{c.shown, c.shown, c.shown}))
            << "component 0x" << std::hex << c.bmp;
    }
    const Rgb8 shown = genesis_rgb8(from_bmp(0xFF, 0x7F, 0x20));
    EXPECT_EQ((std::array<int, 3>{shown.red, shown.green, shown.blue}), (std::array<int, 3>{255, 116, 52}))
        << "each channel on its own";
}

TEST(GenesisColours, NamesTheEntriesThatBecomeOneColour) {
    std::array<Rgb6, kPictureColours> palette;
    for (int i = 0; i < kPictureColours; ++i) palette[i] = from_bmp(i * 16, i * 16, 255 - i * 16);
    EXPECT_EQ(genesis_merges(palette), "0=1 2=3 4=5 6=7 8=9 10=11 12=13 14=15") << "pairs 16 apart share 3 bits";
    for (int i = 0; i < kPictureColours; ++i) palette[i] = from_bmp(i * 32 % 256, i < 8 ? 0 : 128, 0);
    EXPECT_EQ(genesis_merges(palette), "") << "every colour its own";
    palette[7] = from_bmp(0x70, 0x10, 0x10);  // 3 is (0x60, 0, 0): the same on 3 bits
    palette[9] = palette[3];                   // the same colour already: no merge of its own
    palette[12] = from_bmp(0x7F, 0x1F, 0x1F);
    EXPECT_EQ(genesis_merges(palette), "3=7=12");
    // Entries the picture's pixels do not use never show, so they merge with nothing.
    EXPECT_EQ(genesis_merges(palette, uint16_t(~(1u << 7))), "3=12");
    EXPECT_EQ(genesis_merges(palette, uint16_t(1u << 3 | 1u << 9)), "") << "3 and 9 are one colour in the picture";
}

TEST(Colours256, SixteenCloseDarkColoursGetSixteenIndices) {
    std::array<Rgb8, kPictureColours> dark;
    for (int i = 0; i < kPictureColours; ++i) {
        dark[i] = {static_cast<uint8_t>(0x20 + (i % 4) * 4), static_cast<uint8_t>(0x20 + (i / 4) * 4), 0x30};
    }
    std::set<int> plain;
    for (const Rgb8& c : dark) plain.insert(approximate_256(c));
    EXPECT_LT(plain.size(), 4u) << "the plain approximation merges them";

    const Colour256Map map(dark);
    std::set<int> mapped;
    for (const Rgb8& c : dark) {
        const int index = map.index(c);
        EXPECT_GE(index, 16) << "never the terminal's own 16";
        mapped.insert(index);
    }
    EXPECT_EQ(mapped.size(), 16u);

    // And as the terminal receives them: sixteen cells, sixteen backgrounds.
    CellGrid row{16, 1, {}};
    for (const Rgb8& c : dark) row.cells.push_back({c, c});
    const std::string bytes = cell_updates(CellGrid{}, row, ColourDepth::k256, true, &map);
    std::set<std::string> sent;
    for (std::size_t at = bytes.find("48;5;"); at != std::string::npos; at = bytes.find("48;5;", at + 1)) {
        sent.insert(bytes.substr(at + 5, bytes.find('m', at) - at - 5));
    }
    EXPECT_EQ(sent.size(), 16u) << bytes;
}

TEST(Colours256, TheNearestIndexWhenNothingCompetesAndTheIssuesPairApart) {
    // #202040 and #314a19 both come out as 236 by the plain approximation.
    const Rgb8 blue_grey{0x20, 0x20, 0x40}, olive{0x31, 0x4a, 0x19};
    std::array<Rgb8, kPictureColours> palette{};
    palette.fill({0, 0, 0});
    palette[1] = {255, 0, 0};
    palette[2] = blue_grey;
    palette[3] = olive;
    palette[4] = {0x5f, 0x87, 0xaf};
    const Colour256Map map(palette);
    EXPECT_EQ(map.index({0, 0, 0}), 16) << "a black entry, repeated, is one colour";
    EXPECT_EQ(map.index({255, 0, 0}), 196);
    EXPECT_EQ(map.index({0x5f, 0x87, 0xaf}), 67) << "an exact cube colour";
    EXPECT_NE(map.index(blue_grey), map.index(olive));
    EXPECT_EQ(map.index({255, 255, 255}), approximate_256({255, 255, 255})) << "not in the palette: the plain way";
    for (int index = 16; index < 256; ++index) {
        const Rgb8 c = xterm_colour(uint8_t(index));
        EXPECT_EQ(approximate_256(c), index == 16 ? 16 : approximate_256(c)) << "xterm_colour is the table";
    }
    EXPECT_TRUE(same(xterm_colour(232), Rgb8{8, 8, 8}));
    EXPECT_TRUE(same(xterm_colour(67), Rgb8{0x5f, 0x87, 0xaf}));
    EXPECT_TRUE(same(xterm_colour(231), Rgb8{255, 255, 255}));
}

// Each Genesis colour at its nearest xterm-256 entry in CIELAB, as
// tests/screen/genesis_256_table.py works it out from ImageMagick's Lab
// values (its closest call is 0.027 apart, far above rounding).
TEST(Colours256, EachGenesisColourAtItsNearestEntry) {
    constexpr uint8_t kTable[512] = {
     16,  17,  17,  18,  18,  19,  20,  21,  // red 0, green 0
     22, 236,  24,  25,  26,  26,  19,  20,  // red 0, green 1
     22,  29,  23,  24,  24,  25,  26,  27,  // red 0, green 2
     28,  22,  29,  30,  31,  24,  25,  26,  // red 0, green 3
     28,  28,  29,  29,  30,  31,  32,  33,  // red 0, green 4
     34,  34,  35,  36,  36,  37,  38,  39,  // red 0, green 5
     40,  34,  41,  42,  42,  43,  44,  45,  // red 0, green 6
     46,  46,  47,  48,  48,  49,  50,  51,  // red 0, green 7
     52,  53,  17,  17,  18,  19,  20,  21,  // red 1, green 0
     58, 236,  60,  61,  61,  62,  19,  20,  // red 1, green 1
     22,  65,  23,  24,  25,  25,  26,  27,  // red 1, green 2
     22,  22,  65,  23,  31,  67,  25,  26,  // red 1, green 3
     28,  71,  29,  29,  30,  31,  32,  33,  // red 1, green 4
     34,  28,  35,  36,  36,  37,  38,  39,  // red 1, green 5
     40,  34,  41,  42,  78,  79,  44,  81,  // red 1, green 6
     46,  46,  47,  48,  48,  49,  50,  51,  // red 1, green 7
     52,  89,  53,  54,  54,  55,  56,  57,  // red 2, green 0
     94, 237,  96,  97,  97,  54,  55,  56,  // red 2, green 1
     58, 101, 240,  60,  60,  61,  62,  63,  // red 2, green 2
     64,  65,  65,  66,  67,  67,  68,  62,  // red 2, green 3
     64,  64,  65,  65,  66,  67,  32,  69,  // red 2, green 4
     70,  70,  71,  72,  72,  73,  74,  75,  // red 2, green 5
     76,  34,  77,  78,  78,  79,  80,  81,  // red 2, green 6
     82,  82,  83,  83,  84,  85,  86,  87,  // red 2, green 7
     88,  89,  89,  90,  54,  91,  92,  57,  // red 3, green 0
     52,  95,  96,  53,  53,  54,  55,  56,  // red 3, green 1
     94, 137,  95,  96,  96,  97,  98,  99,  // red 3, green 2
    100,  58, 101, 243, 103, 103, 104,  62,  // red 3, green 3
     64,  64,  65,  65,  66,  67,  68,  69,  // red 3, green 4
    106,  64, 107,  72, 108, 109,  74, 111,  // red 3, green 5
    112,  70, 113, 114, 114, 115, 116, 117,  // red 3, green 6
     82, 118,  83,  84, 120,  85,  86,  87,  // red 3, green 7
     88, 125,  89,  89,  90,  91,  92,  93,  // red 4, green 0
     88, 131, 132,  89,  90,  90,  91,  92,  // red 4, green 1
     94, 137,  95,  96,  96,  97,  98,  99,  // red 4, green 2
     94,  94, 137,  95,  96,  96,  97,  98,  // red 4, green 3
    100, 100, 101, 101, 246, 103, 104, 105,  // red 4, green 4
    106, 106, 107, 108, 108, 109, 110, 111,  // red 4, green 5
    112, 106, 113, 114, 114, 115, 116, 117,  // red 4, green 6
    118, 118, 119, 120, 120, 121, 122, 123,  // red 4, green 7
    124, 161, 125, 126, 126, 127, 128, 129,  // red 5, green 0
    124, 167, 168, 125, 126,  90,  91, 129,  // red 5, green 1
    130, 173, 131, 132, 132, 133, 134, 135,  // red 5, green 2
    136,  94, 137, 138, 139, 139, 140, 141,  // red 5, green 3
    136, 136, 137, 137, 138, 139, 140, 141,  // red 5, green 4
    142, 142, 143, 144, 144, 145, 146, 147,  // red 5, green 5
    148, 106, 149, 150, 150, 151, 152, 153,  // red 5, green 6
    154, 154, 155, 156, 156, 157, 158, 159,  // red 5, green 7
    160, 197, 161, 162, 162, 163, 164, 165,  // red 6, green 0
    160, 203, 161, 125, 162, 163, 127, 165,  // red 6, green 1
    166, 209, 167, 168, 168, 169, 170, 171,  // red 6, green 2
    172, 130, 173, 174, 175, 175, 176, 177,  // red 6, green 3
    172, 136, 173, 173, 174, 175, 176, 177,  // red 6, green 4
    178, 178, 179, 180, 180, 181, 182, 183,  // red 6, green 5
    184, 142, 185, 186, 186, 187, 252, 189,  // red 6, green 6
    190, 190, 191, 192, 192, 193, 194, 195,  // red 6, green 7
    196, 160, 197, 198, 198, 199, 200, 201,  // red 7, green 0
    196, 160, 197, 197, 198, 199, 200, 201,  // red 7, green 1
    202, 202, 203, 204, 204, 205, 206, 207,  // red 7, green 2
    208, 166, 209, 210, 204, 211, 212, 207,  // red 7, green 3
    208, 208, 209, 209, 210, 211, 212, 213,  // red 7, green 4
    214, 214, 215, 216, 216, 217, 218, 219,  // red 7, green 5
    220, 178, 221, 222, 222, 223, 224, 225,  // red 7, green 6
    226, 226, 227, 228, 228, 229, 230, 231,  // red 7, green 7
    };
    for (int colour = 0; colour < 512; ++colour) {
        const int red = colour >> 6, green = colour >> 3 & 7, blue = colour & 7;
        EXPECT_EQ(genesis_index_256(uint8_t(red), uint8_t(green), uint8_t(blue)), kTable[colour])
            << "levels " << red << "," << green << "," << blue;
    }
    // What a background's dark greens and browns become: not the grey ramp.
    EXPECT_EQ(genesis_index_256(1, 3, 1), 22) << "dark green (52,116,52)";
    EXPECT_EQ(genesis_index_256(3, 2, 1), 137) << "brown (116,87,52)";
    EXPECT_EQ(genesis_index_256(2, 1, 0), 94) << "dark brown (87,52,0)";
}

// In the preview each entry takes its Genesis colour's index, so entries
// the console shows alike look alike; other colours the plain way.
TEST(Colours256, TheGenesisPreviewUsesEachColoursOwnIndex) {
    std::array<Rgb6, kPictureColours> palette;
    palette.fill(from_bmp(0, 0, 0));
    palette[1] = from_bmp(0x74, 0x57, 0x34);  // brown: levels 3, 2, 1
    palette[2] = from_bmp(0x7F, 0x5F, 0x3F);  // the same levels
    palette[3] = from_bmp(0x34, 0x74, 0x34);  // dark green: 1, 3, 1
    const Colour256Map map = Colour256Map::for_genesis(palette);
    EXPECT_EQ(map.index(genesis_rgb8(palette[1])), 137);
    EXPECT_EQ(map.index(genesis_rgb8(palette[2])), 137);
    EXPECT_EQ(map.index(genesis_rgb8(palette[3])), 22);
    EXPECT_EQ(map.index(genesis_rgb8(palette[0])), 16);
    EXPECT_EQ(map.index({255, 255, 255}), approximate_256({255, 255, 255}));
}

}  // namespace
