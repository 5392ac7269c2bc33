// Converted pictures assembled with GNU as: symbols and object bytes checked
// against the picture; the GNU flavour and the companions NAME.h and NAME.inc
// compiled and assembled to the figures NAME.s holds; the examples built.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/companions.h"
#include "output/existing_output.h"
#include "support/expected_source.h"
#include "output/tools.h"
#include "support/bmp_builder.h"
#include "reliability/child_process.h"
#include "support/run_binary.h"

using namespace std::string_literals;
using namespace veltrin;

namespace {

// What the "$" flavour needs before GNU as, which reads "$00f" as a symbol
// name and silently assembles it as 0; "0x00f" it reads as a number.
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

// ---- The GNU flavour and the companions -----------------------------------

// The runs below convert the fixtures' scattered pixels, 44 pixels a side, so
// that sprite mode reaches five tiles a side.
TestPicture game_picture() {
    TestPicture picture;
    picture.width = picture.height = 44;
    const auto palette = fixture_palette();
    for (std::size_t i = 0; i < 16; ++i) picture.palette[i] = {palette[i][0], palette[i][1], palette[i][2]};
    picture.pixel = fixture_pixel;
    return picture;
}

// How the output came to be: one run; a run with an undo; a run, then one
// with VELTRIN_APPEND; a run killed between NAME.s and its companions after
// its last export, then the run that mends them.
enum class Flow { kOneRun, kUndo, kAppend, kMend };

struct GameRun {
    const char* test_name;
    const char* label;    // the picture's base name, which the labels take
    const char* c_label;  // the labels' name as C writes it
    OutputSwitches switches;
    std::vector<PixelRect> frames;
    Flow flow = Flow::kOneRun;
};

void PrintTo(const GameRun& run, std::ostream* out) { *out << run.test_name; }

struct WrittenFiles {
    std::string source, header, include;  // paths
};

void write_text(const std::string& path, const std::string& text) { write_file(path, {text.begin(), text.end()}); }

// The keys that take the frame from `at` to `to`: down to one tile, over
// to its corner, then out to its size (a partly covered tile counts).
std::string frame_keys(PixelRect& at, const PixelRect& to) {
    std::string keys;
    for (; at.width > 8; at.width -= 8) keys += 't';
    for (; at.height > 8; at.height -= 8) keys += 'g';
    for (; at.x < to.x; at.x += 8) keys += 'M';
    for (; at.x > to.x; at.x -= 8) keys += 'K';
    for (; at.y < to.y; at.y += 8) keys += 'P';
    for (; at.y > to.y; at.y -= 8) keys += 'H';
    for (; at.width < to.width; at.width += 8) keys += 'r';
    for (; at.height < to.height; at.height += 8) keys += 'f';
    return keys;
}

// Writes LABEL.s in `syntax` with LABEL.h and LABEL.inc beside it, as the
// runs of `run` leave them: the binary's runs, the frames as keys
// (VELTRIN_SYNTAX=gnu for that flavour, VELTRIN_APPEND for a second run, a
// SIGKILL after the last export and before the end, then a run that mends).
// NAME.s must be the text the library's pieces make for those frames. The
// undo, which piped keys cannot ask for, is the library's model alone.
WrittenFiles write_run(const std::string& dir, const GameRun& run, AsmSyntax syntax) {
    const TestPicture picture = game_picture();
    const std::string label = run.label;
    const WrittenFiles files{dir + "/" + label + ".s", dir + "/" + label + ".h", dir + "/" + label + ".inc"};
    ExpectedSource expected(picture, label, label + ".bmp", run.switches, syntax);
    if (run.flow == Flow::kUndo) {
        for (const PixelRect& frame : run.frames) expected.export_block(frame);
        expected.undo();
        expected.export_block(run.frames.front());
        write_text(files.source, expected.text());
        write_text(files.header, companion_header_text(expected.model()));
        write_text(files.include, companion_include_text(expected.model()));
        return files;
    }
    BmpSpec spec;
    spec.width = spec.height = picture.width;
    spec.palette = fixture_palette();
    spec.pixel = fixture_pixel;
    write_file(dir + "/" + label + ".bmp", build_bmp(spec));
    std::vector<std::string> args;
    if (run.switches.sprite_mode) args.push_back("-s");
    if (run.switches.empty_first_tile) args.push_back("-f");
    args.push_back(label + ".bmp");
    std::vector<std::string> env = {"LC_ALL=C"};
    if (syntax == AsmSyntax::kGnu) env.push_back("VELTRIN_SYNTAX=gnu");
    std::vector<std::string> appending = env;
    appending.push_back("VELTRIN_APPEND=1");
    auto exports = [&](std::size_t from, std::size_t to) {
        PixelRect at{0, 0, 8, 8};
        std::string keys = " ";
        for (std::size_t i = from; i < to; ++i) {
            keys += frame_keys(at, run.frames[i]) + "\r";
            expected.export_block(run.frames[i]);
        }
        return keys;
    };
    auto converted = [&](const std::vector<std::string>& with, const std::string& keys) {
        const RunResult r = run_veltrin({.args = args, .input = keys, .directory = dir, .env = with});
        EXPECT_EQ(r.status, 0) << r.err;
    };
    const std::size_t n = run.frames.size();
    switch (run.flow) {
        case Flow::kOneRun:
        case Flow::kUndo:
            converted(env, exports(0, n) + "\033");
            break;
        case Flow::kAppend:
            converted(env, exports(0, n / 2) + "\033");
            converted(appending, exports(n / 2, n) + "\033");
            break;
        case Flow::kMend: {
            converted(env, exports(0, n - 1) + "\033");
            const std::string before = read_file(files.header);
            {
                Child killed({.args = args, .input = exports(n - 1, n), .directory = dir, .env = appending});
                EXPECT_TRUE(killed.wait_idle(30)) << killed.describe();
                killed.signal(SIGKILL);
                EXPECT_EQ(killed.wait(30), 128 + SIGKILL);
            }
            // The kill came between NAME.s and its companions.
            EXPECT_EQ(read_file(files.header), before);
            EXPECT_TRUE(read_file(files.source) == expected.text());
            converted(appending, " \033");
            break;
        }
    }
    EXPECT_EQ(read_file(files.source), expected.text()) << "the keys did not make the frames";
    return files;
}

// The hardware sprites a sprite-order block of more than 4 x 4 tiles takes,
// worked out by hand: each one's first tile in the block, x, y, size code.
struct Piece {
    uint64_t offset, x, y, size;
};
const std::map<std::pair<uint64_t, uint64_t>, std::vector<Piece>> kPieces = {
    // Columns of five tiles: the top four of each are a 1 x 4 sprite, the
    // fifth a 1 x 1 one (the issue's "5x5 takes ten").
    {{5, 5},
     {{0, 0, 0, 3}, {5, 8, 0, 3}, {10, 16, 0, 3}, {15, 24, 0, 3}, {20, 32, 0, 3},
      {4, 0, 32, 0}, {9, 8, 32, 0}, {14, 16, 32, 0}, {19, 24, 32, 0}, {24, 32, 32, 0}}},
    // Columns of two: four of them are one 4 x 2 sprite, the fifth a 1 x 2.
    {{5, 2}, {{0, 0, 0, 13}, {8, 32, 0, 1}}},
    // One column of five.
    {{1, 5}, {{0, 0, 0, 3}, {4, 0, 32, 0}}},
};

// Every figure the companions must give, worked out from NAME.s's text
// alone: size words, the "dc.l" rows between the labels (eight a tile), the
// block count; for sprite order SGDK's SPRITE_SIZE(w, h) or the pieces above.
std::map<std::string, uint64_t> figures_of(const std::string& text, const std::string& label, bool sprite_order) {
    std::map<std::string, uint64_t> figures;
    const std::string prefix = "_" + label;
    std::istringstream lines(text);
    std::string line;
    uint64_t rows = 0, blocks = 0;
    std::string open;        // the block whose tiles are being counted
    uint64_t open_rows = 0;  // the rows before it
    std::map<std::string, uint64_t> width, height;
    auto close = [&] {
        if (!open.empty()) figures[open + "_TILES"] = (rows - open_rows) / 8;
        open.clear();
    };
    auto hex_after_prefix = [](const std::string& l) {
        const std::size_t at = l.find_first_of("$x", l.find("dc.w")) + 1;
        return std::stoull(l.substr(at), nullptr, 16);
    };
    while (std::getline(lines, line)) {
        if (line.starts_with("\tdc.l\t")) {
            ++rows;
        } else if (line == "_Empty_Tile:") {
            close();
            figures[prefix + "_EMPTY_TILE"] = rows / 8;
        } else if (line.starts_with(prefix) && line.find("_HSize:\tdc.w\t") != std::string::npos) {
            close();
            width[line.substr(0, line.find("_HSize:"))] = hex_after_prefix(line);
        } else if (line.starts_with(prefix) && line.find("_VSize:\tdc.w\t") != std::string::npos) {
            height[line.substr(0, line.find("_VSize:"))] = hex_after_prefix(line);
        } else if (line.starts_with(prefix) && line.ends_with(":")) {
            open = line.substr(0, line.size() - 1);
            open_rows = rows;
            figures[open + "_TILE"] = rows / 8;
            figures[open + "_WIDTH"] = width.at(open);
            figures[open + "_HEIGHT"] = height.at(open);
            ++blocks;
        }
    }
    close();
    figures[prefix + "_BLOCKS"] = blocks;
    figures[prefix + "_TILES"] = rows / 8;
    // The block table's entry: dc.l tiles, layout, first tile, count; dc.w width, height.
    for (const auto& [field, offset] : {std::pair{"_BLOCK_TILES", 0}, {"_BLOCK_LAYOUT", 4}, {"_BLOCK_FIRST", 8},
                                        {"_BLOCK_COUNT", 12}, {"_BLOCK_WIDTH", 16}, {"_BLOCK_HEIGHT", 18},
                                        {"_BLOCK_BYTES", 20}}) {
        figures[prefix + field] = static_cast<uint64_t>(offset);
    }
    if (!sprite_order) return figures;
    for (const auto& [name, w] : width) {
        const uint64_t h = height.at(name);
        if (w <= 4 && h <= 4) {
            figures[name + "_SPRITE"] = (w - 1) << 2 | (h - 1);
            continue;
        }
        const std::vector<Piece>& pieces = kPieces.at({w, h});
        figures[name + "_SPRITES"] = pieces.size();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string s = name + "_S" + std::to_string(k);
            figures[s + "_OFFSET"] = pieces[k].offset;
            figures[s + "_X"] = pieces[k].x;
            figures[s + "_Y"] = pieces[k].y;
            figures[s + "_SIZE"] = pieces[k].size;
        }
    }
    return figures;
}

