// The loader's pieces: base name, size limits, palette and pixel rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "output/tile_export.h"
#include "picture/picture_loader.h"
#include "screen/video.h"
#include "support/bmp_builder.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

TEST(BaseName, CutsTheFileNameAndKeepsTheDirectoryApart) {
    struct Case {
        const char* argument;
        const char* directory;
        const char* name;
    };
    const Case cases[] = {
        {"LOGO.BMP", "", "LOGO"},
        {"MY.PIC.BMP", "", "MY"},
        {"LOGO", "", "LOGO"},
        {".hidden.bmp", "", ".hidden"},
        {"..x.bmp", "", "..x"},
        {"...", "", "..."},
        {"../art/LOGO.BMP", "../art/", "LOGO"},
        {"my.art/logo.bmp", "my.art/", "logo"},
        {"/home/me/v1.2/logo.bmp", "/home/me/v1.2/", "logo"},
        {"dir/", "dir/", ""},
        {"a_very_long_picture_name_indeed.bmp", "", "a_very_long_picture_name_indeed"},
    };
    for (const Case& c : cases) {
        BaseName base = derive_base_name(c.argument);
        EXPECT_EQ(base.directory, c.directory) << c.argument;
        EXPECT_EQ(base.name, c.name) << c.argument;
    }
    EXPECT_EQ(derive_base_name("../art/LOGO.BMP").output_file(), "../art/LOGO.s");
}

TEST(SizeLimits, SpriteAndMapModes) {
    struct Case {
        uint32_t side;
        uint16_t sprite, map;
    };
    const Case cases[] = {{1, 8, 1},     {7, 8, 7},     {8, 8, 8},     {12, 16, 12},  {16, 16, 16},
                          {17, 24, 17},  {32, 32, 32},  {33, 40, 33},  {39, 40, 39},  {40, 32, 40},
                          {41, 40, 41},  {100, 40, 100}, {200, 32, 200}, {320, 32, 320}, {0, 0, 0}};
    for (const Case& c : cases) {
        BITMAPINFOHEADER info{};
        info.biWidth = c.side;
        info.biHeight = c.side;
        EXPECT_EQ(compute_size_limits(info, true).width_limit, c.sprite) << c.side;
        EXPECT_EQ(compute_size_limits(info, true).height_limit, c.sprite) << c.side;
        EXPECT_EQ(compute_size_limits(info, false).width_limit, c.map) << c.side;
        info.biHeight = static_cast<uint32_t>(-static_cast<int32_t>(c.side));
        EXPECT_EQ(compute_size_limits(info, false).height_limit, c.map) << "top-down " << c.side;
    }
}

class PlotTest : public testing::Test {
protected:
    void SetUp() override { set_video_mode(screen, kGraphicsMode); }
    void plot(const std::vector<uint8_t>& bytes) {
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER info{};
        decode_picture_header(bytes, file, info);
        plot_picture(screen, bytes, file, info);
    }
    static uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 15 + 1); }
    static void expect_picture(int width, int height, const char* what) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(read_pixel(screen, static_cast<uint16_t>(x), static_cast<uint16_t>(y)), pattern(x, y))
                    << what << " at " << x << "," << y;
    }
};

TEST_F(PlotTest, RowsArePlottedUprightWithTheirPadding) {
    struct Case {
        int32_t width, height;
    };
    for (Case c : {Case{8, 2}, Case{5, 3}, Case{100, 4}, Case{8, -3}, Case{400, 300}, Case{1, 1}}) {
        set_video_mode(screen, kGraphicsMode);
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.pixel = pattern;
        plot(build_bmp(spec));
        expect_picture(c.width, std::abs(c.height), "picture");
        // Nothing lands below the picture or past its right edge (an odd width
        // plots its padding nibble, 0 in a well-formed file, one column right).
        EXPECT_EQ(read_pixel(screen, static_cast<uint16_t>(c.width + 1), 0), 0) << c.width;
        EXPECT_EQ(read_pixel(screen, 0, static_cast<uint16_t>(std::abs(c.height))), 0) << c.height;
    }
}

