// What the displays make of the selection they are told: the status line,
// the key table and the display's own keys, the outline and the dimmed
// area, the mouse as keys.
#include <gtest/gtest.h>

#include "console/key_codes.h"
#include "console/key_table.h"
#include "screen/mouse_steer.h"
#include "screen/selection_tracker.h"
#include "screen/status_line.h"
#include "screen/terminal_cells.h"
#include "screen/view.h"

using namespace veltrin;

namespace {

// The picture and the size limits both come out at 320 x 200, so the right and bottom limits
// coincide with the picture's edges. A test that needs a smaller picture or tighter limits
// overrides those fields after the call.
SelectionView frame_at(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    SelectionView v;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    v.width_limit = 320;
    v.height_limit = 200;
    v.picture_width = 320;
    v.picture_height = 200;
    v.output_file = "art/sheet.s";
    return v;
}

// A frame on a 1024 x 512 map.
SelectionView on_map(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    // Only the picture grows: the size limits stay at the 320 x 200 that frame_at sets.
    SelectionView v = frame_at(x, y, width, height);
    v.picture_width = 1024;
    v.picture_height = 512;
    return v;
}

TEST(StatusLine, FrameFiguresFirstThenTheFileThenTheNotes) {
    SelectionView v = on_map(512, 256, 32, 24);
    v.next_block = 3;
    EXPECT_EQ(status_line(v, true),
              "at 512,256 (tile 64,32)  4\u00d73 tiles (32\u00d724 px)  map  next block 3 \u2192 art/sheet.s  |  "
              "VRAM 0/1424 tiles written \u00b7 frame +12  |  ? keys");
    v.sprite_mode = true;
    v.exported = true;
    v.last_block = 2;
    v.last_width_tiles = 4;
    v.last_height_tiles = 4;
    v.tiles_written = 96;
    v.notice = "undid block 3";
    StatusExtras extras;
    extras.genesis_colours = true;
    extras.genesis_merges = "3=7";
    extras.zoom = 2;
    EXPECT_EQ(status_line(v, false, 0, extras),
              "at 512,256 (tile 64,32)  4x3 tiles (32x24 px)  sprite  next block 3 -> art/sheet.s  |  "
              "wrote block 2: 4x4 tiles  |  undid block 3  |  Genesis colours on: 3=7  |  1 sprite  |  "
              "VRAM 96/1424 tiles written; frame +12  |  "
              "zoom x2  |  ? keys");
    EXPECT_EQ(status_line(v, false, 75, extras), "tile 64,32 4x3 sprite next 3 -> sheet.s wrote 2: 4x4 undid block 3")
        << "the shortest forms keep words, and whole notes give way from the end";
    extras.genesis_colours = false;
    EXPECT_NE(status_line(v, false, 0, extras).find("  |  Genesis merges 3=7  |  "), std::string::npos)
        << "merged entries are named with the preview off too";
    v.failure = "cannot write 'art/sheet.s': No space left on device";
    EXPECT_NE(status_line(v, false).find("-> art/sheet.s  |  veltrin: " + v.failure + "  |  "), std::string::npos);
}

// Narrower lines drop words and units, the notes before the figures; the
// tile position, the size, the next block and the file stay to the end.
TEST(StatusLine, ShorterFormsAtEveryWidthKeepTheFigures) {
    SelectionView v = on_map(512, 256, 32, 24);
    v.next_block = 3;
    v.exported = true;
    v.last_block = 2;
    v.last_width_tiles = 4;
    v.last_height_tiles = 3;
    v.tiles_written = 96;
    struct Case {
        uint32_t width;
        const char* line;
    };
    const Case cases[] = {
        {200, "at 512,256 (tile 64,32)  4x3 tiles (32x24 px)  map  next block 3 -> art/sheet.s  |  "
              "wrote block 2: 4x3 tiles  |  VRAM 96/1424 tiles written; frame +12  |  ? keys"},
        {130, "tile 64,32  4x3 tiles  map  next block 3 -> art/sheet.s  wrote block 2: 4x3  VRAM 96/1424; frame +12  ? keys"},
        {100, "tile 64,32  4x3  map  next 3 -> art/sheet.s  wrote 2: 4x3  VRAM 96/1424; frame +12  ? keys"},
        {80, "tile 64,32 4x3 map next 3 -> sheet.s wrote 2: 4x3 VRAM 96/1424; frame +12 ? keys"},
        {60, "tile 64,32 4x3 map next 3 -> sheet.s wrote 2: 4x3"},
        {30, "tile 64,32 4x3 map"},
        {12, "tile 64,32"},
        {8, "tile 64,"},
    };
    for (const Case& c : cases) {
        const std::string line = status_line(v, false, c.width);
        EXPECT_EQ(line, c.line) << "width " << c.width;
        EXPECT_LE(text_width(line), c.width);
    }
    // Wide characters count as one each.
    EXPECT_LE(text_width(status_line(v, true, 80)), 80u);
    EXPECT_NE(status_line(v, true, 80).find("4\u00d73"), std::string::npos);
}

TEST(StatusLine, TheWindowsBarTakesASecondLineWhenOneCannotHoldIt) {
    SelectionView v = on_map(512, 256, 32, 24);
    v.exported = true;
    v.last_block = 2;
    v.last_width_tiles = 4;
    v.last_height_tiles = 3;
    StatusExtras extras;
    extras.zoom = 2;
    EXPECT_EQ(status_lines(v, false, 200, extras).size(), 1u);
    const std::vector<std::string> two = status_lines(v, false, 100, extras);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "at 512,256 (tile 64,32)  4x3 tiles (32x24 px)  map  next block 0 -> art/sheet.s");
    EXPECT_EQ(two[1], "wrote block 2: 4x3 tiles  VRAM 0/1424 tiles written; frame +12  zoom x2  ? keys");
    for (const std::string& line : status_lines(v, false, 40, extras)) EXPECT_LE(text_width(line), 40u) << line;
}