// The labels NAME.s defines.
std::vector<std::string> labels_of(const std::string& text) {
    std::vector<std::string> labels;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        for (const char* directive : {"\t.globl ", "\t.weak "}) {
            if (line.starts_with(directive)) labels.push_back(line.substr(std::string(directive).size()));
        }
    }
    return labels;
}

// A name as C writes it: the labels' name replaced by its C form.
std::string in_c(const std::string& name, const GameRun& run) {
    for (const std::string start : {"_pal_", "_"}) {
        if (name.starts_with(start + run.label)) return start + run.c_label + name.substr(start.size() + std::strlen(run.label));
    }
    return name;
}

// Symbols from nm: name and value, of any type.
std::map<std::string, uint64_t> symbols_of(const std::string& object) {
    const Command nm = run_tool({"m68k-linux-gnu-nm", object});
    EXPECT_EQ(nm.status, 0) << nm.output;
    std::map<std::string, uint64_t> symbols;
    std::istringstream lines(nm.output);
    std::string value, type, name;
    while (lines >> value >> type >> name) symbols[name] = std::stoull(value, nullptr, 16);
    return symbols;
}

std::string object_bytes(const std::string& object) {
    const std::string binary = object + ".bin";
    const Command objcopy = run_tool({"m68k-linux-gnu-objcopy", "-O", "binary", object, binary});
    EXPECT_EQ(objcopy.status, 0) << objcopy.output;
    return read_file(binary);
}

