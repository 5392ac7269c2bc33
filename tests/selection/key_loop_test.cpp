// The key commands' effects on the frame, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console/key_table.h"
#include "console/keyboard.h"
#include "output/block_table.h"
#include "output/companions.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"
#include "support/bmp_builder.h"
#include "support/run_binary.h"
#include "support/test_session.h"

using namespace veltrin;

namespace {

class KeyLoopTest : public testing::Test {
protected:
    void SetUp() override { t.session.base_name = base; }
    void start(uint32_t width, uint32_t height, bool sprite = false) { t.start(width, height, sprite); }
    void keys(std::string_view codes) { t.keys(codes); }
    uint16_t read_pixel(uint16_t x, uint16_t y) const { return veltrin::read_pixel(t.screen, x, y); }
    void write_pixel(uint16_t colour, uint16_t x, uint16_t y) { veltrin::write_pixel(t.screen, colour, x, y); }
    BaseName base{make_temp_dir() + "/", "PIC"};
    TestSession t;
    Session& s = t.session;
    const SelectionFrame& selection_frame = t.session.selection_frame;
    ScreenModel& screen = t.screen;
};

TEST_F(KeyLoopTest, MovesStopAtThePicturesLastTile) {
    // "M" and "K" walk the width, "P" and "H" the height; a height stored
    // top-down (negative) counts by its magnitude.
    struct Case {
        uint32_t width, height;
        uint16_t last_x, last_y;
    };
    const Case cases[] = {
        {8, 8, 0, 0},     {16, 8, 8, 0},    {100, 8, 96, 0},   {320, 8, 312, 0},
        {5, 8, 0, 0},     {0, 8, 0, 0},     {9, 8, 8, 0},      {17, 8, 16, 0},
        {8, 100, 0, 96},  {8, 9, 0, 8},     {8, 0, 0, 0},      {8, 5, 0, 0},
        {8, static_cast<uint32_t>(-100), 0, 96},               {8, static_cast<uint32_t>(-17), 0, 16},
        {8, static_cast<uint32_t>(-8), 0, 0},                  {40, 24, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << static_cast<int32_t>(c.height));
        start(c.width, c.height);
        keys(std::string(50, 'M'));
        keys(std::string(50, 'P'));
        EXPECT_EQ(selection_frame.x, c.last_x);
        EXPECT_EQ(selection_frame.y, c.last_y);
        keys(std::string(60, 'K'));
        keys(std::string(60, 'H'));
        EXPECT_EQ(selection_frame.x, 0);
        EXPECT_EQ(selection_frame.y, 0);
    }
}

TEST_F(KeyLoopTest, SizeKeysStepAndWrapThroughWholeTiles) {
    struct Case {
        uint32_t side;
        bool sprite;
        std::string keys;
        uint16_t width;
    };
    const Case cases[] = {
        {32, false, "r", 16},     {32, false, "rrr", 32},   {32, false, "rrrr", 8},  {32, false, "t", 32},
        {32, false, "tt", 24},    {32, false, "tttt", 8},   {100, true, "t", 40},    {40, true, "t", 32},
        {8, false, "r", 8},       {8, false, "t", 8},       {5, false, "t", 8},      {5, false, "r", 8},
        {20, false, "t", 24},     {20, false, "rr", 24},    {20, false, "rrr", 8},   {0, false, "t", 8},
        {65528, false, "t", 65528},
    };
    for (const Case& c : cases) {
        start(c.side, c.side, c.sprite);
        keys(c.keys);
        EXPECT_EQ(selection_frame.width, c.width) << c.side << " " << c.keys;
        // The height keys behave alike.
        std::string height_keys = c.keys;
        for (char& k : height_keys) k = k == 'r' ? 'f' : 'g';
        keys(height_keys);
        EXPECT_EQ(selection_frame.height, c.width) << c.side << " " << height_keys;
    }
}

// A size key the sprite limit stops on a picture larger than it says what
// lets the frame grow; where the picture is no larger, nothing is said.
TEST_F(KeyLoopTest, ASizeKeyTheSpriteLimitStopsSaysWhatLetsItGrow) {
    for (const auto& [side, keys_pressed, said] :
         {std::tuple{64u, "rrrr", true}, {64u, "rrr", false}, {32u, "rrrr", false}, {64u, "ffff", true}}) {
        start(side, side, true);
        keys(keys_pressed);
        const std::string notice = selection_view(s).notice;
        EXPECT_EQ(notice.find("VELTRIN_SPRITES=pieces lets it grow") != std::string::npos, said)
            << side << " " << keys_pressed << ": " << notice;
    }
    start(64, 64, false);
    keys("rrrrrrrr");
    EXPECT_EQ(selection_view(s).notice, "") << "map mode has no such limit";
}

TEST_F(KeyLoopTest, ColourKeysWrapAndRepaint) {
    start(64, 64);
    keys("-");
    EXPECT_EQ(selection_frame.colour, 15);
    EXPECT_EQ(selection_view(s).dots, (FrameDots{0, 0, 8, 8, 15}));
    keys("+");
    EXPECT_EQ(selection_frame.colour, 0);
    keys("++++");
    EXPECT_EQ(selection_view(s).dots.colour, 4);
}

TEST_F(KeyLoopTest, OtherKeysChangeNothing) {
    start(64, 64);
    keys("rf+M");
    const SelectionFrame before = selection_frame;
    keys(std::string("hkmpRTFGs 0123456789\b\t\x3b\x01\xff", 26));
    EXPECT_EQ(selection_view(s).dots, (FrameDots{8, 0, 16, 16, 1}));
    keys("HK");  // at the top-left edge these do nothing either... after one M, K moves back
    EXPECT_EQ(selection_frame.x, 0);
    EXPECT_EQ(selection_frame.width, before.width);
    EXPECT_EQ(selection_frame.height, before.height);
    EXPECT_EQ(selection_frame.colour, before.colour);
    keys(std::string("hkmpRTFG", 8));
    keys("HK");
    EXPECT_EQ(selection_view(s).dots, (FrameDots{0, 0, 16, 16, 1}));
}

// The loop acts on exactly the codes the key table gives it, and on none of
// the displays' own keys.
TEST_F(KeyLoopTest, TheLoopActsOnTheKeyTablesCodesAlone) {
    std::vector<uint8_t> acting;
    for (int code = 0; code < 256; ++code) {
        start(64, 64);
        keys("MMPPrf");  // room to move and size every way
        const FrameDots before = selection_view(s).dots;
        const std::size_t blocks = t.output ? t.output->record().run_blocks.size() : 0;
        const bool ended = !handle_key(s, code);
        const bool exported = !s.exports.failures.empty() || (t.output && t.output->record().run_blocks.size() != blocks);
        if (ended || selection_view(s).dots != before || exported) acting.push_back(static_cast<uint8_t>(code));
    }
    std::vector<uint8_t> named;
    for (const KeyBinding& binding : key_bindings()) {
        for (const KeyAction& action : binding.actions) {
            if (binding.works == Works::kEverywhere) named.push_back(action.code);
        }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(acting, named);
    EXPECT_EQ(named, (std::vector<uint8_t>{13, 27, '+', '-', 'H', 'K', 'M', 'P', 'f', 'g', 'r', 't'}));
}

TEST_F(KeyLoopTest, EscAndEndOfInputEndTheLoop) {
    start(16, 16);
    EXPECT_FALSE(handle_key(s, 27));
    start(16, 16);
    EXPECT_FALSE(handle_key(s, -1));
}

// Undo, in process: "U" below stands for the display's undo request.
class UndoTest : public KeyLoopTest {
protected:
    // Runs `codes` from the start on a 40 x 24 picture of distinct tiles, on
    // an output that holds a stand-in palette; the file they leave.
    std::string session(std::string_view codes, bool empty_tile) {
        start(40, 24);
        for (uint16_t y = 0; y < 24; ++y) {
            for (uint16_t x = 0; x < 40; ++x) write_pixel(static_cast<uint16_t>((x / 8 + 5 * (y / 8) + x % 3) % 16), x, y);
        }
        s.selection_frame = kStartFrame;
        s.run_options.empty_first_tile = empty_tile;
        ::unlink(base.output_file().c_str());
        t.open_output(base.output_file());
        t.keys(codes, true);
        return read_file(base.output_file());
    }
};

TEST_F(UndoTest, LeavesTheFileOfTheSameKeysWithoutTheUndoneEnter) {
    struct Case {
        std::string with_undo, without;
        bool empty_tile;
        uint16_t next_block;
        std::string notice;
    };
    const Case cases[] = {
        {"rr\rM\rUP\r", "rr\rMP\r", false, 2, ""},     // the frame stays where the undone block was
        {"rr\rM\rU", "rr\rM", false, 1, "undid block 1"},
        {"\rM\rUU", "M", false, 0, "undid block 0"},       // back to the run's first block
        {"\rUU", "", false, 0, "nothing to undo: no block of this run is left"},
        {"r\rUr\r", "rr\r", false, 1, ""},
        {"\rU", "", true, 0, "undid block 0"},             // the empty tile goes with block 0 ...
        {"\rUM\r", "M\r", true, 1, ""},                   // ... and comes again with the next export
        {"\rM\rUP\r", "\rMP\r", true, 2, ""},            // only block 0 carries it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.with_undo) + (c.empty_tile ? " -f" : ""));
        const std::string expected = session(c.without, c.empty_tile);
        const SelectionFrame frame = selection_frame;
        EXPECT_EQ(session(c.with_undo, c.empty_tile), expected);
        EXPECT_EQ(t.output->record().next_block(), c.next_block);
        EXPECT_EQ(selection_frame.x, frame.x);
        EXPECT_EQ(selection_frame.y, frame.y);
        EXPECT_EQ(selection_frame.width, frame.width);
        const SelectionView view = selection_view(s);
        EXPECT_EQ(view.notice, c.notice);
        ASSERT_EQ(view.blocks.size(), c.next_block);
        if (!view.blocks.empty()) {
            EXPECT_EQ(view.blocks.back().number, c.next_block - 1);
        }
    }
}

TEST_F(UndoTest, TheViewListsTheStandingBlocksAndTheirTiles) {
    session("rf\rMMt\rU", true);
    SelectionView view = selection_view(s);
    EXPECT_EQ(view.blocks, (std::vector<BlockOutline>{{0, 0, 16, 16, 0}}));
    EXPECT_EQ(view.tiles_written, 5u);  // 2 x 2 and the empty tile
    EXPECT_FALSE(view.exported);
    handle_key(s, 'P');
    EXPECT_EQ(selection_view(s).notice, "");  // the notice lasts until the next key
}

// A run whose display shows it brings its companions in step at each change:
// after an undo they are those of the same keys without the undone Enter,
// and the scripted run's, written once at its end, are the same again.
TEST_F(UndoTest, TheCompanionsAfterAnUndoAreThoseOfTheKeysWithoutIt) {
    const std::string header = companion_path(base.output_file(), kHeaderExtension),
                      include = companion_path(base.output_file(), kIncludeExtension),
                      table = companion_path(base.output_file(), kBlockTableExtension);
    auto companions = [&](std::string_view codes, bool durable, bool empty_tile = false) {
        for (const std::string& name : {header, include, table}) ::unlink(name.c_str());
        session("", empty_tile);
        t.output->write_durably(durable);
        t.keys(codes, true);
        std::string all = durable ? read_file(header) + read_file(include) + read_file(table) : "";
        EXPECT_TRUE(t.output->finish().ok());
        if (!durable) all = read_file(header) + read_file(include) + read_file(table);
        return all;
    };
    const std::string with_undo = companions("rr\rM\rU", true);
    EXPECT_NE(with_undo.find("#define _" + base.name + "0_TILES 3"), std::string::npos) << with_undo;
    EXPECT_EQ(with_undo.find(base.name + "1_TILES"), std::string::npos) << with_undo;
    EXPECT_EQ(with_undo, companions("rr\rM\rU", false));
    // A run that shows itself brings them in step a change at a time, in
    // place; they must be what a scripted run writes once at its end: after
    // undos, the empty tile taken back with the first block and written
    // again, and the file's size gaining a digit (past 1,000 and 10,000 bytes).
    std::string many;
    for (int i = 0; i < 70; ++i) many += i % 9 == 4 ? "M\rUP\r" : i % 2 == 0 ? "M\r" : "r\r";
    for (const bool empty_tile : {false, true}) {
        SCOPED_TRACE(empty_tile ? "-f" : "no -f");
        for (const std::string& codes : {std::string("rr\rM\rU"), "\rU\r" + many, many + "UUUU\r"}) {
            EXPECT_EQ(companions(codes, true, empty_tile), companions(codes, false, empty_tile)) << codes;
        }
    }
    EXPECT_EQ(with_undo, companions("rr\rM", true));
}

// Blocks laid out for the console: an undo leaves the file, and the tiles a
// next block finds in it, of the same keys without the undone Enter.
TEST_F(UndoTest, ALaidOutBlockUndoneLeavesTheFileOfTheKeysWithoutIt) {
    const auto laid_out = [&](std::string_view codes, bool sprite, bool empty_tile) {
        start(48, 24, sprite);
        // Tiles that repeat two columns on, and mirror in the odd rows.
        for (uint16_t y = 0; y < 24; ++y) {
            for (uint16_t x = 0; x < 48; ++x) {
                const int u = (y / 8) % 2 == 1 ? 7 - x % 8 : x % 8;
                write_pixel(static_cast<uint16_t>((u * 3 + y % 8 + (x / 8) % 2 * 5 + y / 8) % 16), x, y);
            }
        }
        s.selection_frame = kStartFrame;
        s.run_options.empty_first_tile = empty_tile;
        if (sprite) s.size_limits = {48, 24};
        t.unique_tiles = !sprite;
        t.sprite_pieces = sprite;
        ::unlink(base.output_file().c_str());
        t.open_output(base.output_file());
        t.keys(codes, true);
        return read_file(base.output_file());
    };
    struct Case {
        std::string with_undo, without;
    };
    // The undone block added tiles the next one finds again, or found its own in the file.
    const Case cases[] = {
        {"rrf\rMM\rUrr\r", "rrf\rMMrr\r"},
        {"\rrrrff\rU\r", "\rrrrff\r"},
        {"rrrrrf\rUMM\r", "rrrrrfMM\r"},
        {"\rU", ""},
    };
    for (const bool sprite : {false, true}) {
        for (const bool empty_tile : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::PrintToString(c.with_undo) + (sprite ? " pieces" : " unique") + (empty_tile ? " -f" : ""));
                const std::string expected = laid_out(c.without, sprite, empty_tile);
                if (!c.without.empty()) {
                    EXPECT_NE(expected.find(sprite ? "_Pieces:" : "_Map:"), std::string::npos);
                }
                EXPECT_EQ(laid_out(c.with_undo, sprite, empty_tile), expected);
                EXPECT_EQ(selection_view(s).notice, c.without.empty() ? "undid block 0" : "");
            }
        }
    }
    t.unique_tiles = t.sprite_pieces = false;
}