// The window's bar at 640 pixels: DejaVu Sans Mono at the bar's size
// advances 8 pixels a character, and the bar keeps 4 pixels each side.
constexpr uint32_t kColumnsAt640 = (640 - 8) / 8;

// A 320 x 224 background, 1,120 tiles, framed whole in a terminal of 80
// columns and a window of 640 pixels: the VRAM figure says what is written
// and what the frame would add, and which of them passes the budget.
TEST(StatusLine, TheVramFigureSaysWhatIsWrittenAndWhatTheFrameWouldAdd) {
    SelectionView v = frame_at(0, 0, 320, 224);
    v.picture_height = 224;
    v.output_file = "bg.s";
    struct Case {
        uint32_t written, budget;
        VramOver over;
        const char* terminal;   // at 80 columns
        const char* bar_notes;  // the bar's second line at 640 pixels
    };
    const Case cases[] = {
        {0, 1424, VramOver::kNone,
         "tile 0,0  40\u00d728  map  next 1 \u2192 bg.s  VRAM 0/1424 \u00b7 frame +1120  ? keys",
         "VRAM 0/1424 tiles written \u00b7 frame +1120  ? keys"},
        {1120, 1424, VramOver::kFrame,
         "tile 0,0 40\u00d728 map next 1 \u2192 bg.s VRAM 1120/1424 \u00b7 frame +1120 \u2192 816 over",
         "VRAM 1120/1424 \u00b7 frame +1120 \u2192 816 over  wrote block 0: 40\u00d728  ? keys"},
        {2240, 1424, VramOver::kWritten,
         "tile 0,0 40\u00d728 map next 1 \u2192 bg.s VRAM 2240/1424, 816 over \u00b7 frame +1120",
         "VRAM 2240/1424, 816 over \u00b7 frame +1120  wrote block 0: 40\u00d728  ? keys"},
    };
    for (const Case& c : cases) {
        v.tiles_written = c.written;
        v.vram_budget = c.budget;
        v.next_block = 1;
        v.exported = c.written > 0;
        v.last_width_tiles = 40;
        v.last_height_tiles = 28;
        EXPECT_EQ(vram_over(v), c.over) << c.written;
        EXPECT_EQ(status_line(v, true, 80), c.terminal) << c.written;
        const std::vector<std::string> bar = status_lines(v, true, kColumnsAt640);
        ASSERT_EQ(bar.size(), 2u) << c.written;
        EXPECT_EQ(bar[0], "at 0,0 (tile 0,0)  40\u00d728 tiles (320\u00d7224 px)  map  next block 1 \u2192 bg.s");
        EXPECT_EQ(bar[1], c.bar_notes) << c.written;
    }
    // The frame's figure counts the empty tile "-f" puts before the first block.
    v.tiles_written = 0;
    v.vram_budget = 1120;
    EXPECT_EQ(vram_over(v), VramOver::kNone);
    v.empty_tile_pending = true;
    EXPECT_EQ(frame_vram_tiles(v), 1121u);
    EXPECT_EQ(vram_over(v), VramOver::kFrame);
    // Where the terminal is narrow the warning stays whole and the figures give way.
    v.tiles_written = 2240;
    v.vram_budget = 1424;
    EXPECT_EQ(status_line(v, false, 52), "tile 0,0 40x28 VRAM 2240/1424, 816 over; frame +1121");
    EXPECT_EQ(status_line(v, false, 44), "VRAM 2240/1424, 816 over; frame +1121");
}

