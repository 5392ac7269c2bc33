// The display pump, the event logic both showing displays share: the
// display keys of the key table carried out and taken out of what reaches
// the key loop, "u" as the undo request, Shift with an arrow as moves that
// wait for the codes before them, and the wheel as the key table says.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/key_table.h"
#include "console/keyboard.h"
#include "screen/display_pump.h"
#include "screen/video.h"

using namespace veltrin;

namespace {

// A decoder whose events are batches of typed codes, one batch a wait; then
// the input ends.
class TypedBatches final : public EventDecoder {
public:
    explicit TypedBatches(std::vector<std::vector<uint8_t>> batches) : batches_(std::move(batches)) {}
    void present() override { ++presents; }
    bool wait_events(DisplayPump& pump) override {
        if (next_ == batches_.size()) return false;
        pump.typed(batches_[next_++]);
        return true;
    }
    int presents = 0;

private:
    std::vector<std::vector<uint8_t>> batches_;
    std::size_t next_ = 0;
};

SelectionView frame_at(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    SelectionView v;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    v.picture_width = v.picture_height = 256;
    v.width_limit = v.height_limit = 256;
    return v;
}

// Every code the pump hands the key loop from `batches`, as keys.
std::vector<int> handed(DisplayPump& pump, std::vector<std::vector<uint8_t>> batches) {
    TypedBatches decoder(std::move(batches));
    std::vector<int> keys;
    while (pump.next_keys(decoder, keys)) {
    }
    return keys;
}

TEST(DisplayPump, CarriesOutTheDisplayKeysAndHandsOnTheRest) {
    struct Case {
        std::vector<uint8_t> codes;
        std::vector<int> passed;
        bool key_table, genesis, checkerboard, outlines, grid;
        const char* what;
    };
    const Case cases[] = {
        {{'?'}, {'?'}, true, false, false, true, false, "? opens the key table and still reaches the key loop"},
        {{0, 59}, {0, 59}, true, false, false, true, false, "F1 likewise"},
        {{';'}, {';'}, false, false, false, true, false, "the character of F1's scan code alone"},
        {{'?', 27}, {'?'}, false, false, false, true, false, "Esc only closes the table"},
        {{'?', 0, 72, 'M'}, {'?', 'M'}, false, false, false, true, false, "an arrow only closes it; the next key acts"},
        {{'?', 'v', 'v'}, {'?'}, false, true, false, true, false, "v closing the table does nothing else"},
        {{'v', 'r'}, {'r'}, false, true, false, true, false, "v: the Genesis colours"},
        {{0, 'v'}, {0, 'v'}, false, false, false, true, false, "Ctrl+PgDn, whose scan code is v's character"},
        {{'0', 'M'}, {'M'}, false, false, true, true, false, "0: colour 0 as the checkerboard"},
        {{'o', '#', 'x'}, {'x'}, false, false, false, false, true, "o and #: the outlines off, the grid on"},
        {{0, 'o'}, {0, 'o'}, false, false, false, true, false, "a scan code is no display key"},
        {{'u', 'r', 'U', 13}, {kUndoRequest, 'r', 'U', 13}, false, false, false, true, false, "u is the undo request"},
        {{0, 'u'}, {0, 'u'}, false, false, false, true, false, "Ctrl+End: the scan code 117 stays a scan code"},
        {{0, 'M', 'u', 0}, {0, 'M', kUndoRequest, 0}, false, false, false, true, false, "u after an extended key"},
    };
    for (const Case& c : cases) {
        for (KeysFor display : {KeysFor::kTerminal, KeysFor::kWindow}) {
            ScreenModel model;
            DisplayPump pump(model, display);
            pump.told(frame_at(0, 0, 8, 8));
            EXPECT_EQ(handed(pump, {c.codes}), c.passed) << c.what;
            EXPECT_EQ(pump.keys().key_table, c.key_table) << c.what;
            EXPECT_EQ(pump.keys().genesis_colours, c.genesis) << c.what;
            EXPECT_EQ(pump.keys().checkerboard, c.checkerboard) << c.what;
            EXPECT_EQ(pump.marks().outlines, c.outlines) << c.what;
            EXPECT_EQ(pump.marks().grid, c.grid) << c.what;
        }
    }
}

TEST(DisplayPump, CBringsTheViewBackToTheFrame) {
    ScreenModel model;
    DisplayPump pump(model, KeysFor::kTerminal);
    pump.told(frame_at(160, 160, 8, 8));
    pump.lay_out(64, 64);
    const ViewOrigin followed = pump.origin();
    EXPECT_NE(followed, ViewOrigin{});
    pump.origin() = {};
    pump.typed({'r'});
    pump.lay_out(64, 64);
    EXPECT_EQ(pump.origin(), ViewOrigin{}) << "another key leaves the view where it is";
    pump.typed({'c'});
    pump.lay_out(64, 64);
    EXPECT_EQ(pump.origin(), followed);
}

// Shift+Right goes by the frame's width as the key loop has it after the
// codes before it: the step waits for them, with all that follows it.
TEST(DisplayPump, AStepWaitsForTheCodesBeforeIt) {
    ScreenModel model;
    DisplayPump pump(model, KeysFor::kTerminal);
    pump.told(frame_at(0, 0, 16, 8));
    TypedBatches decoder({{'r', 0, scan::kStepRight, 0, scan::kRight, 'x'}});
    std::vector<int> keys;
    ASSERT_TRUE(pump.next_keys(decoder, keys));
    EXPECT_EQ(keys, (std::vector<int>{'r'}));
    pump.told(frame_at(0, 0, 24, 8));  // the key loop carried out the "r"
    keys.clear();
    ASSERT_TRUE(pump.next_keys(decoder, keys));
    EXPECT_EQ(keys, (std::vector<int>{'M', 'M', 'M', 0, scan::kRight, 'x'}));
    EXPECT_EQ(decoder.presents, 1) << "shown once before the wait, not between codes already there";
}

// The wheel's notches as the key table binds them: two tiles each, sideways
// with Shift; Ctrl with the wheel and Ctrl = / Ctrl - zoom the window and
// do nothing in the terminal.
TEST(DisplayPump, TheWheelAndTheZoomAreTheKeyTables) {
    struct Case {
        Gesture gesture;
        Held held;
        KeysFor display;
        Command command;
        ViewOrigin origin;  // from (32, 32)
    };
    const Case cases[] = {
        {Gesture::kWheelUp, Held::kNone, KeysFor::kTerminal, Command::kScrollUp, {32, 16}},
        {Gesture::kWheelDown, Held::kNone, KeysFor::kTerminal, Command::kScrollDown, {32, 48}},
        {Gesture::kWheelUp, Held::kShift, KeysFor::kTerminal, Command::kScrollLeft, {16, 32}},
        {Gesture::kWheelDown, Held::kShift, KeysFor::kWindow, Command::kScrollRight, {48, 32}},
        {Gesture::kWheelLeft, Held::kNone, KeysFor::kWindow, Command::kScrollLeft, {16, 32}},
        {Gesture::kWheelRight, Held::kShift, KeysFor::kTerminal, Command::kScrollRight, {48, 32}},
        {Gesture::kWheelUp, Held::kCtrl, KeysFor::kWindow, Command::kZoomIn, {32, 32}},
        {Gesture::kWheelDown, Held::kCtrl, KeysFor::kWindow, Command::kZoomOut, {32, 32}},
        {Gesture::kPlusKey, Held::kCtrl, KeysFor::kWindow, Command::kZoomIn, {32, 32}},
        {Gesture::kMinusKey, Held::kCtrl, KeysFor::kWindow, Command::kZoomOut, {32, 32}},
        {Gesture::kWheelUp, Held::kCtrl, KeysFor::kTerminal, Command::kNone, {32, 32}},
        {Gesture::kPlusKey, Held::kNone, KeysFor::kWindow, Command::kNone, {32, 32}},
    };
    for (const Case& c : cases) {
        ScreenModel model;
        DisplayPump pump(model, c.display);
        pump.told(frame_at(40, 40, 8, 8));
        pump.lay_out(64, 64);
        pump.origin() = {32, 32};
        EXPECT_EQ(pump.gesture(c.gesture, c.held), c.command) << int(c.gesture) << " " << int(c.held);
        EXPECT_EQ(pump.origin(), c.origin) << int(c.gesture) << " " << int(c.held);
    }
}

}  // namespace

