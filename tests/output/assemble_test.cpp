// Converted pictures assembled with GNU as: symbols and object bytes checked against the picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/tools.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace std::string_literals;

namespace {

// The README's step for GNU as, which reads "$00f" as a symbol name and
// silently assembles it as 0; "0x00f" it reads as a number.
const std::string kToGnuAs = R"(sed -E 's/\$([0-9A-Fa-f])/0x\1/g')";
const std::vector<std::string> kToGnuAsArgs = {"sed", "-E", R"(s/\$([0-9A-Fa-f])/0x\1/g)"};

// Converts the .s file to GNU as syntax and assembles it; returns the object's path.
std::string assemble(const std::string& source) {
    const std::string stem = source.substr(0, source.size() - 2);
    const std::string gas = stem + ".gas.s", object = stem + ".o";
    std::vector<std::string> convert_args = kToGnuAsArgs;
    convert_args.push_back(source);
    Command convert = run_tool(convert_args, gas);
    EXPECT_EQ(convert.status, 0) << convert.output;
    Command as = run_tool({"m68k-linux-gnu-as", "-m68000", "-o", object, gas});
    EXPECT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    return object;
}

// Scattered indices: every index appears and no two tiles of a fixture are
// alike, so a tile out of place or a nibble out of order changes the bytes.
uint8_t fixture_pixel(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return static_cast<uint8_t>(h & 15);
}

// Blue, green, red with distinct high nibbles and low bits that the colour word drops.
std::array<std::array<uint8_t, 3>, 16> fixture_palette() {
    std::array<std::array<uint8_t, 3>, 16> palette{};
    for (int i = 0; i < 16; ++i) {
        palette[i] = {static_cast<uint8_t>(i * 16 + 15 - i), static_cast<uint8_t>((i * 5 % 16) * 16 + i),
                      static_cast<uint8_t>(((i * 11 + 3) % 16) * 16 + 9)};
    }
    return palette;
}

struct Frame {
    int x, y, width, height;
};

struct Fixture {
    const char* test_name;
    const char* picture;  // file name; the labels take the part before the '.'
    int width, height;
    bool sprite_mode, empty_first;
    std::string keys;
    std::vector<Frame> blocks;  // the frame at each Enter
    const char* label = nullptr;  // what the labels carry, where the file name has bytes they cannot
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.test_name; }

// The file's base name, which names the output file.
std::string base_name(const Fixture& fixture) {
    std::string name = fixture.picture;
    return name.substr(0, name.find('.'));
}

std::string label_name(const Fixture& fixture) { return fixture.label != nullptr ? fixture.label : base_name(fixture); }

struct ExpectedObject {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> labels;  // name and offset
};

// What the object should hold, worked out from the picture itself.
ExpectedObject expected_object(const Fixture& fixture) {
    const std::string base = label_name(fixture);
    ExpectedObject expected;
    std::vector<uint8_t>& bytes = expected.bytes;
    auto word = [&](unsigned value) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
    };
    // Outside the picture the screen was never drawn on: colour 0.
    auto pixel = [&](int x, int y) { return x < fixture.width && y < fixture.height ? fixture_pixel(x, y) : 0; };
    auto tile = [&](int tx, int ty) {
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; k += 2)
                bytes.push_back(static_cast<uint8_t>(pixel(tx + k, ty + r) << 4 | pixel(tx + k + 1, ty + r)));
        }
    };

    expected.labels["_pal_" + base] = 0;
    for (const auto& [blue, green, red] : fixture_palette()) word((blue >> 4) << 8 | (green >> 4) << 4 | red >> 4);
    if (fixture.empty_first && !fixture.blocks.empty()) {
        expected.labels["_Empty_Tile"] = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + 32, 0);
    }
    for (std::size_t n = 0; n < fixture.blocks.size(); ++n) {
        const Frame& f = fixture.blocks[n];
        const std::string label = "_" + base + std::to_string(n);
        expected.labels[label + "_HSize"] = static_cast<uint32_t>(bytes.size());
        word(f.width / 8);
        expected.labels[label + "_VSize"] = static_cast<uint32_t>(bytes.size());
        word(f.height / 8);
        expected.labels[label] = static_cast<uint32_t>(bytes.size());
        if (fixture.sprite_mode) {
            for (int tx = f.x; tx < f.x + f.width; tx += 8)
                for (int ty = f.y; ty < f.y + f.height; ty += 8) tile(tx, ty);
        } else {
            for (int ty = f.y; ty < f.y + f.height; ty += 8)
                for (int tx = f.x; tx < f.x + f.width; tx += 8) tile(tx, ty);
        }
    }
    return expected;
}

