// The assembler source texts, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "output/asm_source.h"

using namespace veltrin;

namespace {

// The palette of the worked example: blue, green, red per entry.
const std::array<PaletteEntry, 16> kExamplePalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00},
    {0x20, 0x40, 0xE0}, {0x11, 0x22, 0x33}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0x80, 0x80, 0x80}, {0x9F, 0x9F, 0x9F}, {0xA0, 0xB0, 0xC0}, {0x0F, 0x1F, 0x2F},
    {0xC8, 0xC8, 0xC8}, {0xD0, 0xE0, 0xF0}, {0xEE, 0xEE, 0xEE}, {0xFF, 0xFF, 0xFF},
}};

// Rows of the tile at (tx, ty) of the picture whose pixel (x, y) is (x + y) mod 16.
std::array<uint32_t, 8> diagonal_tile(int tx, int ty) {
    // tx and ty are the tile's first pixel, not a tile number, so the tile to the right of (0, 0)
    // is (8, 0).
    std::array<uint32_t, 8> rows{};
    // The leftmost pixel goes in first and ends in the top nibble. Tile (8, 0) packs 8 to 15 into
    // row 0 as 0x89ABCDEF; row 1 starts one further on and wraps to 0x9ABCDEF0.
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) rows[r] = rows[r] << 4 | static_cast<uint32_t>((tx + k + ty + r) % 16);
    return rows;
}

