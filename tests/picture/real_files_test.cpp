// Pictures as real writers make them (ImageMagick, netpbm, GIMP's layout, a
// top-down file): the palette and every pixel on screen. (Their NAME.s is
// a case each in tests/cli/real_files.)
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture_header.h"
#include "picture/picture_loader.h"
#include "screen/video.h"
#include "support/bmp_builder.h"
#include "picture/source_picture.h"

using namespace veltrin;

// The screen model these tests draw on, as a run has one.
static ScreenModel screen;

namespace {

const std::string kFixtures = VELTRIN_FIXTURE_DIR;

struct RealFile {
    const char* file;
    uint32_t header_size;   // biSize as the writer leaves it
    unsigned own_entries;   // palette entries that are the picture's; the rest must be black
};

void PrintTo(const RealFile& fixture, std::ostream* out) { *out << fixture.file; }

std::vector<uint8_t> fixture_bytes(const std::string& file) {
    const std::string text = read_file(kFixtures + "/" + file);
    return {text.begin(), text.end()};
}

class RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, ScreenShowsThePicturesColoursAtEveryPixel) {
    const RealFile& fixture = GetParam();
    const std::vector<uint8_t> bytes = fixture_bytes(fixture.file);
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << fixture.file << " (tests/picture/fixtures/make_fixtures.sh)";
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    decode_picture_header(bytes, file, info);
    ASSERT_EQ(info.biSize, fixture.header_size);
    ASSERT_EQ(judge_picture_header(info), HeaderStatus::kConvertible);
    set_video_mode(screen, kGraphicsMode);
    plot_picture(screen, bytes, file, info);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb6 shown = screen.colour(read_pixel(screen, static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
            const auto& want = expected_colour(x, y);
            ASSERT_EQ(shown.red, want[0] >> 2) << x << "," << y;
            ASSERT_EQ(shown.green, want[1] >> 2) << x << "," << y;
            ASSERT_EQ(shown.blue, want[2] >> 2) << x << "," << y;
        }
    }
    for (unsigned i = fixture.own_entries; i < 16; ++i) {
        const Rgb6 rest = screen.colour(static_cast<uint8_t>(i));
        EXPECT_EQ(rest.red + rest.green + rest.blue, 0) << "entry " << i << " is not the picture's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RealFiles,
    testing::Values(RealFile{"imagemagick-v5.bmp", 124, 16},   // convert x -colors 16 -type Palette x.bmp
                    RealFile{"imagemagick-bmp3.bmp", 40, 16},  // ... BMP3:x.bmp
                    RealFile{"netpbm.bmp", 40, 16},            // ppmtobmp -bpp 4
                    RealFile{"gimp-5-colours.bmp", 40, 5},     // biClrUsed 5, pixels right after 5 entries
                    RealFile{"top-down-v4.bmp", 108, 16}),     // negative height, 108-byte header
    [](const testing::TestParamInfo<RealFile>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& c : name) if (c == '-') c = '_';
        return name;
    });

TEST(PaletteLayout, OffsetFollowsTheLongerHeadersAndEntriesFollowBiClrUsed) {
    struct Case {
        uint32_t bi_size;
        uint64_t offset;
    };
    // 52, 56, 64, 108 and 124 keep the palette right after them; 40, the
    // OS/2 sizes and anything unknown read it at 54.
    for (Case c : {Case{40, 54}, Case{52, 66}, Case{56, 70}, Case{64, 78}, Case{108, 122}, Case{124, 138},
                   Case{12, 54}, Case{16, 54}, Case{0, 54}, Case{41, 54}, Case{0xFFFFFFFF, 54}}) {
        BITMAPINFOHEADER info{};
        info.biSize = c.bi_size;
        EXPECT_EQ(palette_offset(info), c.offset) << "biSize " << c.bi_size;
    }
    struct Entries {
        uint32_t clr_used;
        unsigned entries;
    };
    for (Entries e : {Entries{0, 16}, Entries{1, 1}, Entries{5, 5}, Entries{15, 15}, Entries{16, 16},
                      Entries{17, 16}, Entries{256, 16}, Entries{0xFFFFFFFF, 16}}) {
        BITMAPINFOHEADER info{};
        info.biClrUsed = e.clr_used;
        EXPECT_EQ(palette_entries(info), e.entries) << "biClrUsed " << e.clr_used;
    }
}

// A V5 header whose palette would lie past the end of the file: the missing
// entries are black, and nothing is read beyond the bytes.
TEST(PaletteLayout, PaletteCutShortByTheFileIsBlack) {
    std::vector<uint8_t> bytes = fixture_bytes("imagemagick-v5.bmp");
    ASSERT_GT(bytes.size(), 140u);
    bytes.resize(138 + 4 + 2);  // entry 0 whole, entry 1 half
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    decode_picture_header(bytes, file, info);
    const auto palette = read_palette(bytes, info);
    EXPECT_EQ(palette[1].red, 0);
    EXPECT_EQ(palette[2].blue + palette[2].green + palette[2].red, 0);
    // Entry 0 of ImageMagick's palette is the fifth colour; entry 1 lost its red byte.
    const auto word = [&](int i) {
        return word_of({palette[i].red, palette[i].green, palette[i].blue});
    };
    EXPECT_EQ(word(0), word_of(kColours[4]));
    for (int i = 1; i < 16; ++i) EXPECT_EQ(word(i), "000") << "entry " << i;
}

}  // namespace