// After an appended file's three blocks: undo goes back to this run's first, never further.
TEST_F(UndoTest, StopsAtTheFirstBlockOfTheRun) {
    const std::string before = session("\r\r\r", false);
    // The same file appended to by a run of its own.
    t.open_output(base.output_file(), true);
    EXPECT_EQ(t.output->record().next_block(), 3);
    s.exports = {};
    t.keys("M\rUU", true);
    EXPECT_EQ(read_file(base.output_file()), before);
    EXPECT_EQ(t.output->record().next_block(), 3);
    EXPECT_EQ(selection_view(s).notice, "nothing to undo: no block of this run is left");
}

// The file changed since the export: the undo is refused and changes nothing.
TEST_F(UndoTest, ARefusedUndoChangesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"a byte appended", [](const std::string& p) { std::string t = read_file(p) + "x"; write_file(p, {t.begin(), t.end()}); }},
        {"a digit of the last block changed, same length",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             const off_t size = ::lseek(fd, 0, SEEK_END);
             ASSERT_EQ(::pwrite(fd, "F", 1, size - 40), 1);
             ::close(fd);
         }},
        {"another file of the same bytes renamed over it",
         [](const std::string& p) {
             const std::string t = read_file(p);
             write_file(p + ".new", {t.begin(), t.end()});
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         }},
        {"the file gone", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session("\rM\r", false);
        const std::string path = base.output_file();
        c.change(path);
        const bool gone = ::access(path.c_str(), F_OK) != 0;
        const std::string changed = gone ? "" : read_file(path);
        handle_key(s, kUndoRequest);
        const SelectionView view = selection_view(s);
        EXPECT_EQ(view.notice, "cannot undo block 1: '" + path + (gone ? "' is gone" : "' was changed since it was written"));
        EXPECT_EQ(t.output->record().next_block(), 2);
        EXPECT_EQ(view.blocks.size(), 2u);
        if (!gone) {
            EXPECT_EQ(read_file(path), changed);
        }
    }
}