Command assemble_gnu(const std::string& source, const std::string& object, const std::string& include_dir = "") {
    std::vector<std::string> args = {"m68k-linux-gnu-as", "-m68000"};
    if (!include_dir.empty()) args.insert(args.end(), {"-I", include_dir});
    args.insert(args.end(), {"-o", object, source});
    return run_tool(args);
}

class Companions : public testing::TestWithParam<GameRun> {};

// NAME.h compiles, and its every constant is the figure NAME.s holds;
// nothing more is defined.
TEST_P(Companions, HeaderStatesWhatTheOutputHolds) {
    if (!have_tool("gcc")) GTEST_SKIP() << "gcc not found";
    const GameRun& run = GetParam();
    const std::string dir = make_temp_dir();
    const WrittenFiles files = write_run(dir, run, AsmSyntax::kGnu);
    const std::string text = read_file(files.source);
    const std::map<std::string, uint64_t> figures = figures_of(text, run.label, run.switches.sprite_mode);

    std::string check = "#include \""s + run.label + ".h\"\n";
    for (const auto& [name, value] : figures) {
        check += "_Static_assert(" + in_c(name, run) + " == " + std::to_string(value) + "ULL, \"" + in_c(name, run) +
                 "\");\n";
    }
    check += "const void *const labels[] = {\n";
    for (const std::string& label : labels_of(text)) check += "    &" + in_c(label, run) + ",\n";
    check += "};\n";
    write_text(dir + "/check.c", check);
    const Command cc = run_tool({"gcc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-pedantic", "-I", dir, "-c", "-o",
                                 dir + "/check.o", dir + "/check.c"});
    EXPECT_EQ(cc.status, 0) << cc.output << "\n" << read_file(files.header);

    std::set<std::string> defined, expected;
    std::istringstream lines(read_file(files.header));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#define _")) defined.insert(line.substr(8, line.find(' ', 8) - 8));
    }
    for (const auto& figure : figures) expected.insert(in_c(figure.first, run));
    EXPECT_EQ(defined, expected);
}

