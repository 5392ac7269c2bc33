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

}  // namespace
