// Whole conversions through the binary with piped keys: the output file byte
// for byte, the console and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "output/asm_source.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"

using namespace veltrin;

namespace {

using namespace std::string_literals;

const std::string kClosing = "All done...\nYou must have <bmp_name>.S containing Tile and Pal.\n\tHappy Dev!";

// Each 8 x 8 tile of these pictures is filled with its own digit pattern, so
// a tile's first row tells which tile it is: column in the first digit, row in the second.
uint8_t tile_mark(int x, int y) { return static_cast<uint8_t>(x % 8 == 0 ? (x / 8) % 16 : y % 8 == 0 && x % 8 == 1 ? (y / 8) % 16 : 0); }
std::string tile_id(int tx, int ty) {
    const char* hex = "0123456789ABCDEF";
    return "\tdc.l\t$"s + hex[tx % 16] + hex[ty % 16] + "000000\n";
}

class Conversion : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void picture(const std::string& name, BmpSpec spec) { write_file(dir + "/" + name, build_bmp(spec)); }
    RunResult run(std::vector<std::string> args, std::string keys, long size_limit = -1) {
        RunRequest request{std::move(args), std::move(keys), dir, {"LC_ALL=C"}};
        request.file_size_limit = size_limit;
        return run_veltrin(request);
    }
    std::string output(const std::string& name) { return read_file(dir + "/" + name); }
    // The tile rows of the output, in file order, that carry a tile mark.
    static std::vector<std::string> tile_ids(const std::string& text) {
        std::vector<std::string> ids;
        std::size_t at = 0;
        while ((at = text.find(":\n\tdc.l\t$", at)) != std::string::npos) {
            at += 2;
            for (std::size_t p = at; p < text.size(); p += kTileTextBytes) {
                if (text.compare(p, 7, "\tdc.l\t$") != 0) break;
                ids.push_back(text.substr(p, 16));
            }
        }
        return ids;
    }
    std::string dir;
};

TEST_F(Conversion, WorkedExampleSpriteModeWithEmptyTile) {
    BmpSpec spec;
    spec.palette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00},
                     {0x20, 0x40, 0xE0}, {0x11, 0x22, 0x33}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
                     {0x80, 0x80, 0x80}, {0x9F, 0x9F, 0x9F}, {0xA0, 0xB0, 0xC0}, {0x0F, 0x1F, 0x2F},
                     {0xC8, 0xC8, 0xC8}, {0xD0, 0xE0, 0xF0}, {0xEE, 0xEE, 0xEE}, {0xFF, 0xFF, 0xFF}}};
    picture("LOGO.BMP", spec);
    RunResult r = run({"-s", "-f", "LOGO.BMP"}, " r\r\033");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("\n\tProceeding to Convert in Sprite Mode\n\tPress any Key...\n" + kClosing));
    const std::string text = output("LOGO.s");
    EXPECT_EQ(text.size(), 831u);
    EXPECT_TRUE(text.starts_with("\t.globl _pal_LOGO\n\n_pal_LOGO:\n\tdc.w\t$000\n\tdc.w\t$00f\n"));
    EXPECT_NE(text.find("_LOGO0_HSize:\tdc.w\t$2\n"), std::string::npos);
    EXPECT_NE(text.find("_LOGO0:\n\tdc.l\t$01234567\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\tdc.l\t$F0123456\n\n* --------------------------\n"));
}

TEST_F(Conversion, NoExportLeavesThePaletteAlone) {
    picture("LOGO.BMP", BmpSpec{});
    write_file(dir + "/LOGO.s", std::vector<uint8_t>(5000, 'x'));  // an old output is emptied
    RunResult r = run({"-f", "LOGO.BMP"}, " rrff\033");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output("LOGO.s").size(), 207u);
    // End of input counts as Esc.
    RunResult ended = run({"LOGO.BMP"}, " rr");
    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(ended.out.ends_with(kClosing));
    EXPECT_EQ(output("LOGO.s").size(), 207u);
}