// Each call appends to the same string, so the order of the calls is the order of the text. The
// header announces a block 2 tiles wide and 1 high, and the two tiles that follow fill it from
// left to right.
TEST(AsmSource, ReproducesTheWorkedExample) {
    std::string text;
    append_palette_block(text, "LOGO", kExamplePalette);
    append_empty_tile_block(text);
    append_block_header(text, "LOGO", 0, 2, 1);
    append_tile_text(text, diagonal_tile(0, 0));
    append_tile_text(text, diagonal_tile(8, 0));

    const std::string expected =
        "\t.globl _pal_LOGO\n\n_pal_LOGO:\n"
        "\tdc.w\t$000\n\tdc.w\t$00f\n\tdc.w\t$0f0\n\tdc.w\t$f00\n\tdc.w\t$24e\n\tdc.w\t$123\n\tdc.w\t$ff0\n\tdc.w\t$0ff\n"
        "\tdc.w\t$888\n\tdc.w\t$999\n\tdc.w\t$abc\n\tdc.w\t$012\n\tdc.w\t$ccc\n\tdc.w\t$def\n\tdc.w\t$eee\n\tdc.w\t$fff\n"
        "\n"
        "\n\t.globl _Empty_Tile\n\n_Empty_Tile:\n"
        "\tdc.l\t$00000000\n\tdc.l\t$00000000\n\tdc.l\t$00000000\n\tdc.l\t$00000000\n"
        "\tdc.l\t$00000000\n\tdc.l\t$00000000\n\tdc.l\t$00000000\n\tdc.l\t$00000000\n"
        "\n* --------------------------\n"
        "\n\t.globl _LOGO0_HSize\n\n_LOGO0_HSize:\tdc.w\t$2\n"
        "\n\t.globl _LOGO0_VSize\n\n_LOGO0_VSize:\tdc.w\t$1\n"
        "\n\t.globl _LOGO0\n\n_LOGO0:\n"
        "\tdc.l\t$01234567\n\tdc.l\t$12345678\n\tdc.l\t$23456789\n\tdc.l\t$3456789A\n"
        "\tdc.l\t$456789AB\n\tdc.l\t$56789ABC\n\tdc.l\t$6789ABCD\n\tdc.l\t$789ABCDE\n"
        "\n* --------------------------\n"
        "\tdc.l\t$89ABCDEF\n\tdc.l\t$9ABCDEF0\n\tdc.l\t$ABCDEF01\n\tdc.l\t$BCDEF012\n"
        "\tdc.l\t$CDEF0123\n\tdc.l\t$DEF01234\n\tdc.l\t$EF012345\n\tdc.l\t$F0123456\n"
        "\n* --------------------------\n";
    EXPECT_EQ(text, expected);
    // The palette takes 207 bytes, the empty tile 193, the header 115 and each of the two tiles
    // 158. The figures stand apart from the literal, so a change made to both texts alike still
    // shows here.
    EXPECT_EQ(text.size(), 831u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 66);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(AsmSource, PaletteAndFixedBlockLengths) {
    struct Name {
        const char* base_name;
        std::size_t bytes;  // 199 and the name twice
    };
    for (Name n : {Name{"", 199}, Name{"A", 201}, Name{"LOGO", 207}, Name{"a_much_longer_name", 235}}) {
        std::string palette;
        append_palette_block(palette, n.base_name, kExamplePalette);
        EXPECT_EQ(palette.size(), n.bytes) << n.base_name;
        EXPECT_TRUE(palette.starts_with("\t.globl _pal_" + std::string(n.base_name) + "\n\n")) << n.base_name;
        EXPECT_TRUE(palette.ends_with("\tdc.w\t$fff\n\n")) << n.base_name;
    }
    std::string empty;
    append_empty_tile_block(empty);
    EXPECT_EQ(empty.size(), 193u);
    std::string tile;
    append_tile_text(tile, diagonal_tile(3, 5));
    // Rows are padded to eight digits, so the length does not depend on the pixels: 128 bytes of
    // rows and 30 of separator.
    EXPECT_EQ(tile.size(), 158u);
}

TEST(AsmSource, BlockHeaders) {
    // Sizes are in tiles. The 16-bit unsigned block number matters from 32768 on, where a signed
    // reading would put a minus sign into the label.
    struct Case {
        const char* base_name;
        uint16_t block, width, height;
        const char* text;
    };
    const Case cases[] = {
        {"LOGO", 0, 1, 1,
         "\n\t.globl _LOGO0_HSize\n\n_LOGO0_HSize:\tdc.w\t$1\n"
         "\n\t.globl _LOGO0_VSize\n\n_LOGO0_VSize:\tdc.w\t$1\n"
         "\n\t.globl _LOGO0\n\n_LOGO0:\n"},
        // The eleventh block; a lowercase name stays lowercase.
        {"logo", 10, 1, 1,
         "\n\t.globl _logo10_HSize\n\n_logo10_HSize:\tdc.w\t$1\n"
         "\n\t.globl _logo10_VSize\n\n_logo10_VSize:\tdc.w\t$1\n"
         "\n\t.globl _logo10\n\n_logo10:\n"},
        // Size words in uppercase hexadecimal without leading zeros.
        {"LOGO", 12, 0x28, 5,
         "\n\t.globl _LOGO12_HSize\n\n_LOGO12_HSize:\tdc.w\t$28\n"
         "\n\t.globl _LOGO12_VSize\n\n_LOGO12_VSize:\tdc.w\t$5\n"
         "\n\t.globl _LOGO12\n\n_LOGO12:\n"},
        {"P", 1000, 0x1FFF, 0x10,
         "\n\t.globl _P1000_HSize\n\n_P1000_HSize:\tdc.w\t$1FFF\n"
         "\n\t.globl _P1000_VSize\n\n_P1000_VSize:\tdc.w\t$10\n"
         "\n\t.globl _P1000\n\n_P1000:\n"},
        // The block number is an unsigned decimal, so every label is a
        // valid symbol; a zero size is one digit.
        {"P", 32767, 0x1, 0x1,
         "\n\t.globl _P32767_HSize\n\n_P32767_HSize:\tdc.w\t$1\n"
         "\n\t.globl _P32767_VSize\n\n_P32767_VSize:\tdc.w\t$1\n"
         "\n\t.globl _P32767\n\n_P32767:\n"},
        {"P", 32768, 0xFFFF, 0,
         "\n\t.globl _P32768_HSize\n\n_P32768_HSize:\tdc.w\t$FFFF\n"
         "\n\t.globl _P32768_VSize\n\n_P32768_VSize:\tdc.w\t$0\n"
         "\n\t.globl _P32768\n\n_P32768:\n"},
        {"", 65535, 0xABC, 0xD,
         "\n\t.globl _65535_HSize\n\n_65535_HSize:\tdc.w\t$ABC\n"
         "\n\t.globl _65535_VSize\n\n_65535_VSize:\tdc.w\t$D\n"
         "\n\t.globl _65535\n\n_65535:\n"},
    };
    for (const Case& c : cases) {
        std::string header;
        append_block_header(header, c.base_name, c.block, c.width, c.height);
        EXPECT_EQ(header, c.text) << c.base_name << " block " << c.block;
    }
}

TEST(AsmSource, DigitsAndLabels) {
    std::string line;
    // The arguments are blue, green and red, already cut to their high nibbles: 0x0F gives 0, 0x9F
    // gives 9 and 0xFF gives f. Colour digits are lowercase, unlike those of sizes and tile rows.
    append_colour_line(line, 0x0F >> 4, 0x9F >> 4, 0xFF >> 4);
    EXPECT_EQ(line, "\tdc.w\t$09f\n");

    struct Size {
        uint16_t pixels;
        const char* word;
    };
    // A width of 320 pixels is 40 tiles, written in hexadecimal as $28; 128 pixels are 16 tiles,
    // or $10.
    for (Size s : {Size{8, "$1"}, Size{40, "$5"}, Size{128, "$10"}, Size{320, "$28"}, Size{0, "$0"}}) {
        std::string header;
        append_block_header(header, "LOGO", 0, s.pixels / 8, 1);
        // The newline in the searched text closes the number, so $1 cannot be found inside $10.
        // The label keeps the search off the height, which is $1 in every case.
        EXPECT_NE(header.find(std::string("_LOGO0_HSize:\tdc.w\t") + s.word + "\n"), std::string::npos) << s.pixels;
    }

    std::string tile;
    append_tile_text(tile, {0xFEDCBA98, 0, 0xAAAAAAAA, 0x0000000F, 0, 0, 0, 0x10000000});
    // A row's line is 16 bytes long, so row r starts at byte 16 * r; offset 48 below is row 3,
    // which must keep its leading zeros.
    EXPECT_EQ(tile.substr(0, 16), "\tdc.l\t$FEDCBA98\n");
    EXPECT_EQ(tile.substr(16, 16), "\tdc.l\t$00000000\n");
    EXPECT_EQ(tile.substr(48, 16), "\tdc.l\t$0000000F\n");
}

// Every text of the worked example and more, in the given flavour.
std::string every_text(AsmSyntax syntax) {
    std::string text;
    append_palette_block(text, "LOGO", kExamplePalette, syntax);
    append_empty_tile_block(text, syntax);
    append_block_header(text, "LOGO", 0, 2, 1, syntax);
    append_tile_text(text, diagonal_tile(0, 0), syntax);
    append_tile_text(text, diagonal_tile(8, 0), syntax);
    // A second block adds sizes of several digits, and the tile after it rows that begin with a
    // letter or with zeros, so the flavours are compared on more than the worked example.
    append_block_header(text, "LOGO", 1, 0x1FFF, 0xA0, syntax);
    append_tile_text(text, {0xFEDCBA98, 0, 0xAAAAAAAA, 0x0000000F, 0, 0, 0, 0x10000000}, syntax);
    return text;
}

// Blank lines come back as empty strings and so count in a comparison; the newline that ends the
// text adds no further line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(AsmSource, GnuFlavourDiffersOnlyInItsNumbersAndTheWeakEmptyTile) {
    const std::vector<std::string> motorola = lines_of(every_text(AsmSyntax::kMotorola));
    const std::vector<std::string> gnu = lines_of(every_text(AsmSyntax::kGnu));
    // The loop indexes both lists with one counter, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(gnu.size(), motorola.size());
    for (std::size_t i = 0; i < gnu.size(); ++i) {
        std::string expected = motorola[i];
        if (expected == "\t.globl _Empty_Tile") expected = "\t.weak _Empty_Tile";
        // One replacement is enough, as a line holds at most one number. The tab in the search
        // ties the dollar sign to the start of the operand.
        if (const std::size_t dollar = expected.find("\t$"); dollar != std::string::npos) expected.replace(dollar, 2, "\t0x");
        EXPECT_EQ(gnu[i], expected) << "line " << i + 1;
    }
    std::string tile, empty;
    append_tile_text(tile, diagonal_tile(1, 2), AsmSyntax::kGnu);
    append_empty_tile_block(empty, AsmSyntax::kGnu);
    // Each number grows by one byte when $ becomes 0x, so a tile goes from 158 to 166 bytes. The
    // empty tile block goes from 193 to 200, because .weak is one letter shorter than .globl.
    EXPECT_EQ(tile.size(), tile_text_bytes(AsmSyntax::kGnu));
    EXPECT_EQ(empty.size(), empty_tile_block_bytes(AsmSyntax::kGnu));
}