// With every note up, the bar at 640 pixels shortens words as the
// terminal's line does and gives up whole notes from the end, never
// showing codes that need the manual.
TEST(StatusLine, TheBarAt640PixelsKeepsWords) {
    SelectionView v = on_map(96, 96, 24, 16);
    v.picture_width = v.picture_height = 100;
    v.sprite_mode = true;
    v.exported = true;
    v.last_block = 4;
    v.last_width_tiles = 3;
    v.last_height_tiles = 2;
    v.tiles_written = 40;
    v.frame_repeats = {3, 2, 0, 1};
    StatusExtras extras;
    extras.genesis_merges = "2=15";
    extras.checkerboard = true;
    extras.zoom = 3;
    const std::vector<std::string> bar = status_lines(v, true, kColumnsAt640, extras);
    EXPECT_EQ(bar, (std::vector<std::string>{
                       "at 96,96 (tile 12,12)  3\u00d72 tiles (24\u00d716 px)  sprite  next block 0 \u2192 art/sheet.s",
                       "wrote 4: 3\u00d72  checkerboard  past edge 3 cols 2 rows  1 sprite  6 tiles repeat",
                       "VRAM 40/1424 \u00b7 frame +6  Genesis: 2=15  zoom \u00d73  ? keys"}))
        << "a third line before codes";
    extras.genesis_colours = true;
    for (const std::string& line : status_lines(v, true, kColumnsAt640, extras)) {
        for (const char* code : {"rep ", "G:", " h1", "spr ", "#", "edge+", "0 clear", "0 transparent"}) {
            EXPECT_EQ(line.find(code), std::string::npos) << code << " in " << line;
        }
    }
}

TEST(StatusLine, SaysHowManyTileColumnsAndRowsOfColourZeroThePictureLacks) {
    struct Case {
        uint16_t x, y, width, height;
        uint32_t picture_width, picture_height;
        const char* says;  // nullptr: nothing
    };
    const Case cases[] = {
        {0, 0, 16, 16, 100, 100, nullptr},
        {88, 0, 16, 8, 100, 100, "past the picture: 1 tile column of colour 0"},  // 4 pixels past 100
        {88, 0, 32, 8, 100, 100, "past the picture: 3 tile columns of colour 0"},
        {0, 88, 8, 24, 100, 96, "past the picture: 2 tile rows of colour 0"},
        {96, 96, 24, 16, 100, 100, "past the picture: 3 tile columns, 2 tile rows of colour 0"},
    };
    for (const Case& c : cases) {
        SelectionView v = frame_at(c.x, c.y, c.width, c.height);
        v.picture_width = c.picture_width;
        v.picture_height = c.picture_height;
        const std::string line = status_line(v, false);
        if (c.says == nullptr) {
            EXPECT_EQ(line.find("past"), std::string::npos) << line;
        } else {
            EXPECT_NE(line.find(c.says), std::string::npos) << line;
        }
    }
    SelectionView v = frame_at(96, 96, 24, 16);
    v.picture_width = v.picture_height = 100;
    EXPECT_NE(status_line(v, false, 70).find("past edge 3 cols 2 rows"), std::string::npos) << status_line(v, false, 70);
}