TEST_F(Conversion, EmptyTileComesOnceBeforeBlockZero) {
    picture("P.BMP", BmpSpec{});
    ASSERT_EQ(run({"-f", "P.BMP"}, " \r\r\r\033").status, 0);
    const std::string text = output("P.s");
    EXPECT_EQ(text.find("_Empty_Tile:"), text.rfind("_Empty_Tile:"));
    EXPECT_LT(text.find("_Empty_Tile:"), text.find("_P0_HSize"));
    EXPECT_EQ(text.size(), 199 + 2 + kEmptyTileBlockBytes + 3 * (83 + 6 * 2 + 2 + kTileTextBytes));
    EXPECT_NE(text.find("_P2:\n"), std::string::npos);
    // Two exports of the same frame: the same tiles under consecutive numbers.
    const std::string block0 = text.substr(text.find("_P0:\n") + 5, kTileTextBytes);
    const std::string block1 = text.substr(text.find("_P1:\n") + 5, kTileTextBytes);
    EXPECT_EQ(block0, block1);
    ASSERT_EQ(run({"P.BMP"}, " \r\033").status, 0);
    EXPECT_EQ(output("P.s").find("_Empty_Tile"), std::string::npos);
}

uint8_t all_sevens(int, int) { return 7; }

// Any key at the prompt, `moves` in the loop, one export and Esc.
std::string export_after(std::initializer_list<std::pair<char, int>> moves) {
    std::string keys = " ";
    for (auto [key, times] : moves) keys.append(static_cast<std::size_t>(times), key);
    keys += "\r\033";
    return keys;
}

// A picture, the switches and the keys of one run, and the tiles it exports.
struct KeysCase {
    const char* what;
    const char* base_name;  // the picture is BASE.BMP, the output BASE.s
    int32_t width, height;  // a negative height is stored top row first
    uint8_t (*pixel)(int x, int y);
    std::vector<std::string> switches;
    std::string keys;
    std::vector<std::string> tiles;  // the first row of every exported tile, in file order
    std::vector<std::string> lines;  // and text the output must hold besides
};