// Global symbols from nm, name and value; anything else fails the test.
std::map<std::string, uint32_t> global_symbols(const std::string& object) {
    Command nm = run_tool({"m68k-linux-gnu-nm", object});
    EXPECT_EQ(nm.status, 0) << nm.output;
    std::map<std::string, uint32_t> symbols;
    std::istringstream lines(nm.output);
    std::string value, type, name;
    while (lines >> value >> type >> name) {
        EXPECT_EQ(type, "T") << name << " is not a global symbol of the data";
        symbols[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    return symbols;
}

std::string first_difference(const std::string& actual, const std::vector<uint8_t>& expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && static_cast<uint8_t>(actual[at]) == expected[at]) ++at;
    if (at == actual.size() && at == expected.size()) return "";
    std::ostringstream text;
    text << "object has " << actual.size() << " bytes, the picture gives " << expected.size()
         << "; first difference at offset 0x" << std::hex << at;
    if (at < actual.size() && at < expected.size())
        text << ": 0x" << int(static_cast<uint8_t>(actual[at])) << " instead of 0x" << int(expected[at]);
    return text.str();
}

class AssembledOutput : public testing::TestWithParam<Fixture> {};

TEST_P(AssembledOutput, HoldsThePicturesBytesUnderItsLabels) {
    SKIP_WITHOUT_BINUTILS();
    const Fixture& fixture = GetParam();
    const std::string dir = make_temp_dir();
    BmpSpec spec;
    spec.width = fixture.width;
    spec.height = fixture.height;
    spec.palette = fixture_palette();
    spec.pixel = fixture_pixel;
    write_file(dir + "/" + fixture.picture, build_bmp(spec));
    RunRequest request;
    if (fixture.empty_first) request.args.push_back("-f");
    if (fixture.sprite_mode) request.args.push_back("-s");
    request.args.push_back(fixture.picture);
    request.input = fixture.keys;
    request.directory = dir;
    RunResult run = run_veltrin(request);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string object = assemble(dir + "/" + base_name(fixture) + ".s");
    Command undefined = run_tool({"m68k-linux-gnu-nm", "-u", object});
    EXPECT_EQ(undefined.status, 0);
    EXPECT_EQ(undefined.output, "") << "undefined symbols: the $ numbers were not read as numbers";

    const ExpectedObject expected = expected_object(fixture);
    EXPECT_EQ(global_symbols(object), expected.labels);

    const std::string binary = dir + "/data.bin";
    Command objcopy = run_tool({"m68k-linux-gnu-objcopy", "-O", "binary", object, binary});
    ASSERT_EQ(objcopy.status, 0) << objcopy.output;
    EXPECT_EQ(first_difference(read_file(binary), expected.bytes), "");
}

// The frames are those the keys give: the first key answers the prompt; "t"
// and "g" from 8 jump to the limit, "r" and "f" at the limit go back to 8.
// 44 pixels give the sprite limit 40; map limits are the picture's sides.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, AssembledOutput,
    testing::Values(
        Fixture{"MapMode", "wide.bmp", 320, 48, false, false, " t\rrrrrrffffMMP\rtttggg\rttggHKK\r\033",
                {{0, 0, 320, 8}, {16, 8, 40, 40}, {16, 8, 16, 16}, {0, 0, 320, 48}}},
        Fixture{"MapModeEmptyFirstTile", "Map.bmp", 40, 24, false, true, " tg\r\rrfMMP\r\033",
                {{0, 0, 40, 24}, {0, 0, 40, 24}, {16, 8, 8, 8}}},
        // The second block overhangs the picture's right edge by four columns.
        Fixture{"SpriteMode", "sprite.bmp", 44, 44, true, false, " tg\rM\rttggP\r\033",
                {{0, 0, 40, 40}, {8, 0, 40, 40}, {8, 8, 24, 24}}},
        // Eleven blocks, so the labels reach two-digit numbers; "\0P" is the Down arrow.
        Fixture{"SpriteModeEmptyFirstTile", "spr.bmp", 44, 44, true, true,
                " \rM\rM\rP\rr\rf\rK\rr\rH\r\0P\rf\r\033"s,
                {{0, 0, 8, 8}, {8, 0, 8, 8}, {16, 0, 8, 8}, {16, 8, 8, 8}, {16, 8, 16, 8}, {16, 8, 16, 16},
                 {8, 8, 16, 16}, {8, 8, 24, 16}, {8, 0, 24, 16}, {8, 8, 24, 16}, {8, 8, 24, 24}}},
        Fixture{"NoExport", "none.bmp", 16, 8, true, true, " \033", {}},
        // Everyday names: a '-' and a space become '_' in the labels; a
        // leading digit and UTF-8 bytes stay, as GNU as takes them.
        Fixture{"NameWithHyphen", "player-walk.bmp", 16, 8, false, false, " \r\033", {{0, 0, 8, 8}}, "player_walk"},
        Fixture{"NameWithSpace", "my sprite.bmp", 16, 8, true, true, " r\r\033", {{0, 0, 16, 8}}, "my_sprite"},
        Fixture{"NameWithLeadingDigit", "1up.bmp", 16, 8, false, false, " \r\033", {{0, 0, 8, 8}}},
        Fixture{"NameWithUtf8", "caf\xC3\xA9.bmp", 16, 8, false, false, " M\r\033", {{8, 0, 8, 8}}}),
    [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.test_name); });