TEST(KeyTable, EachDisplayListsWhatWorksInIt) {
    // A line counts only if it begins with the key name followed by a space. Without the space, a
    // one-letter name such as "o" or "c" would match any line that starts with that letter.
    auto lists = [](KeysFor which, const std::string& keys) {
        for (const std::string& line : binding_lines(which)) {
            if (line.rfind(keys + " ", 0) == 0) return true;
        }
        return false;
    };
    for (const char* keys : {"Enter", "Esc", "arrows", "Shift+arrow", "u", "o", "#", "c", "v", "0", "mouse", "wheel", "? or F1"}) {
        EXPECT_TRUE(lists(KeysFor::kWindow, keys)) << keys;
        EXPECT_TRUE(lists(KeysFor::kTerminal, keys)) << keys;
    }
    EXPECT_TRUE(lists(KeysFor::kWindow, "Ctrl+wheel"));
    EXPECT_FALSE(lists(KeysFor::kTerminal, "Ctrl+wheel")) << "the terminal cannot zoom";
    EXPECT_TRUE(lists(KeysFor::kHelp, "Ctrl+wheel"));
    EXPECT_NE(binding_lines(KeysFor::kHelp).back().find("closes"), std::string::npos);
}

TEST(Outline, MarksTheEdgeBetweenThePlanesDotsInAColourThatStandsOut) {
    // The cases fit one rule: along an edge, pixels at an even distance from the frame's corner
    // are the plane's dots, and those at an odd distance belong to the outline. A corner pixel
    // lies on two edges, and a dot on either wins: (23,8) is at distance 15 along the top but 0
    // down the right side, so it is a dot.
    const SelectionView f = frame_at(8, 8, 16, 8);  // columns 8..23, rows 8..15
    struct Case {
        uint32_t x, y;
        bool outline;
        const char* what;
    };
    const Case cases[] = {
        {8, 8, false, "top-left corner: a dot"},     {9, 8, true, "top edge between dots"},
        {10, 8, false, "top edge: a dot"},           {23, 8, false, "top-right: the right edge's dot"},
        {8, 9, true, "left edge between dots"},      {23, 9, true, "right edge between dots"},
        {9, 15, true, "bottom edge between dots"},   {23, 15, true, "bottom-right: no dot there"},
        {12, 12, false, "inside"},                   {7, 8, false, "left of the frame"},
        {24, 8, false, "right of the frame"},        {8, 16, false, "below the frame"},
    };
    for (const Case& c : cases) EXPECT_EQ(outline_pixel(c.x, c.y, f), c.outline) << c.what;

    // The outline is black over a light pixel and white over a dark one, so the picture's colour
    // beneath decides, and the two colours here lie well to either side.
    const Rgb8 light{250, 250, 200}, dark{10, 0, 60};
    EXPECT_TRUE(same(shown_colour(9, 8, light, f), Rgb8{0, 0, 0}));
    EXPECT_TRUE(same(shown_colour(9, 8, dark, f), Rgb8{255, 255, 255}));
    EXPECT_TRUE(same(shown_colour(8, 8, dark, f), dark)) << "the plane's own dot is shown as it is";
    EXPECT_TRUE(same(shown_colour(12, 12, dark, f), dark));
}