// NAME.inc assembles to the same figures, and nothing more.
TEST_P(Companions, IncludeAssemblesToWhatTheOutputHolds) {
    SKIP_WITHOUT_BINUTILS();
    const GameRun& run = GetParam();
    const std::string dir = make_temp_dir();
    const WrittenFiles files = write_run(dir, run, AsmSyntax::kGnu);
    write_text(dir + "/check.s", "\t.include \""s + run.label + ".inc\"\n");
    const Command as = assemble_gnu(dir + "/check.s", dir + "/check.o", dir);
    ASSERT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    const std::map<std::string, uint64_t> figures =
        figures_of(read_file(files.source), run.label, run.switches.sprite_mode);
    EXPECT_EQ(symbols_of(dir + "/check.o"), figures);
}

// The header's declarations name the labels themselves: C code that uses
// them links with NAME.s, compiled as SGDK's gcc compiles it.
TEST_P(Companions, HeaderDeclarationsLinkWithTheOutput) {
    SKIP_WITHOUT_BINUTILS();
    if (!have_tool("m68k-linux-gnu-gcc")) GTEST_SKIP() << "m68k-linux-gnu-gcc not found (Debian package gcc-m68k-linux-gnu)";
    const GameRun& run = GetParam();
    const std::string dir = make_temp_dir();
    const WrittenFiles files = write_run(dir, run, AsmSyntax::kGnu);
    std::string use = "#include \""s + run.label + ".h\"\nconst void *const used[] = {\n";
    for (const std::string& label : labels_of(read_file(files.source))) use += "    &" + in_c(label, run) + ",\n";
    use += "};\n";
    write_text(dir + "/use.c", use);
    const Command cc = run_tool({"m68k-linux-gnu-gcc", "-m68000", "-ffreestanding", "-std=c11", "-I", dir, "-c", "-o",
                                 dir + "/use.o", dir + "/use.c"});
    ASSERT_EQ(cc.status, 0) << cc.output;
    ASSERT_EQ(assemble_gnu(files.source, dir + "/data.o").status, 0);
    // Debian's linker for Linux asks assembler objects for a note on the
    // stack that gcc's carry; SGDK's bare-metal one does not.
    const Command ld = run_tool(
        {"m68k-linux-gnu-ld", "-z", "noexecstack", "-e", "0", "-o", dir + "/linked.elf", dir + "/use.o", dir + "/data.o"});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
}