TEST_F(Conversion, KeysChooseTheTiles) {
    const std::string far_corner = export_after({{'M', 49}, {'P', 36}});
    const KeysCase cases[] = {
        {"sprite order: a 24 x 16 frame at (8, 0), column by column", "T", 32, 16, tile_mark, {"-s"}, " Mrrf\r\033",
         {tile_id(1, 0), tile_id(1, 1), tile_id(2, 0), tile_id(2, 1), tile_id(3, 0), tile_id(3, 1)},
         {"_T0_HSize:\tdc.w\t$3\n", "_T0_VSize:\tdc.w\t$2\n"}},
        {"map order: the same frame, row by row", "T", 32, 16, tile_mark, {}, " Mrrf\r\033",
         {tile_id(1, 0), tile_id(2, 0), tile_id(3, 0), tile_id(1, 1), tile_id(2, 1), tile_id(3, 1)}, {}},
        {"Down arrow at the prompt: its scan code is the loop's first key", "K", 32, 16, tile_mark, {}, "\0P\r\033"s,
         {tile_id(0, 1)}, {}},
        // Ctrl+Right (0, 116) acts as "t": from one tile to the map limit, 32
        // pixels, so the block's last tile lies past the picture and reads 0.
        {"Right arrow in the loop, then Ctrl+Right", "K", 32, 16, tile_mark, {}, " \0M\r\0t\r\033"s,
         {tile_id(1, 0), tile_id(1, 0), tile_id(2, 0), tile_id(3, 0), tile_id(0, 0)},
         {"_K0:\n" + tile_id(1, 0), "_K1_HSize:\tdc.w\t$4\n"}},
        {"F1 (0, 59), digits, lowercase h and capital R do nothing", "K", 32, 16, tile_mark, {}, " \0;1h R\b\r\033"s,
         {tile_id(0, 0)}, {}},
        {"u on standard input undoes nothing", "K", 32, 16, tile_mark, {}, " \ru\0Mu\r\033"s,
         {tile_id(0, 0), tile_id(1, 0)}, {"_K1:\n"}},
        {"a tile beyond the visible screen", "BIG", 400, 300, tile_mark, {}, far_corner, {tile_id(49, 36)}, {}},
        {"the same tile of a top-down picture", "DOWN", 400, -300, tile_mark, {}, far_corner, {tile_id(49, 36)}, {}},
        {"the frame stops at x 392 (400 - 8)", "BIG", 400, 300, tile_mark, {}, export_after({{'M', 60}}),
         {tile_id(49, 0)}, {}},
        // x stops at 96: columns 96 to 99 are the picture, 100 to 103 are 0.
        {"a frame overhanging the picture reads 0", "W", 100, 8, all_sevens, {}, export_after({{'M', 20}}),
         {"\tdc.l\t$77770000\n"}, {}},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.pixel = c.pixel;
        const std::string name = std::string(c.base_name) + ".BMP";
        picture(name, spec);
        std::vector<std::string> args = c.switches;
        args.push_back(name);
        RunResult r = run(args, c.keys);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = output(std::string(c.base_name) + ".s");
        EXPECT_EQ(tile_ids(text), c.tiles);
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(Conversion, DirectoriesAndDottedNames) {
    std::filesystem::create_directories(dir + "/my.art");
    write_file(dir + "/my.art/logo.v2.bmp", build_bmp(BmpSpec{}));
    ASSERT_EQ(run({"my.art/logo.v2.bmp"}, " \r\033").status, 0);
    const std::string text = output("my.art/logo.s");
    EXPECT_TRUE(text.starts_with("\t.globl _pal_logo\n"));
    EXPECT_NE(text.find("_logo0:"), std::string::npos);
}

TEST_F(Conversion, BrokenPicturesStillConvert) {
    BmpSpec spec;
    spec.width = 64;
    spec.height = 64;
    auto bytes = build_bmp(spec);
    bytes.resize(300);  // ends in the first rows
    write_file(dir + "/CUT.BMP", bytes);
    RunResult r = run({"CUT.BMP"}, " tg\r\033");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(output("CUT.s").find("_CUT0_HSize:\tdc.w\t$8\n"), std::string::npos);
}

// An output that cannot be made is said before the prompt, with the way round it.
TEST_F(Conversion, OutputThatCannotBeCreated) {
    picture("P.BMP", BmpSpec{});
    std::filesystem::create_directories(dir + "/P.s");  // the output's name is taken by a directory
    struct Case {
        std::vector<std::string> env;
        std::string err;
    };
    const Case cases[] = {
        {{}, "veltrin: cannot create 'P.s': Is a directory; VELTRIN_OUTPUT=FILE writes the output elsewhere\n"},
        {{"VELTRIN_OUTPUT=no/such/t.s"},
         "veltrin: cannot create 'no/such/t.s': No such file or directory; VELTRIN_OUTPUT=FILE writes the output "
         "elsewhere\n"},
    };
    for (const Case& c : cases) {
        RunRequest request{{"P.BMP"}, " \r\033", dir, {"LC_ALL=C"}};
        request.env.insert(request.env.end(), c.env.begin(), c.env.end());
        const RunResult r = run_veltrin(request);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");  // before the information screen
    }
    // A folder named as the output takes the file the picture's name gives, as cp does.
    std::filesystem::create_directories(dir + "/out");
    for (const char* folder : {"out", "out/"}) {
        RunRequest request{{"P.BMP"}, " \r\033", dir, {"LC_ALL=C", std::string("VELTRIN_OUTPUT=") + folder}};
        const RunResult r = run_veltrin(request);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(output("out/P.s").starts_with("\t.globl _pal_P\n")) << folder;
    }
}

TEST_F(Conversion, FullDiskKeepsWholeBlocksAndReportsStatus2) {
    picture("P.BMP", BmpSpec{});
    const std::size_t palette = 199 + 2, block = 83 + 6 * 2 + 2 + kTileTextBytes;
    RunResult r = run({"P.BMP"}, " \r\r\r\033", static_cast<long>(palette + block + 100));
    EXPECT_EQ(r.status, 2);
    // The companions, longer than the limit too, are not written either.
    EXPECT_EQ(r.err,
              "veltrin: cannot write 'P.s': File too large\n"
              "veltrin: cannot write 'P.s': File too large\n"
              "veltrin: cannot write 'P.h': File too large\n");
    EXPECT_FALSE(r.out.ends_with(kClosing));
    const std::string text = output("P.s");
    EXPECT_EQ(text.size(), palette + block);  // block 0 whole, nothing of the others
    EXPECT_TRUE(text.ends_with("\n* --------------------------\n"));
}

// VELTRIN_APPEND, VELTRIN_OUTPUT: the same runs through the variables.
class Session : public Conversion {
protected:
    void SetUp() override {
        Conversion::SetUp();
        BmpSpec spec;
        spec.width = 40;
        spec.height = 32;
        spec.pixel = tile_mark;
        picture("P.BMP", spec);
    }
    RunResult run_with(std::vector<std::string> env, std::vector<std::string> args, std::string keys) {
        env.push_back("LC_ALL=C");
        return run_veltrin({.args = std::move(args), .input = std::move(keys), .directory = dir, .env = std::move(env)});
    }
};

// Three blocks, then two more added: the file of one run that exports all five.
TEST_F(Session, AppendGoesOnFromAnOutputOfThisPicture) {
    const std::string five = " rr\rMP\rM\rP\rK\r\033", three = " rr\rMP\rM\r\033", two = " rrMMPP\rK\r\033";
    for (const std::vector<std::string>& switches : {std::vector<std::string>{}, {"-f"}, {"-s", "-f"}}) {
        SCOPED_TRACE(testing::PrintToString(switches));
        std::vector<std::string> args = switches;
        args.push_back("P.BMP");
        const RunResult whole = run(args, five);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string expected = output("P.s");
        std::filesystem::remove(dir + "/P.s");
        ASSERT_EQ(run(args, three).status, 0);
        const RunResult added = run_with({"VELTRIN_APPEND=1"}, args, two);
        EXPECT_EQ(added.status, 0) << added.err;
        EXPECT_EQ(added.out, whole.out);
        EXPECT_EQ(added.err, "");
        EXPECT_EQ(output("P.s"), expected);
        EXPECT_FALSE(std::filesystem::exists(dir + "/P.s~")) << "an appending run keeps no copy";
        std::filesystem::remove(dir + "/P.s");
    }
    // Without an output there, the run starts one as always.
    EXPECT_EQ(run_with({"VELTRIN_APPEND=1"}, {"P.BMP"}, " \r\033").status, 0);
    EXPECT_NE(output("P.s").find("_P0:\n"), std::string::npos);
}

// "-f" over appends: the empty tile comes before the first block only once;
// an output whose blocks were made without it takes no "-f" run.
TEST_F(Session, AppendWritesTheEmptyTileOnlyWhenTheFileHasNone) {
    ASSERT_EQ(run({"-f", "P.BMP"}, " \r\033").status, 0);
    ASSERT_EQ(run_with({"VELTRIN_APPEND=1"}, {"-f", "P.BMP"}, " M\r\033").status, 0);
    ASSERT_EQ(run_with({"VELTRIN_APPEND=1"}, {"-f", "P.BMP"}, " MM\r\033").status, 0);
    const std::string text = output("P.s");
    EXPECT_EQ(text.find("_Empty_Tile:"), text.rfind("_Empty_Tile:"));
    EXPECT_LT(text.find("_Empty_Tile:"), text.find("_P0_HSize:"));
    const std::string empty_row = "\tdc.l\t$00000000\n";
    EXPECT_EQ(tile_ids(text), (std::vector<std::string>{empty_row, tile_id(0, 0), tile_id(1, 0), tile_id(2, 0)}));
    EXPECT_NE(text.find("_P2:\n"), std::string::npos);
}

// An append under other switches or in the other flavour than the output's
// blocks were made with: one line naming the switch, status 2, nothing
// changed. The switches come from P.h; without it, -f from the empty tile.
TEST_F(Session, AppendRefusesOtherSwitchesOrFlavour) {
    const std::string gnu = "VELTRIN_SYNTAX=gnu";
    const struct {
        const char* what;
        std::vector<std::string> first, then;  // switches, then the picture
        std::vector<std::string> env;          // of the appending run, besides VELTRIN_APPEND
        bool drop_header;
        std::string reason;
    } cases[] = {
        {"-s onto map order", {}, {"-s"}, {}, false, "it was made without -s, this run has -s"},
        {"map order onto -s", {"-s"}, {}, {}, false, "it was made with -s, this run is without -s"},
        {"-f onto none", {}, {"-f"}, {}, false, "it was made without -f, this run has -f"},
        {"none onto -f", {"-f"}, {}, {}, false, "it was made with -f, this run is without -f"},
        {"none onto -f, no P.h", {"-f"}, {}, {}, true, "it was made with -f, this run is without -f"},
        {"gnu onto $", {}, {}, {gnu}, false,
         "it is in the \"$\" flavour, this run writes GNU as's flavour (VELTRIN_SYNTAX=gnu)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"/P.s", "/P.h", "/P.inc"}) std::filesystem::remove(dir + name);
        std::vector<std::string> first = c.first, then = c.then;
        first.push_back("P.BMP");
        then.push_back("P.BMP");
        ASSERT_EQ(run(first, " \r\033").status, 0);
        if (c.drop_header) std::filesystem::remove(dir + "/P.h");
        const std::string before = output("P.s");
        std::vector<std::string> env = c.env;
        env.push_back("VELTRIN_APPEND=1");
        const RunResult r = run_with(env, then, " \r\033");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "veltrin: cannot append to 'P.s': " + c.reason + "; nothing was changed (VELTRIN_APPEND)\n");
        EXPECT_EQ(output("P.s"), before);
    }
    // The other way round: a GNU file and a "$" run.
    for (const char* name : {"/P.s", "/P.h", "/P.inc"}) std::filesystem::remove(dir + name);
    ASSERT_EQ(run_with({gnu}, {"P.BMP"}, " \r\033").status, 0);
    const std::string before = output("P.s");
    const RunResult r = run_with({"VELTRIN_APPEND=1"}, {"P.BMP"}, " \r\033");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "veltrin: cannot append to 'P.s': it is in GNU as's flavour (VELTRIN_SYNTAX=gnu), this run writes "
                     "the \"$\" flavour; nothing was changed (VELTRIN_APPEND)\n");
    EXPECT_EQ(output("P.s"), before);
    // The same switches and flavour go on.
    EXPECT_EQ(run_with({gnu, "VELTRIN_APPEND=1"}, {"P.BMP"}, " \r\033").status, 0);
    EXPECT_NE(output("P.s").find("_P1:"), std::string::npos);
}

// VELTRIN_COMPANIONS=0 writes neither companion; VELTRIN_SYNTAX=gnu the
// "0x" flavour with them; a value that means nothing stops the run first.
TEST_F(Session, CompanionsAndFlavourFollowTheirSettings) {
    ASSERT_EQ(run_with({}, {"P.BMP"}, " \r\033").status, 0);
    const std::string motorola = output("P.s");
    const struct {
        std::vector<std::string> env;
        bool companions;
        std::string starts;  // of P.s
    } cases[] = {
        {{}, true, "\t.globl _pal_P\n\n_pal_P:\n\tdc.w\t$"},
        {{"VELTRIN_COMPANIONS=0"}, false, "\t.globl _pal_P\n\n_pal_P:\n\tdc.w\t$"},
        {{"VELTRIN_COMPANIONS=1", "VELTRIN_SYNTAX=motorola"}, true, "\t.globl _pal_P\n\n_pal_P:\n\tdc.w\t$"},
        {{"VELTRIN_SYNTAX=gnu"}, true, "\t.globl _pal_P\n\n_pal_P:\n\tdc.w\t0x"},
        {{"VELTRIN_SYNTAX=gnu", "VELTRIN_COMPANIONS=0"}, false, "\t.globl _pal_P\n\n_pal_P:\n\tdc.w\t0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.env));
        for (const char* name : {"/P.s", "/P.s~", "/P.h", "/P.inc"}) std::filesystem::remove(dir + name);
        const RunResult r = run_with(c.env, {"P.BMP"}, " \r\033");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(output("P.s").starts_with(c.starts));
        if (c.starts.ends_with("$")) {
            EXPECT_EQ(output("P.s"), motorola);
        }
        EXPECT_EQ(std::filesystem::exists(dir + "/P.h"), c.companions);
        EXPECT_EQ(std::filesystem::exists(dir + "/P.inc"), c.companions);
    }
    for (const auto& [setting, said] : {std::pair{"VELTRIN_SYNTAX=GNU", "VELTRIN_SYNTAX='GNU' is neither gnu nor motorola"},
                                        std::pair{"VELTRIN_COMPANIONS=no", "VELTRIN_COMPANIONS='no' is neither 1 nor 0"}}) {
        const RunResult r = run_with({setting}, {"P.BMP"}, " \r\033");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "veltrin: "s + said + "\n");
    }
}

// A new run keeps NAME.s as NAME.s~ and its companions as NAME.h~ and
// NAME.inc~; companions out of step with it (a killed scripted run) are made
// from it; another picture's go along as they are.
TEST_F(Session, TheCompanionsGoWithTheKeptCopy) {
    ASSERT_EQ(run_with({}, {"P.BMP"}, " r\r\033").status, 0);
    const std::string header = output("P.h"), include = output("P.inc");
    ASSERT_EQ(run_with({}, {"P.BMP"}, " \r\033").status, 0);
    EXPECT_EQ(output("P.h~"), header);
    EXPECT_EQ(output("P.inc~"), include);
    EXPECT_NE(output("P.h"), header);

    // Without companions, an append takes away those that would describe an earlier length of NAME.s.
    ASSERT_EQ(run_with({"VELTRIN_COMPANIONS=0", "VELTRIN_APPEND=1"}, {"P.BMP"}, " r\r\033").status, 0);
    ASSERT_FALSE(std::filesystem::exists(dir + "/P.h"));
    ASSERT_FALSE(std::filesystem::exists(dir + "/P.inc"));
    ASSERT_EQ(run_with({}, {"P.BMP"}, " \r\033").status, 0);
    const std::string mended = output("P.h~");
    EXPECT_NE(mended.find("Size: " + std::to_string(output("P.s~").size()) + " bytes"), std::string::npos) << mended;
    EXPECT_NE(mended.find("#define _P1_TILES 2"), std::string::npos) << mended;
    EXPECT_NE(mended.find("_P1: block 1, map order, its place in the picture unknown"), std::string::npos) << mended;

    // Another picture's output and companions under P's names.
    BmpSpec other_palette;
    other_palette.palette[1] = {0x10, 0x20, 0x30};
    picture("Q.BMP", other_palette);
    ASSERT_EQ(run_with({"VELTRIN_OUTPUT=P.s"}, {"Q.BMP"}, " \r\033").status, 0);
    const std::string q_header = output("P.h");
    ASSERT_EQ(run_with({}, {"P.BMP"}, " \r\033").status, 0);
    EXPECT_EQ(output("P.h~"), q_header);
}

TEST_F(Session, AppendRefusesAnythingElseAndChangesNothing) {
    ASSERT_EQ(run({"P.BMP"}, " r\rM\r\033").status, 0);
    const std::string good = output("P.s");
    BmpSpec other_palette;
    other_palette.palette[1] = {0x10, 0x20, 0x30};
    picture("Q.BMP", other_palette);
    ASSERT_EQ(run({"Q.BMP"}, " \r\033").status, 0);
    const std::string palette_refusal = "it does not begin with this picture's palette";
    const std::size_t second = good.find("\n\t.globl _P1_HSize");
    ASSERT_NE(second, std::string::npos);
    auto at_block = [](std::size_t byte, int block) {
        return "byte " + std::to_string(byte) + " is not the start of block " + std::to_string(block) + " under 'P'";
    };
    std::string skipped = good;
    for (std::size_t at = skipped.find("_P1", second); at != std::string::npos; at = skipped.find("_P1", at)) skipped[at + 2] = '2';
    std::string lower = good;
    lower[good.size() - 39] = 'a';  // a digit of the last row
    ASSERT_EQ(good.substr(good.size() - 46, 7), "\tdc.l\t$");
    const struct {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"another picture's output", output("Q.s"), palette_refusal},
        {"cut inside a tile", good.substr(0, good.size() - 40), at_block(second, 1)},
        {"text after the last block", good + "; mine\n", at_block(good.size(), 2)},
        {"a pixel digit in lower case", lower, at_block(second, 1)},
        {"a block number skipped", skipped, at_block(second, 1)},
        {"the palette cut short", good.substr(0, 100), palette_refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir + "/P.s", {c.text.begin(), c.text.end()});
        const RunResult r = run_with({"VELTRIN_APPEND=1"}, {"P.BMP"}, " \r\033");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "veltrin: cannot append to 'P.s': " + c.reason + " (VELTRIN_APPEND)\n");
        EXPECT_TRUE(r.out.ends_with("Press any Key...\n"));  // the picture was never shown
        EXPECT_EQ(output("P.s"), c.text);
        EXPECT_FALSE(std::filesystem::exists(dir + "/P.s~"));
    }
    const RunResult odd = run_with({"VELTRIN_APPEND=yes"}, {"P.BMP"}, " \r\033");
    EXPECT_EQ(odd.status, 2);
    EXPECT_EQ(odd.out, "");
    EXPECT_EQ(odd.err, "veltrin: VELTRIN_APPEND='yes' is neither 1 nor 0\n");
}