// Past the picture a channel drops to a third, 255 to 85, and pixels on the hatch become a fixed
// grey whatever the colour was. The points are picked to lie on or off the hatch lines, so moving
// one by a pixel may change the expected colour.
TEST(Outline, ThePlanePastThePictureIsDimmedAndHatched) {
    SelectionView f = frame_at(0, 0, 8, 8);
    f.picture_width = 100;
    f.picture_height = 50;
    const Rgb8 magenta{255, 0, 255};
    EXPECT_TRUE(same(shown_colour(99, 49, magenta, f), magenta)) << "the picture's last pixel";
    EXPECT_TRUE(same(shown_colour(101, 10, magenta, f), Rgb8{85, 0, 85})) << "right of the picture";
    EXPECT_TRUE(same(shown_colour(10, 51, magenta, f), Rgb8{85, 0, 85})) << "below the picture";
    EXPECT_TRUE(same(shown_colour(104, 8, magenta, f), Rgb8{96, 96, 96})) << "on the hatch";
    // A frame reaching past the picture keeps its outline there.
    f = frame_at(96, 0, 16, 8);
    // The frame covers columns 96 to 111, and from 100 on they are past the picture. Column 111 is
    // its right edge and row 1 falls between dots, so the outline has to replace the dimmed colour
    // there.
    f.picture_width = 100;
    EXPECT_TRUE(same(shown_colour(111, 1, magenta, f), Rgb8{255, 255, 255}));
}