// The GNU flavour assembles as it is, with no name left undefined, to the
// bytes and labels of the "$" flavour converted by sed.
TEST_P(Companions, GnuFlavourHoldsTheBytesOfTheOther) {
    SKIP_WITHOUT_BINUTILS();
    const GameRun& run = GetParam();
    const std::string gnu_dir = make_temp_dir(), motorola_dir = make_temp_dir();
    const WrittenFiles gnu = write_run(gnu_dir, run, AsmSyntax::kGnu);
    const WrittenFiles motorola = write_run(motorola_dir, run, AsmSyntax::kMotorola);
    const Command as = assemble_gnu(gnu.source, gnu_dir + "/data.o");
    ASSERT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    EXPECT_EQ(run_tool({"m68k-linux-gnu-nm", "-u", gnu_dir + "/data.o"}).output, "");
    const std::string converted = assemble(motorola.source);
    EXPECT_EQ(object_bytes(gnu_dir + "/data.o"), object_bytes(converted));
    EXPECT_EQ(symbols_of(gnu_dir + "/data.o"), symbols_of(converted));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Companions,
    testing::Values(GameRun{"Map", "level", "level", {false, false}, {{0, 0, 40, 24}, {8, 8, 16, 8}}},
                    GameRun{"MapEmptyFirstTile", "bg", "bg", {false, true}, {{0, 0, 40, 16}, {16, 8, 8, 8}}},
                    GameRun{"Sprites", "hero", "hero", {true, true},
                            {{0, 0, 32, 32}, {0, 0, 40, 40}, {8, 8, 24, 8}, {0, 8, 40, 16}, {8, 0, 8, 40}}},
                    GameRun{"SpritesAfterAnUndo", "hero", "hero", {true, true},
                            {{0, 0, 40, 40}, {8, 8, 24, 8}, {0, 8, 16, 16}}, Flow::kUndo},
                    GameRun{"SpritesAppended", "hero", "hero", {true, true},
                            {{0, 0, 16, 16}, {8, 8, 40, 40}, {0, 8, 40, 16}, {8, 0, 8, 8}}, Flow::kAppend},
                    GameRun{"MapAfterAKillAndMend", "bg", "bg", {false, true},
                            {{0, 0, 16, 16}, {8, 8, 32, 24}, {0, 0, 8, 8}}, Flow::kMend},
                    // Names C cannot write as they are: a '.', a character C's names exclude.
                    GameRun{"NameWithADot", "..x", "__x", {false, false}, {{0, 0, 8, 8}}},
                    GameRun{"NameWithATimesSign", "a\xC3\x97" "b", "a_b", {true, false}, {{0, 0, 16, 8}}},
                    GameRun{"NameInUtf8", "caf\xC3\xA9", "caf\xC3\xA9", {true, false}, {{0, 0, 16, 8}}}),
    [](const testing::TestParamInfo<GameRun>& info) { return std::string(info.param.test_name); });