// The output elsewhere: the bytes and labels of NAME.s, the copy beside it.
TEST_F(Session, OutputAnywhereForAPictureInAReadOnlyFolder) {
    if (!unprivileged_unavailable().empty()) GTEST_SKIP() << unprivileged_unavailable();
    ASSERT_EQ(run({"-f", "P.BMP"}, " rf\rM\r\033").status, 0);
    const std::string beside = output("P.s");
    std::filesystem::create_directories(dir + "/art");
    std::filesystem::create_directories(dir + "/build");
    std::filesystem::rename(dir + "/P.BMP", dir + "/art/P.BMP");
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::filesystem::permissions(dir + "/build", std::filesystem::perms::all);
    std::filesystem::permissions(dir + "/art", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    auto elsewhere = [&](const std::string& keys) {
        return run_veltrin({.args = {"-f", "art/P.BMP"}, .input = keys, .directory = dir,
                            .env = {"LC_ALL=C", "VELTRIN_OUTPUT=build/tiles.s"}, .unprivileged = true});
    };
    const RunResult first = elsewhere(" rf\rM\r\033");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(output("build/tiles.s"), beside);
    EXPECT_FALSE(std::filesystem::exists(dir + "/art/P.s"));
    const RunResult second = elsewhere(" \r\033");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "veltrin: the previous 'build/tiles.s' (2 blocks) is kept as 'build/tiles.s~'\n");
    EXPECT_EQ(output("build/tiles.s~"), beside);
    // Errors as for NAME.s, under the name given.
    const RunResult refused = run_veltrin({.args = {"art/P.BMP"}, .input = " \r\033", .directory = dir,
                                           .env = {"LC_ALL=C", "VELTRIN_OUTPUT=art/P.s"}, .unprivileged = true});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "veltrin: cannot create 'art/P.s': Permission denied; VELTRIN_OUTPUT=FILE writes the output elsewhere\n");
    EXPECT_EQ(refused.out, "");
    std::filesystem::permissions(dir + "/art", std::filesystem::perms::all);
}

}  // namespace