TEST_F(PlotTest, OddWidthPlotsTheLastLowNibble) {
    BmpSpec spec;
    spec.width = 5;
    spec.height = 1;
    auto bytes = build_bmp(spec);
    bytes[118 + 2] = 0x4B;  // the third byte of the only row: pixel 4 and the nibble beyond
    plot(bytes);
    EXPECT_EQ(read_pixel(screen, 4, 0), 4);
    EXPECT_EQ(read_pixel(screen, 5, 0), 0xB);
    EXPECT_EQ(read_pixel(screen, 6, 0), 0);
}

// biSize 12 is none of the longer headers, so the palette stays at 54; with
// biClrUsed 2 the entries after the picture's two are black.
TEST_F(PlotTest, PaletteOfAnUnknownHeaderSizeComesFromOffset54) {
    BmpSpec spec;
    spec.clr_used = 2;
    spec.gap_after_palette = 40;  // the pixels start after a gap
    spec.palette[0] = {255, 128, 0};
    spec.palette[1] = {0x10, 0x20, 0x30};
    spec.palette[2] = {0x40, 0x50, 0x60};
    spec.pixel = pattern;
    auto bytes = build_bmp(spec);
    poke32(bytes, 14, 12);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    decode_picture_header(bytes, file, info);
    plot(bytes);
    Rgb6 first = screen.colour(0);
    EXPECT_EQ(first.red, 0);
    EXPECT_EQ(first.green, 32);
    EXPECT_EQ(first.blue, 63);
    EXPECT_EQ(screen.colour(1).red, 0x30 >> 2);
    EXPECT_EQ(screen.colour(2).red, 0);
    expect_picture(16, 8, "after a gap");
    // The entries the palette block is written from: blue, green and red.
    const std::array<PaletteEntry, 16> palette = read_palette(bytes, info);
    EXPECT_EQ((std::array<uint8_t, 3>{palette[0].blue, palette[0].green, palette[0].red}),
              (std::array<uint8_t, 3>{0xFF, 0x80, 0x00}));
    EXPECT_EQ(palette[1].blue >> 4, 1);
    EXPECT_EQ(palette[1].green >> 4, 2);
    EXPECT_EQ(palette[1].red >> 4, 3);
    EXPECT_EQ(palette[2].blue | palette[2].green | palette[2].red, 0);
    for (const PaletteEntry& entry : palette) EXPECT_FALSE(entry.blue >> 4 == 4 && entry.green >> 4 == 5 && entry.red >> 4 == 6);
}

TEST_F(PlotTest, ShortAndOddFilesPlotWhatTheyHold) {
    BmpSpec spec;
    spec.width = 16;
    spec.height = 4;
    spec.pixel = pattern;
    const auto whole = build_bmp(spec);
    // Cut in the second row of the file (screen row 2): rows 3 whole, row 2 half.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 118 + 8 + 4);
    plot(cut);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(read_pixel(screen, static_cast<uint16_t>(x), 3), pattern(x, 3));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(read_pixel(screen, static_cast<uint16_t>(x), 2), pattern(x, 2));
    for (int x = 8; x < 16; ++x) EXPECT_EQ(read_pixel(screen, static_cast<uint16_t>(x), 2), 0);
    EXPECT_EQ(read_pixel(screen, 0, 0), 0);

    // A file that ends inside the palette: the missing components are 0.
    set_video_mode(screen, kGraphicsMode);
    std::vector<uint8_t> tiny(whole.begin(), whole.begin() + 58);
    plot(tiny);
    EXPECT_EQ(screen.colour(1).red, 0);
    BITMAPFILEHEADER tiny_file{};
    BITMAPINFOHEADER tiny_info{};
    decode_picture_header(tiny, tiny_file, tiny_info);
    for (const PaletteEntry& entry : read_palette(tiny, tiny_info)) EXPECT_EQ(entry.red | entry.green | entry.blue, entry.blue);

    // Height 0 plots nothing; a header claiming a vast picture costs only its bytes.
    set_video_mode(screen, kGraphicsMode);
    auto flat = whole;
    poke32(flat, 22, 0);
    plot(flat);
    EXPECT_EQ(read_pixel(screen, 0, 0), 0);
    auto vast = whole;
    poke32(vast, 18, 65528);
    poke32(vast, 22, 65528);
    plot(vast);
    EXPECT_LE(std::size_t{screen.area_width()} * screen.area_height() + screen.sparse_bytes(), std::size_t{1} << 20);
    EXPECT_EQ(read_pixel(screen, 1, 65527), pattern(1, 3));  // the one row it holds is the bottom row
}

}  // namespace