// Pictures converted with "-f" for one program: each file keeps its empty
// tile where its own tiles expect it, and the name links once.
TEST(GnuFlavour, TwoEmptyTileFilesLinkTogether) {
    SKIP_WITHOUT_BINUTILS();
    const std::string dir = make_temp_dir();
    std::vector<std::string> objects;
    for (const char* label : {"bg", "hero"}) {
        const GameRun run{"", label, label, {false, true}, {{0, 0, 16, 8}}};
        const WrittenFiles files = write_run(dir, run, AsmSyntax::kGnu);
        objects.push_back(dir + "/" + label + ".o");
        ASSERT_EQ(assemble_gnu(files.source, objects.back()).status, 0);
    }
    const Command ld = run_tool({"m68k-linux-gnu-ld", "-e", "0", "-o", dir + "/both.elf", objects[0], objects[1]});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
    // The "$" flavour defines it globally in each file: that pair does not link.
    const std::string other = make_temp_dir();
    std::vector<std::string> converted;
    for (const char* label : {"bg", "hero"}) {
        const GameRun run{"", label, label, {false, true}, {{0, 0, 16, 8}}};
        converted.push_back(assemble(write_run(other, run, AsmSyntax::kMotorola).source));
    }
    const Command clash = run_tool({"m68k-linux-gnu-ld", "-e", "0", "-o", other + "/both.elf", converted[0], converted[1]});
    EXPECT_NE(clash.status, 0);
    EXPECT_NE(clash.output.find("_Empty_Tile"), std::string::npos) << clash.output;
}

// examples/logo.bmp as examples/build_rom.sh converts it: the whole picture
// in map order with -f, and the ball (its top-left 4 x 4 tiles) in sprite
// order under the name of a copy, "ball".
void write_example_outputs(const std::string& dir) {
    const TestPicture logo = read_bmp4(read_file(VELTRIN_SOURCE_DIR "/examples/logo.bmp"));
    ExpectedSource map(logo, "logo", "examples/logo.bmp", {false, true}, AsmSyntax::kGnu);
    map.export_block({0, 0, 128, 64});
    ExpectedSource sprite(logo, "ball", "ball.bmp", {true, false}, AsmSyntax::kGnu);
    sprite.export_block({0, 0, 32, 32});
    for (const ExpectedSource* built : {&map, &sprite}) {
        const std::string stem = dir + "/" + built->model().label;
        write_text(stem + ".s", built->text());
        write_text(stem + ".h", companion_header_text(built->model()));
        write_text(stem + ".inc", companion_include_text(built->model()));
    }
}

// A copy of examples/NAME in DIR: the tools then find the outputs of DIR,
// never ones a run on the example left beside the sources
// (examples/logo.h, for one, which a compiler looks for first beside
// show_logo.c).
std::string example_copy(const std::string& dir, const char* name) {
    const std::string copy = dir + "/" + name;
    write_text(copy, read_file(std::string(VELTRIN_SOURCE_DIR "/examples/") + name));
    return copy;
}