// The example routine refers to the labels of the converted example picture;
// linking it with that object proves the names match.
TEST(LoadTilesExample, LinksWithTheConvertedExamplePicture) {
    SKIP_WITHOUT_BINUTILS();
    const std::string source_dir = VELTRIN_SOURCE_DIR;
    const std::string dir = make_temp_dir();
    std::filesystem::copy_file(source_dir + "/examples/logo.bmp", dir + "/logo.bmp");
    RunRequest request;
    request.args = {"-s", "logo.bmp"};
    request.input = " rr\r\033";
    request.directory = dir;
    RunResult run = run_veltrin(request);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = assemble(dir + "/logo.s");

    const std::string routine = dir + "/load_tiles.o", linked = dir + "/linked.elf";
    Command as = run_tool({"m68k-linux-gnu-as", "-m68000", "-o", routine, source_dir + "/examples/load_tiles.s"});
    ASSERT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    Command ld = run_tool({"m68k-linux-gnu-ld", "-e", "load_tiles", "-o", linked, routine, picture});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
    EXPECT_EQ(run_tool({"m68k-linux-gnu-nm", "-u", linked}).output, "");
}

// Users copy the conversion from the README and the example; it must be the one tested here.
TEST(LoadTilesExample, DocumentsTheTestedConversion) {
    const std::string source_dir = VELTRIN_SOURCE_DIR;
    EXPECT_EQ(kToGnuAs, kToGnuAsArgs[0] + " " + kToGnuAsArgs[1] + " '" + kToGnuAsArgs[2] + "'");
    for (const char* file : {"/README.md", "/examples/load_tiles.s"}) {
        EXPECT_NE(read_file(source_dir + file).find(kToGnuAs), std::string::npos) << file;
    }
}

}  // namespace