// Only position and size are compared. Expected frames can therefore come straight from frame_at
// even where the start has other limits or another picture size.
bool operator==(const SelectionView& a, const SelectionView& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Plays codes on a copy of the frame by the key rules the codes stand for:
// moves that stay inside the picture and size steps of one tile.
SelectionView play(SelectionView v, const std::vector<uint8_t>& codes) {
    // A move is dropped once the corner is on the last tile that still touches the picture: at
    // width 100, x goes from 88 to 96 and stays. Sizes wrap round instead, from the limit to 8 and
    // from 8 to the limit, so one size code too many gives a very different frame and is caught.
    // Codes here are plain characters, and a 0 prefix would be reported as a failure.
    for (uint8_t c : codes) {
        switch (c) {
            case 'M': if (v.x + 8u < v.picture_width) v.x += 8; break;
            case 'K': if (v.x > 7) v.x -= 8; break;
            case 'P': if (v.y + 8u < v.picture_height) v.y += 8; break;
            case 'H': if (v.y > 7) v.y -= 8; break;
            case 'r': v.width = v.width >= v.width_limit ? 8 : v.width + 8; break;
            case 't': v.width = v.width <= 8 ? v.width_limit : v.width - 8; break;
            case 'f': v.height = v.height >= v.height_limit ? 8 : v.height + 8; break;
            case 'g': v.height = v.height <= 8 ? v.height_limit : v.height - 8; break;
            default: ADD_FAILURE() << "not a move or size key: " << int(c);
        }
    }
    return v;
}

TEST(MouseSteer, PressMovesTheCornerAndDragSpansBothTilesInWholeTiles) {
    struct Case {
        SelectionView start;
        uint32_t press_x, press_y, release_x, release_y;
        SelectionView expected;
        const char* what;
    };
    SelectionView sprite = frame_at(0, 0, 8, 8);
    // A limit of 40 pixels is 5 tiles, so the drag to tile (12,12) below, a span of 13 tiles each
    // way, has to stop at 5 x 5.
    sprite.width_limit = sprite.height_limit = 40;
    SelectionView narrow = frame_at(0, 0, 8, 8);
    narrow.picture_width = 100;
    // In the first case pixel 20,12 is tile (2,1), so the press moves the corner from 0,0 to 16,8.
    // Pixel 39,23 is tile (4,2), so the release widens the frame to 3 x 2 tiles, both end tiles
    // included. Dragging the other way must move the corner back as well. A release on the pressed
    // tile leaves the size alone: it does not shrink the frame to one tile.
    const Case cases[] = {
        {frame_at(0, 0, 8, 8), 20, 12, 39, 23, frame_at(16, 8, 24, 16), "press (2,1), release (4,2): 3x2 at (16,8)"},
        {frame_at(0, 0, 8, 8), 39, 23, 20, 12, frame_at(16, 8, 24, 16), "dragged up and left: the same span"},
        {frame_at(40, 40, 32, 16), 17, 9, 17, 9, frame_at(16, 8, 32, 16), "a click: moved, the size kept"},
        {frame_at(8, 8, 24, 24), 0, 0, 319, 199, frame_at(0, 0, 320, 200), "the whole screen"},
        {sprite, 0, 0, 100, 100, frame_at(0, 0, 40, 40), "no larger than the limits"},
        {narrow, 150, 0, 150, 0, frame_at(96, 0, 8, 8), "past the picture: its last tile"},
        {frame_at(0, 0, 8, 8), 5, 5, 50, 5, frame_at(0, 0, 56, 8), "from the frame's own tile"},
    };
    for (const Case& c : cases) {
        MouseSteer steer;
        // press and release update this copy to where their codes will take the frame. The codes
        // are also played on the untouched start, so both the keys sent and the display's own
        // forecast are checked, and the two must agree.
        SelectionView told = c.start;
        std::vector<uint8_t> codes = steer.press(told, c.press_x, c.press_y);
        EXPECT_TRUE(steer.held());
        const std::vector<uint8_t> more = steer.release(told, c.release_x, c.release_y);
        codes.insert(codes.end(), more.begin(), more.end());
        EXPECT_FALSE(steer.held());
        const SelectionView after = play(c.start, codes);
        EXPECT_TRUE(after == c.expected) << c.what << ": " << after.x << "," << after.y << " " << after.width << "x"
                                         << after.height;
        EXPECT_TRUE(told == c.expected) << c.what << ": what the display expects";
    }
}

TEST(MouseSteer, ReleaseWithoutPressAndMovesOneTileAKey) {
    MouseSteer steer;
    SelectionView v = frame_at(0, 0, 8, 8);
    EXPECT_TRUE(steer.release(v, 100, 100).empty());
    // From tile (3,1) to (1,2): two left, then one down, with the horizontal moves first.
    EXPECT_EQ(move_codes(3, 1, 1, 2), (std::vector<uint8_t>{'K', 'K', 'P'}));
    EXPECT_EQ(last_reachable_tile(320), 39u);
    // A partly covered tile can still be reached: 100 pixels are 12 whole tiles and half of tile
    // 12. For an empty picture the answer is 0, where an unsigned "tiles minus one" would wrap to
    // a huge number.
    EXPECT_EQ(last_reachable_tile(100), 12u);
    EXPECT_EQ(last_reachable_tile(8), 0u);
    EXPECT_EQ(last_reachable_tile(0), 0u);
}

// What both displays keep: the view follows a moved or resized frame only,
// the outline shows a drag's span, and the mouse starts from where its own
// codes will have taken the frame even before the key loop tells again.
TEST(SelectionTracker, FollowsFrameChangesAndSteersFromItsOwnCodes) {
    SelectionTracker tracker;
    SelectionView v = frame_at(0, 0, 8, 8);
    tracker.told(v);
    // Clears whatever request to follow the first telling raised, so that the next check sees the
    // effect of the colour change alone.
    tracker.take_follow();
    v.colour = 5;
    tracker.told(v);
    EXPECT_FALSE(tracker.take_follow()) << "a colour change keeps the view";
    v.x = 8;
    tracker.told(v);
    EXPECT_TRUE(tracker.take_follow()) << "a moved frame is followed";
    EXPECT_FALSE(tracker.take_follow()) << "once";

    std::vector<uint8_t> codes;
    EXPECT_FALSE(tracker.release(true, 40, 40, codes)) << "no press held";
    // The told frame is at x = 8, tile 1, and pixel 24 is tile 3, hence two moves right.
    EXPECT_EQ(tracker.press(24, 0), (std::vector<uint8_t>{'M', 'M'}));
    EXPECT_FALSE(tracker.drag(false, 40, 16)) << "off the view the drag is not seen";
    // Pixel 40,16 is tile (5,2). With the press on tile (3,0) the span is 3 x 3 tiles, the 24 x 24
    // outline expected next.
    EXPECT_TRUE(tracker.drag(true, 40, 16));
    EXPECT_TRUE(tracker.outlined() == frame_at(24, 0, 24, 24)) << "the outline is the span";
    // The 0,0 passed here is ignored because the pointer is off the view. The last drag seen
    // counts, so the frame grows by two tiles each way.
    EXPECT_TRUE(tracker.release(false, 0, 0, codes)) << "released off the view: where the drag was";
    EXPECT_EQ(codes, (std::vector<uint8_t>{'r', 'r', 'f', 'f'}));
    EXPECT_TRUE(tracker.outlined() == v) << "released: the told frame again";
    // Not told since: the next press starts from tile (3,0), where the codes took it.
    EXPECT_EQ(tracker.press(8, 0), (std::vector<uint8_t>{'K', 'K'}));
}

// Shift+arrow as move codes by the frame's own size, one a tile, stopped
// where the key loop would stop; the view keys come out of the codes and
// change the marks, the others stay in order.
TEST(SelectionTracker, StepsByTheFramesSize) {
    struct Case {
        uint16_t x, y, width, height;
        uint8_t step;
        std::vector<uint8_t> codes;
        uint16_t then_x, then_y;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 32, 32, scan::kStepRight, {'M', 'M', 'M', 'M'}, 32, 0, "a 4x4-tile frame: four tiles right"},
        {64, 64, 16, 24, scan::kStepDown, {'P', 'P', 'P'}, 64, 88, "down by its height"},
        {64, 64, 16, 24, scan::kStepLeft, {'K', 'K'}, 48, 64, "left by its width"},
        {64, 8, 16, 24, scan::kStepUp, {'H', 'H', 'H'}, 64, 0, "up past the top: the codes all come, the frame stops"},
        {304, 0, 40, 8, scan::kStepRight, {'M', 'M', 'M', 'M', 'M'}, 312, 0, "at the right: up to the last tile"},
    };
    for (const Case& c : cases) {
        SelectionTracker tracker;
        tracker.told(frame_at(c.x, c.y, c.width, c.height));
        EXPECT_EQ(tracker.step(c.step), c.codes) << c.what;
        // The next press starts from where the steps took the frame.
        EXPECT_EQ(tracker.press(c.then_x, c.then_y), std::vector<uint8_t>{}) << c.what;
    }
}

}  // namespace