// The example ROM builds as examples/build_rom.sh builds it, into a
// cartridge whose header tells its own end; the script, run as it is, makes
// that very cartridge.
TEST(Examples, RomBuildsFromTheOutputsAndTheirIncludes) {
    SKIP_WITHOUT_BINUTILS();
    const std::string dir = make_temp_dir();
    write_example_outputs(dir);
    for (const char* name : {"logo", "ball"}) {
        const Command as = assemble_gnu(dir + "/" + name + ".s", dir + "/" + name + ".o");
        ASSERT_EQ(as.status, 0) << as.output;
    }
    const Command as = assemble_gnu(example_copy(dir, "rom.s"), dir + "/rom.o", dir);
    ASSERT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    const Command ld = run_tool({"m68k-linux-gnu-ld", "-Ttext=0", "-e", "start", "-o", dir + "/rom.elf", dir + "/rom.o",
                                 dir + "/logo.o", dir + "/ball.o"});
    ASSERT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
    const std::string rom = object_bytes(dir + "/rom.elf");
    ASSERT_GT(rom.size(), 0x200u);
    EXPECT_EQ(rom.substr(0x100, 16), "SEGA MEGA DRIVE ");
    const uint32_t end = static_cast<uint32_t>(static_cast<uint8_t>(rom[0x1A4]) << 24 | static_cast<uint8_t>(rom[0x1A5]) << 16 |
                                               static_cast<uint8_t>(rom[0x1A6]) << 8 | static_cast<uint8_t>(rom[0x1A7]));
    EXPECT_EQ(end, rom.size() - 1);
    // The script itself, with the binary on its PATH, builds the same cartridge.
    const std::string binary = veltrin_binary();
    const std::string script_dir = make_temp_dir(), examples = make_temp_dir();
    for (const char* name : {"rom.s", "logo.bmp"}) example_copy(examples, name);
    const Command script = run_tool({"sh", "-c", "cd \"$1\" && PATH=\"$2:$PATH\" sh \"$3\"", "sh", script_dir,
                                     binary.substr(0, binary.rfind('/')), example_copy(examples, "build_rom.sh")});
    ASSERT_EQ(script.status, 0) << script.output;
    EXPECT_TRUE(read_file(script_dir + "/rom.bin") == rom) << "the script's ROM differs";
}

// examples/build_scene.sh, run as it is: the scene's cartridge links, and
// in it each entry of the hero's block table holds its block's tiles and
// pieces (the labels' addresses) and the first tile and count NAME.h gives;
// the C version of the scene compiles and links with the same files.
TEST(Examples, SceneLinksWithEveryBlockInItsTable) {
    SKIP_WITHOUT_BINUTILS();
    const std::string binary = veltrin_binary();
    const std::string dir = make_temp_dir(), examples = make_temp_dir();
    for (const char* name : {"scene.s", "scene_bg.bmp", "scene_hero.bmp"}) example_copy(examples, name);
    const Command script = run_tool({"sh", "-c", "cd \"$1\" && PATH=\"$2:$PATH\" sh \"$3\"", "sh", dir,
                                     binary.substr(0, binary.rfind('/')), example_copy(examples, "build_scene.sh")});
    ASSERT_EQ(script.status, 0) << script.output;
    const std::string rom = read_file(dir + "/scene.bin");
    ASSERT_GT(rom.size(), 0x200u);
    const std::map<std::string, uint64_t> symbols = symbols_of(dir + "/scene.elf");
    const auto long_at = [&](uint64_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(rom.at(at + i));
        return v;
    };
    std::map<std::string, uint64_t> figures;
    std::istringstream header(read_file(dir + "/scene_hero.h"));
    for (std::string line; std::getline(header, line);) {
        if (line.starts_with("#define _")) figures[line.substr(8, line.find(' ', 8) - 8)] = std::stoull(line.substr(line.find(' ', 8)));
    }
    ASSERT_EQ(figures.at("_scene_hero_BLOCKS"), 4u);
    const uint64_t table = symbols.at("_scene_hero_Blocks");
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint64_t entry = table + 20 * k;
        const std::string n = "_scene_hero" + std::to_string(k);
        EXPECT_EQ(long_at(entry), symbols.at(n));
        EXPECT_EQ(long_at(entry + 4), symbols.at(n + "_Pieces"));
        EXPECT_EQ(long_at(entry + 8), figures.at(n + "_TILE"));
        EXPECT_EQ(long_at(entry + 12), figures.at(n + "_TILES"));
        EXPECT_EQ(long_at(entry + 16), 6u << 16 | 6u);  // 6 x 6 tiles
        EXPECT_EQ(figures.at(n + "_PIECES"), 4u);
    }
    if (!have_tool("m68k-linux-gnu-gcc")) GTEST_SKIP() << "m68k-linux-gnu-gcc not found (Debian package gcc-m68k-linux-gnu)";
    const Command cc = run_tool({"m68k-linux-gnu-gcc", "-m68000", "-O2", "-ffreestanding", "-std=c11", "-Wall", "-Wextra",
                                 "-Werror", "-I", dir, "-c", "-o", dir + "/show_scene.o", example_copy(dir, "show_scene.c")});
    ASSERT_EQ(cc.status, 0) << cc.output;
    const Command ld = run_tool({"m68k-linux-gnu-ld", "-z", "noexecstack", "-e", "show_scene", "-o", dir + "/show.elf",
                                 dir + "/show_scene.o", dir + "/scene_bg.o", dir + "/scene_bg.table.o", dir + "/scene_hero.o",
                                 dir + "/scene_hero.table.o"});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
}