// "a" plays the blocks of the frame's size, "[" and "]" change the rate;
// none of them reaches the key loop, and the wait has a deadline only while
// two or more blocks play.
TEST(DisplayPump, TheAnimationKeysPlayAndSetTheWait) {
    ScreenModel model;
    DisplayPump pump(model, KeysFor::kTerminal);
    SelectionView view = frame_at(64, 0, 32, 32);
    view.blocks = {{0, 0, 32, 32, 0}, {32, 0, 32, 32, 1}, {0, 32, 16, 16, 2}};
    pump.told(view);
    EXPECT_EQ(pump.wait_limit_ms(), -1);
    pump.typed({key::kAnimate});
    EXPECT_TRUE(pump.marks().animation.on);
    EXPECT_EQ(pump.marks().animation.x, 0);  // the first of the frame's size
    const int wait = pump.wait_limit_ms();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 125);
    pump.typed({key::kSlower, key::kSlower});
    EXPECT_EQ(pump.extras(0).animation.fps, 5u);
    EXPECT_EQ(pump.extras(0).animation.frames, 2u);
    // A frame of a size no block has: nothing plays, no deadline.
    pump.told(frame_at(64, 0, 8, 8));
    EXPECT_FALSE(pump.marks().animation.on);
    EXPECT_EQ(pump.wait_limit_ms(), -1);
    pump.told(view);
    pump.typed({key::kAnimate});
    EXPECT_FALSE(pump.marks().animation.on);
    EXPECT_EQ(pump.wait_limit_ms(), -1);
    // The keys went no further: only what followed them reaches the key loop.
    EXPECT_EQ(handed(pump, {{key::kFaster, 'M', key::kAnimate}}), std::vector<int>{'M'});
}
