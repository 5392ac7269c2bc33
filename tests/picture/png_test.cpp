// Indexed PNGs as ImageMagick, netpbm and Pillow write them, through the
// binary: the same NAME.s as the 4-bit BMP of the same palette and pixels;
// the PNGs it refuses or notes; and the commands those lines give, run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "picture/source_picture.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace std::string_literals;

namespace {

const std::string kPngFixtures = VELTRIN_FIXTURE_DIR "/png";

std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// A run on `bytes` saved as `name` in a fresh folder: the prompt, the whole
// picture (map mode), one export, Esc. `output` is NAME.s, if any.
struct Converted {
    RunResult run;
    std::string dir;
    std::string output;
    bool has_output = false;
};

Converted convert(const std::vector<uint8_t>& bytes, const std::string& name, const std::string& dir = make_temp_dir(),
                  const std::vector<std::string>& env = {"LC_ALL=C"}) {
    write_file(dir + "/" + name, bytes);
    Converted c;
    c.dir = dir;
    c.run = run_veltrin({{name}, " tg\r\033", dir, env});
    const std::string output = dir + "/" + name.substr(0, name.find('.')) + ".s";
    c.has_output = std::filesystem::exists(output);
    if (c.has_output) c.output = read_file(output);
    return c;
}

struct Writer {
    const char* file;  // in fixtures/png, beside the BMP of the same name
    int bit_depth;
    bool noted;        // a see-through entry other than 0 is noted
};

void PrintTo(const Writer& w, std::ostream* out) { *out << w.file; }

class PngWriters : public testing::TestWithParam<Writer> {};

TEST_P(PngWriters, GiveTheNameSOfTheSame4BitBmp) {
    const Writer& w = GetParam();
    const std::vector<uint8_t> png = bytes_of(kPngFixtures + "/" + w.file + ".png");
    ASSERT_GT(png.size(), 25u) << "missing fixture (picture/fixtures/make_fixtures.sh)";
    ASSERT_EQ(png[24], w.bit_depth) << "the writer chose another depth";
    ASSERT_EQ(png[25], 3) << "not indexed";
    const Converted from_png = convert(png, "art.png");
    const Converted from_bmp = convert(bytes_of(kPngFixtures + "/" + w.file + ".bmp"), "art.bmp");
    ASSERT_EQ(from_png.run.status, 0) << from_png.run.err;
    ASSERT_EQ(from_bmp.run.status, 0) << from_bmp.run.err;
    EXPECT_EQ(from_png.output, from_bmp.output);
    EXPECT_NE(from_png.output.find("_art0:"), std::string::npos) << "labels from the name without .png";
    EXPECT_EQ(from_png.run.err.find("see-through") != std::string::npos, w.noted) << from_png.run.err;
    EXPECT_NE(from_png.run.out.find("Type de PNG: Indexed (colour type 3)\nInterlace : None"), std::string::npos);
    EXPECT_NE(from_png.run.out.find("Bits per pixel: " + std::to_string(w.bit_depth) + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PngWriters,
    testing::Values(Writer{"imagemagick-2c", 2, false}, Writer{"imagemagick-2c-trns", 2, false},
                    Writer{"imagemagick-4c", 2, false}, Writer{"imagemagick-4c-trns", 2, false},
                    Writer{"imagemagick-16c", 4, false}, Writer{"imagemagick-16c-trns", 4, false},
                    Writer{"imagemagick-png8", 8, false}, Writer{"imagemagick-png8-trns", 8, false},
                    Writer{"netpbm-2c", 1, false}, Writer{"netpbm-2c-trns", 1, false},
                    Writer{"netpbm-4c", 2, false}, Writer{"netpbm-4c-trns", 2, false},
                    Writer{"netpbm-16c", 4, false}, Writer{"netpbm-16c-trns", 4, false},
                    Writer{"pillow-1bit", 1, false}, Writer{"pillow-1bit-trns", 1, true},
                    Writer{"pillow-2bit", 2, false}, Writer{"pillow-2bit-trns", 2, true},
                    Writer{"pillow-4bit", 4, false}, Writer{"pillow-4bit-trns", 4, true},
                    Writer{"pillow-8bit", 8, false}, Writer{"pillow-8bit-trns", 8, true}),
    [](const testing::TestParamInfo<Writer>& info) {
        std::string name = info.param.file;
        for (char& c : name) if (c == '-') c = '_';
        return name;
    });

uint32_t crc32_of(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// The fixture with its IHDR's width, height, depth and colour type changed, its CRC made right again.
std::vector<uint8_t> with_header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type = 3) {
    std::vector<uint8_t> png = bytes_of(kPngFixtures + "/pillow-1bit.png");
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    png[24] = depth;
    png[25] = colour_type;
    put_be32(png, 29, crc32_of(png.data() + 12, 17));
    return png;
}

TEST(PngRefusals, EachSaysWhyInOneLineEndsWithStatus1AndWritesNothing) {
    const std::vector<uint8_t> good = bytes_of(kPngFixtures + "/pillow-4bit.png");
    ASSERT_GT(good.size(), 100u);
    std::vector<uint8_t> cut(good.begin(), good.end() - 30);
    std::vector<uint8_t> bad_crc = good;
    bad_crc[good.size() - 20] ^= 0x55;  // inside the IDAT chunk
    const std::vector<uint8_t> signature_only(good.begin(), good.begin() + 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* verdict;
        std::string line;  // how the one line on standard error begins
    };
    const Case cases[] = {
        {"rgba.png", bytes_of(kPngFixtures + "/refused-rgba.png"), "PNG must be indexed, in 16 colors.",
         "'rgba.png' is an RGBA PNG of 8 bits a channel; veltrin needs an indexed PNG (or a 4-bit BMP) of 16 colours. "
         "To make an indexed PNG with the see-through pixels (or else the top-left pixel's colour) at entry 0 and the "
         "other colours in the order they first appear: python3 -c '"},
        {"grey.png", bytes_of(kPngFixtures + "/refused-grey.png"), "PNG must be indexed, in 16 colors.",
         "'grey.png' is a greyscale PNG of 8 bits a channel; "},
        // An RGB PNG named like a BMP: the bytes decide.
        {"rgb.bmp", bytes_of(kPngFixtures + "/refused-rgb.png"), "PNG must be indexed, in 16 colors.",
         "'rgb.bmp' is an RGB PNG of 8 bits a channel; "},
        {"few.png", bytes_of(kPngFixtures + "/refused-over15-few.png"), "PNG must be indexed, in 16 colors.",
         "'few.png' is an indexed PNG whose pixel 9,0 (from the top left) is palette entry 37; veltrin takes entries "
         "0 to 15, the console's 16 colours. To make an indexed PNG of the entries its pixels use, its see-through "
         "entry (or else entry 0) first and the palette's order kept (5 here): python3 -c '"},
        {"many.png", bytes_of(kPngFixtures + "/refused-over15-many.png"), "PNG must be indexed, in 16 colors.",
         "'many.png' is an indexed PNG whose pixel 4,0 (from the top left) is palette entry 16; veltrin takes entries "
         "0 to 15, the console's 16 colours. To keep entries 0 to 15 in their order, each other pixel taking the "
         "nearest of them: python3 -c '"},
        {"adam7.png", bytes_of(kPngFixtures + "/refused-interlaced.png"), "PNG interlaced.",
         "'adam7.png' is an interlaced PNG (Adam7); veltrin reads PNGs stored row by row. To write it so, palette and "
         "pixels as they are: python3 -c '"},
        {"cut.png", cut, "PNG damaged.", "'cut.png' is a PNG cut short: it ends before its last row"},
        {"crc.png", bad_crc, "PNG damaged.", "'crc.png' is a damaged PNG (libspng: "},
        {"sig.png", signature_only, "PNG damaged.", "'sig.png' is a PNG cut short"},
        {"deep.png", with_header(24, 16, 16), "PNG damaged.", "'deep.png' is a damaged PNG (libspng: "},
        {"wide.png", with_header(70000, 16, 1), "PNG too big...",
         "'wide.png' is 70000 x 16 pixels; veltrin takes at most 65528 a side: cut it into smaller pictures"},
        // 1.8 GB of pixels from a few hundred bytes: refused before a byte is inflated.
        {"bomb.png", with_header(60000, 60000, 1), "PNG too big...",
         "'bomb.png' is 60000 x 60000 pixels (1716 MiB at 4 bits) in "},
    };
    for (const Case& c : cases) {
        const Converted r = convert(c.bytes, c.name);
        EXPECT_EQ(r.run.status, 1) << c.name << ": " << r.run.err;
        const std::string verdict = "\n\t"s + c.verdict;
        EXPECT_TRUE(r.run.out.ends_with(verdict)) << c.name << ": " << r.run.out;
        EXPECT_TRUE(r.run.err.starts_with("veltrin: " + c.line)) << c.name << ": " << r.run.err;
        EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << c.name << ": " << r.run.err;
        EXPECT_FALSE(r.has_output) << c.name;
    }
}

TEST(PngNotes, ASeeThroughEntryOtherThan0IsNamedBeforeThePromptWithTheFix) {
    const Converted swap = convert(bytes_of(kPngFixtures + "/note-trns-3.png"), "art.png");
    EXPECT_EQ(swap.run.status, 0);
    EXPECT_TRUE(swap.run.err.starts_with(
        "veltrin: 'art.png' makes palette entry 3 see-through (its tRNS chunk), but on the console only entry 0 is: "
        "its pixels show its colour. To make it entry 0, entry 0's colour in its place: python3 -c '"))
        << swap.run.err;
    EXPECT_NE(swap.run.out.find("Palette entries: 16 (1 see-through)"), std::string::npos) << swap.run.out;
    // Entries 0 and 2 see-through: entry 2's pixels are to be painted with entry 0.
    const Converted merge = convert(bytes_of(kPngFixtures + "/note-trns-0-2.png"), "art.png");
    EXPECT_EQ(merge.run.status, 0);
    EXPECT_TRUE(merge.run.err.starts_with("veltrin: 'art.png' makes palette entry 2 see-through")) << merge.run.err;
    EXPECT_EQ(std::count(merge.run.err.begin(), merge.run.err.end(), '\n'), 1) << merge.run.err;
    // It is one of the picture notes: VELTRIN_NOTES=0 silences it with the rest.
    const Converted quiet =
        convert(bytes_of(kPngFixtures + "/note-trns-3.png"), "art.png", make_temp_dir(), {"LC_ALL=C", "VELTRIN_NOTES=0"});
    EXPECT_EQ(quiet.run.status, 0);
    EXPECT_EQ(quiet.run.err, "");
    EXPECT_EQ(quiet.output, swap.output);
}

// The folder to put first on PATH so that "python3" has Pillow ("" for
// PATH as it is), or nullptr when no python3 here has it.
const char* pillow_path() {
    static const char* const found = [] () -> const char* {
        if (std::system("timeout 30 python3 -c 'import PIL' >/dev/null 2>&1") == 0) return "";
        if (std::system("timeout 30 /usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0) return "/usr/bin";
        return nullptr;
    }();
    return found;
}
bool have_pillow() { return pillow_path() != nullptr; }

// Runs a shell command line in `dir`, with Pillow's python3 and a deadline.
bool run_in(const std::string& dir, const std::string& command) {
    const std::string path = *pillow_path() == 0 ? "" : "PATH=" + std::string(pillow_path()) + ":\"$PATH\" ";
    const std::string wrapped = "cd '" + dir + "' && " + path + "timeout 60 " + command + " 2>&1";
    return std::system(wrapped.c_str()) == 0;
}

// The command at the end of the run's line, run in its folder; the name it
// wrote (its last word), or "" when it failed.
std::string run_suggested(const Converted& refused) {
    const std::size_t at = refused.run.err.find("python3 -c '");
    if (at == std::string::npos) return "";
    const std::string command = refused.run.err.substr(at, refused.run.err.find('\n', at) - at);
    return run_in(refused.dir, command) ? command.substr(command.rfind(' ') + 1) : "";
}

struct Hint {
    const char* fixture;  // under fixtures/
    const char* name;     // what it is called in the run
    // The words of the entries the made picture must have, in order ("" for any).
    std::vector<std::string> words;
    // The entry the pixel at x, y must have.
    std::function<int(int x, int y)> entry_at;
};

// For a picture of the source's pattern: the entry of each of kColours.
std::function<int(int, int)> by_colour(std::array<int, 5> entries) {
    return [entries](int x, int y) { return entries[colour_number(x, y)]; };
}

void PrintTo(const Hint& h, std::ostream* out) { *out << h.fixture; }

std::string w(int colour) { return word_of(kColours[colour]); }

class Hints : public testing::TestWithParam<Hint> {};

TEST_P(Hints, TheCommandGivenMakesAPictureWithEntry0AndTheOrderAsSaid) {
    if (!have_pillow()) GTEST_SKIP() << "python3 with Pillow is not installed (Debian: python3-pil)";
    const Hint& h = GetParam();
    const Converted first = convert(bytes_of(VELTRIN_FIXTURE_DIR "/"s + h.fixture), h.name);
    const std::string made = run_suggested(first);
    ASSERT_FALSE(made.empty()) << "no command that ran in: " << first.run.err;
    const std::string made_stem = made.substr(0, made.find('.'));
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(made_stem.back()))) << made << " should end in a letter";
    EXPECT_EQ(made_stem.find('-'), std::string::npos) << made;
    const Converted second = convert(bytes_of(first.dir + "/" + made), made);
    ASSERT_EQ(second.run.status, 0) << second.run.err;
    EXPECT_EQ(second.run.err, "") << "the made picture draws no note";
    const Exported out = parse_output(second.output);
    ASSERT_EQ(out.words.size(), 16u);
    for (std::size_t i = 0; i < h.words.size(); ++i) {
        if (!h.words[i].empty()) {
            EXPECT_EQ(out.words[i], h.words[i]) << "entry " << i;
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(out.index_at(x, y), h.entry_at(x, y)) << "pixel " << x << "," << y;
        }
    }
}

TEST(Hints, TheInterlacedPngWrittenAgainIsTheSamePicture) {
    if (!have_pillow()) GTEST_SKIP() << "python3 with Pillow is not installed (Debian: python3-pil)";
    const Converted first = convert(bytes_of(kPngFixtures + "/refused-interlaced.png"), "art.png");
    const std::string made = run_suggested(first);
    ASSERT_FALSE(made.empty()) << "no command that ran in: " << first.run.err;
    const Converted second = convert(bytes_of(first.dir + "/" + made), "art.png");
    const Converted original = convert(bytes_of(kPngFixtures + "/refused-interlaced.bmp"), "art.bmp");
    ASSERT_EQ(second.run.status, 0) << second.run.err;
    EXPECT_EQ(second.output, original.output);
}

// The source's five colours first appear in kColours' order, so a command
// that keeps first use or palette order leaves colour k at entry k.
INSTANTIATE_TEST_SUITE_P(
    Commands, Hints,
    testing::Values(
        // Pillow's 8-bit BMP, the colours at entries 0, 3, 17, 40 and 200.
        Hint{"eight-bit-5-colours.bmp", "art.bmp", {w(0), w(1), w(2), w(3), w(4)}, by_colour({0, 1, 2, 3, 4})},
        // ImageMagick's 24-bit BMP: the top-left colour at entry 0.
        Hint{"refused-24bit.bmp", "art.bmp", {w(0), w(1), w(2), w(3), w(4)}, by_colour({0, 1, 2, 3, 4})},
        // ImageMagick's RGBA PNG whose red is see-through: entry 0 holds it, in the colour under the alpha.
        Hint{"png/refused-rgba.png", "art.png", {w(0), w(1), w(2), w(3), w(4)}, by_colour({0, 1, 2, 3, 4})},
        Hint{"png/refused-over15-few.png", "art.png", {w(0), w(1), w(2), w(3), w(4)}, by_colour({0, 1, 2, 3, 4})},
        // Its pixels use entries 0 to 3 and 16 to 31, greys 16 to 31 whose nearest of the first 16 is grey 15.
        Hint{"png/refused-over15-many.png", "art.png", {w(0), w(1), w(2), w(3), w(4), "000", "000"},
             [](int x, int y) { return (x + 3 * y) % 20 < 4 ? (x + 3 * y) % 20 : 15; }},
        // Entry 3 see-through: it changes place with entry 0.
        Hint{"png/note-trns-3.png", "art.png", {w(3), w(1), w(2), w(0), w(4)}, by_colour({3, 1, 2, 0, 4})},
        // Entries 0 and 2 see-through: entry 2's pixels are painted with entry 0.
        Hint{"png/note-trns-0-2.png", "art.png", {w(0), w(1)}, by_colour({0, 1, 0, 3, 4})}),
    [](const testing::TestParamInfo<Hint>& info) {
        std::string name = info.param.fixture;
        if (name.starts_with("png/")) name = name.substr(4);
        name = name.substr(0, name.find('.'));
        for (char& c : name) if (c == '-') c = '_';
        return name;
    });

// The guide's recipe for colour 0 (docs/genesis.md, "Colour 0 of your
// choice"), its lines as they stand there.
std::vector<std::string> colour_0_recipe() {
    const std::string guide = read_file(VELTRIN_SOURCE_DIR "/docs/genesis.md");
    const std::size_t heading = guide.find("### Colour 0 of your choice");
    const std::size_t start = guide.find("```sh\n", heading);
    if (heading == std::string::npos || start == std::string::npos) return {};
    std::vector<std::string> lines;
    std::istringstream block(guide.substr(start + 6, guide.find("```", start + 6) - start - 6));
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    return lines;
}

// A 24 x 16 picture: the background, a black square at 2..9 and a green one at 12..19 x 4..11.
int recipe_entry_at(int x, int y) {
    if (x >= 2 && x <= 9 && y >= 2 && y <= 9) return 1;
    if (x >= 12 && x <= 19 && y >= 4 && y <= 11) return 2;
    return 0;
}

TEST(Colour0Recipe, AColourWithinAToleranceOrAnAlphaChannelBecomesEntry0) {
    if (!have_pillow()) GTEST_SKIP() << "python3 with Pillow is not installed (Debian: python3-pil)";
    if (std::system("command -v convert >/dev/null") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const std::vector<std::string> recipe = colour_0_recipe();
    ASSERT_EQ(recipe.size(), 2u) << "the guide's recipe: a convert line and a python3 line";
    const std::string squares = "+antialias -fill black -draw 'rectangle 2,2 9,9' -fill '#00ff00' -draw 'rectangle 12,4 19,11'";
    struct Case {
        const char* what;
        std::string make;  // the picture art.png, or art-keyed.png for the second line alone
        std::vector<std::string> lines;
        std::string entry_0;
    };
    const Case cases[] = {
        // A background near magenta, and one pixel of magenta itself: both within 10 %.
        {"near magenta", "convert -size 24x16 xc:'rgb(250,8,245)' " + squares +
                             " -fill '#ff00ff' -draw 'point 23,15' PNG24:art.png", recipe, "f0f"},
        // Pillow's RGBA of see-through white: entry 0 is white.
        {"alpha",
         "python3 -c 'from PIL import Image,ImageDraw;i=Image.new(\"RGBA\",(24,16),(255,255,255,0));"
         "d=ImageDraw.Draw(i);d.rectangle((2,2,9,9),fill=(0,0,0,255));d.rectangle((12,4,19,11),fill=(0,255,0,255));"
         "i.save(\"art-keyed.png\")'",
         {recipe[1]}, "fff"},
    };
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        ASSERT_TRUE(run_in(dir, c.make)) << c.what;
        for (const std::string& line : c.lines) ASSERT_TRUE(run_in(dir, line)) << c.what << ": " << line;
        const Converted made = convert(bytes_of(dir + "/art_indexed.png"), "art.png");
        ASSERT_EQ(made.run.status, 0) << c.what << ": " << made.run.err;
        const Exported out = parse_output(made.output);
        ASSERT_EQ(out.words.size(), 16u) << c.what;
        EXPECT_EQ(out.words[0], c.entry_0) << c.what;
        EXPECT_EQ(out.words[1], "000") << c.what << ": the black ink stays an entry of its own";
        EXPECT_EQ(out.words[2], "0f0") << c.what;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(out.index_at(x, y), recipe_entry_at(x, y)) << c.what << " " << x << "," << y;
        }
    }
}

}  // namespace