// The C example, compiled as SGDK's gcc compiles (68000, freestanding),
// takes every figure from logo.h and ball.h and links with the outputs.
TEST(Examples, TheCExampleCompilesAndLinksWithTheOutputs) {
    SKIP_WITHOUT_BINUTILS();
    if (!have_tool("m68k-linux-gnu-gcc")) GTEST_SKIP() << "m68k-linux-gnu-gcc not found (Debian package gcc-m68k-linux-gnu)";
    const std::string dir = make_temp_dir();
    write_example_outputs(dir);
    const Command cc = run_tool({"m68k-linux-gnu-gcc", "-m68000", "-O2", "-ffreestanding", "-std=c11", "-Wall", "-Wextra",
                                 "-Werror", "-I", dir, "-c", "-o", dir + "/show_logo.o",
                                 example_copy(dir, "show_logo.c")});
    ASSERT_EQ(cc.status, 0) << cc.output;
    for (const char* name : {"logo", "ball"}) {
        const Command as = assemble_gnu(dir + "/" + name + ".s", dir + "/" + name + ".o");
        ASSERT_EQ(as.status, 0) << as.output;
    }
    const Command ld = run_tool({"m68k-linux-gnu-ld", "-z", "noexecstack", "-e", "show_logo", "-o", dir + "/show.elf",
                                 dir + "/show_logo.o", dir + "/logo.o", dir + "/ball.o"});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
}

// The example routine takes its tile count from logo.inc and its labels
// from logo.s; linking it with them proves the names match.
TEST(Examples, LoadTilesLinksWithTheOutputAndItsInclude) {
    SKIP_WITHOUT_BINUTILS();
    const std::string dir = make_temp_dir();
    const TestPicture logo = read_bmp4(read_file(VELTRIN_SOURCE_DIR "/examples/logo.bmp"));
    // printf ' rr\r\033' | VELTRIN_SYNTAX=gnu veltrin -s examples/logo.bmp
    ExpectedSource built(logo, "logo", "examples/logo.bmp", {true, false}, AsmSyntax::kGnu);
    built.export_block({0, 0, 24, 8});
    write_text(dir + "/logo.s", built.text());
    write_text(dir + "/logo.inc", companion_include_text(built.model()));
    ASSERT_EQ(assemble_gnu(dir + "/logo.s", dir + "/logo.o").status, 0);
    const Command as = assemble_gnu(example_copy(dir, "load_tiles.s"), dir + "/load_tiles.o", dir);
    ASSERT_EQ(as.status, 0) << as.output;
    EXPECT_EQ(as.output, "");
    const Command ld = run_tool({"m68k-linux-gnu-ld", "-e", "load_tiles", "-o", dir + "/linked.elf",
                                 dir + "/load_tiles.o", dir + "/logo.o"});
    EXPECT_EQ(ld.status, 0) << ld.output;
    EXPECT_EQ(ld.output, "");
}

}  // namespace