// A drag the sprite limit cuts says so, with what lets the frame grow;
// with pieces the frame follows the drag and nothing is said.
TEST(MouseSteer, ADragCutToTheSpriteLimitSaysWhatLetsItGrow) {
    for (const bool pieces : {false, true}) {
        SelectionView sprite = frame_at(0, 0, 8, 8);
        sprite.sprite_mode = true;
        sprite.sprite_pieces = pieces;
        sprite.width_limit = sprite.height_limit = pieces ? 320 : 32;
        MouseSteer steer;
        SelectionView told = sprite;
        (void)steer.press(told, 0, 0);
        EXPECT_TRUE(steer.drag_to(47, 47));
        EXPECT_EQ(steer.cut(), !pieces);
        (void)steer.release(told, 47, 47);
        EXPECT_EQ(told.width, pieces ? 48 : 32);
        EXPECT_EQ(steer.cut(), !pieces);
        StatusExtras extras;
        extras.drag_cut = steer.cut();
        const std::string line = status_line(told, false, 0, extras);
        EXPECT_EQ(line.find("VELTRIN_SPRITES=pieces") != std::string::npos, !pieces) << line;
        // 48 x 48 in pieces: four sprites, where the columns would take two of 4 x 6.
        if (pieces) {
            EXPECT_NE(line.find(" 4 sprites"), std::string::npos) << line;
        }
        (void)steer.press(told, 0, 0);
        EXPECT_FALSE(steer.cut()) << "a new press starts without";
    }
}

TEST(StatusLine, TheAnimationSaysWhichBlockPlaysAndAtWhatRate) {
    SelectionView v = frame_at(0, 0, 16, 16);
    StatusExtras extras;
    extras.animation = {true, 1, 4, 8};
    EXPECT_NE(status_line(v, false, 0, extras).find("playing block 2/4 at 8 fps"), std::string::npos);
    extras.animation = {true, 0, 0, 8};
    EXPECT_NE(status_line(v, false, 0, extras).find("playing: no block of 16x16 px yet"), std::string::npos);
    // The VRAM figure with unique tiles: what the frame would add, not its size.
    v.frame_new_tiles = 3;
    EXPECT_NE(status_line(v, false).find("frame +3"), std::string::npos) << status_line(v, false);
    v.frame_new_tiles = -1;
    EXPECT_NE(status_line(v, false).find("frame +4"), std::string::npos);
}