// A display that shows the selection, so the run counts repeats, and draws nothing.
class ShownDisplay final : public Display {
public:
    KeySource* key_source() override { return nullptr; }
    void show_selection(const SelectionView&) override {}
};

// A 1024 x 256 map, 4,096 tiles: the left half 2,048 distinct tiles, the
// right half each of them mirrored. Every one is counted, past the 2,048
// tiles VRAM holds, before the export, after it, and after an undo.
TEST_F(KeyLoopTest, RepeatsAreCountedAtEverySize) {
    start(1024, 256);
    for (uint16_t row = 0; row < 32; ++row) {
        for (uint16_t column = 0; column < 64; ++column) {
            const uint16_t i = row * 64 + column;
            const uint16_t marks[8] = {uint16_t(i >> 8), uint16_t(i >> 4 & 15), uint16_t(i & 15), 0, 0, 0, 0, 15};
            for (uint16_t x = 0; x < 8; ++x) {
                write_pixel(marks[x], uint16_t(column * 8 + x), uint16_t(row * 8));
                write_pixel(marks[7 - x], uint16_t(512 + column * 8 + x), uint16_t(row * 8));
            }
        }
    }
    ShownDisplay display;
    Session shown(t.screen, display, t.keyboard);
    shown.base_name = base;
    shown.info_header = s.info_header;
    shown.size_limits = s.size_limits;
    t.open_output(base.output_file());
    shown.output = &*t.output;
    for (char c : std::string(127, 'r') + std::string(31, 'f')) handle_key(shown, c);
    ASSERT_EQ(selection_view(shown).width, 1024);
    ASSERT_EQ(selection_view(shown).height, 256);
    EXPECT_EQ(selection_view(shown).frame_repeats, (RepeatCount{0, 2048, 0, 0})) << "the right half, mirrored";
    handle_key(shown, '\r');
    EXPECT_EQ(shown.exports.run_repeats, (RepeatCount{0, 2048, 0, 0}));
    EXPECT_EQ(selection_view(shown).frame_repeats, (RepeatCount{4096, 0, 0, 0})) << "the same frame again";
    handle_key(shown, '\r');
    EXPECT_EQ(shown.exports.run_repeats, (RepeatCount{4096, 2048, 0, 0}));
    handle_key(shown, kUndoRequest);
    EXPECT_EQ(selection_view(shown).notice, "undid block 1");
    EXPECT_EQ(shown.exports.run_repeats, (RepeatCount{0, 2048, 0, 0}));
    EXPECT_EQ(selection_view(shown).frame_repeats, (RepeatCount{4096, 0, 0, 0})) << "block 0's tiles stay the run's";
    handle_key(shown, kUndoRequest);
    EXPECT_EQ(selection_view(shown).frame_repeats, (RepeatCount{0, 2048, 0, 0}));
}

}  // namespace