TEST(AsmSource, GnuTilesFromPackedRowsAreThoseFromTheirRows) {
    // As the export reads a tile from the picture's store: odd and even
    // first pixels, rows 13 bytes apart, every byte value over the rounds.
    std::vector<uint8_t> store(8 * 13 + 8);
    for (int round = 0; round < 4; ++round) {
        // Since 7 is odd, the 104 bytes of a round all differ, so a byte read from the wrong place
        // changes the digits.
        for (std::size_t i = 0; i < 8 * 13; ++i) store[i] = static_cast<uint8_t>(round * 104 + i * 7);
        // Both start in byte 1 of a row. From pixel 2 the tile fills bytes 1 to 4; from pixel 3 it
        // runs from the low nibble of byte 1 to the high nibble of byte 5.
        for (unsigned first_pixel : {2u, 3u}) {
            std::array<uint32_t, 8> rows{};
            for (unsigned r = 0; r < 8; ++r) {
                for (unsigned k = first_pixel; k < first_pixel + 8; ++k) {
                    const uint8_t pair = store[r * 13 + k / 2];
                    // The even pixel of a pair is the high nibble. In round 0 the first row's
                    // bytes from 1 on are 07 0E 15 1C 23, giving 0x070E151C from pixel 2 and
                    // 0x70E151C2 from pixel 3.
                    rows[r] = rows[r] << 4 | (k % 2 == 0 ? pair >> 4 : pair & 15u);
                }
            }
            std::string expected;
            append_tile_text(expected, rows, AsmSyntax::kGnu);
            // put_tile_text writes into memory the caller has sized. A question mark occurs
            // nowhere in a tile's text, so a byte left unwritten shows in the comparison.
            std::string packed(kGnuTileTextBytes, '?');
            // The source is passed as the byte holding the first pixel, the distance between rows,
            // and whether the tile begins in that byte's low nibble.
            const char* end = put_tile_text(packed.data(), store.data() + first_pixel / 2, 13, first_pixel % 2 != 0,
                                            AsmSyntax::kGnu);
            // The returned pointer must lie just past the last byte written, so the text fills the
            // buffer exactly.
            EXPECT_EQ(end, packed.data() + packed.size());
            EXPECT_EQ(packed, expected) << "round " << round << ", pixel " << first_pixel;
        }
    }
}

}  // namespace
