// Terminal byte strings to PC key codes.
#include "console/escape_decoder.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Runs a whole byte string through a new decoder. The closing flush gives out what is still held,
// so an unfinished "\x1b[" comes back as the keys 27 and '['.
std::vector<uint8_t> decode(std::string_view bytes, bool shift_steps = false) {
    EscapeDecoder decoder;
    decoder.set_shift_steps(shift_steps);
    std::vector<uint8_t> out;
    for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), out);
    decoder.flush(out);
    return out;
}

// Plain keys give one code, extended ones a 0 followed by a scan code. A complete sequence that
// names no known key, such as "\x1b[99~", gives nothing, while Esc before an ordinary byte gives
// both as keys.
TEST(EscapeDecoder, TranslatesTerminalKeys) {
    struct Case {
        std::string_view bytes;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"r", {'r'}},
        {"\r", {13}},
        {"\x7f", {8}},
        {"\x1b", {27}},
        {"\x1b[A", {0, 72}},
        {"\x1bOB", {0, 80}},
        {"\x1b[C", {0, 77}},
        {"\x1b[D", {0, 75}},
        {"\x1b[1;5C", {0, 116}},
        {"\x1b[1;5D", {0, 115}},
        {"\x1b[H", {0, 71}},
        {"\x1b[4~", {0, 79}},
        {"\x1b[5~", {0, 73}},
        {"\x1b[6~", {0, 81}},
        {"\x1b[2~", {0, 82}},
        {"\x1b[3~", {0, 83}},
        {"\x1bOP", {0, 59}},
        {"\x1b[21~", {0, 68}},
        {"\x1b[[A", {0, 59}},
        {"\x1bOM", {13}},
        {"\x1b\x1b", {27, 27}},
        {"\x1bx", {27, 'x'}},
        {"\x1b[", {27, '['}},
        {"\x1b[99~", {}},
        {"\x1b[1;5Cr", {0, 116, 'r'}},
        // Numbers past int are no key and no modifier, not a wrapped one
        // (2^32 + 5 would otherwise read as 5).
        {"\x1b[4294967301~", {}},
        {"\x1b[999999999999999999999999~", {}},
        {"\x1b[1;4294967301C", {0, 77}},
        {"\x1b[-5~", {}},
    };
    for (const Case& c : cases) {
        // The bytes are printed escaped, since a raw Esc sequence in a failure message would act
        // on the terminal showing it.
        EXPECT_EQ(decode(c.bytes), c.codes) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
}

// Shift with an arrow is a plain arrow for the console keyboard, and a step
// by the frame for a display that asks for it; other modifiers stay as they are.
TEST(EscapeDecoder, ShiftArrowsAreStepsOnlyWhenAsked) {
    struct Case {
        std::string_view bytes;
        // The codes wanted with shift steps off and on. Rows where the two agree show that the
        // setting leaves that key alone.
        std::vector<uint8_t> plain, steps;
    };
    // The terminal's modifier number is 1 plus 1 for Shift and 4 for Ctrl, so 2 is Shift, 5 is
    // Ctrl and 6 is both. With 6 the Ctrl code wins under either setting, and Shift with Home
    // stays plain Home.
    const Case cases[] = {
        {"\x1b[1;2A", {0, scan::kUp}, {0, scan::kStepUp}},
        {"\x1b[1;2B", {0, scan::kDown}, {0, scan::kStepDown}},
        {"\x1b[1;2C", {0, scan::kRight}, {0, scan::kStepRight}},
        {"\x1b[1;2D", {0, scan::kLeft}, {0, scan::kStepLeft}},
        {"\x1b[1;5C", {0, scan::kCtrlRight}, {0, scan::kCtrlRight}},
        {"\x1b[1;6C", {0, scan::kCtrlRight}, {0, scan::kCtrlRight}},
        {"\x1b[1;2H", {0, scan::kHome}, {0, scan::kHome}},
        {"\x1b[C", {0, scan::kRight}, {0, scan::kRight}},
    };
    for (const Case& c : cases) {
        const std::string shown = testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.plain) << shown;
        EXPECT_EQ(decode(c.bytes, true), c.steps) << shown;
    }
}

// After a single Esc byte the decoder cannot tell the key from the start of a sequence. It reports
// this through pending(), and the caller settles it with flush(), which gives the key and leaves
// nothing pending.
TEST(EscapeDecoder, LoneEscapeWaitsForTheFlush) {
    EscapeDecoder decoder;
    std::vector<uint8_t> out;
    decoder.feed(27, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.pending());
    decoder.flush(out);
    EXPECT_EQ(out, std::vector<uint8_t>{27});
    EXPECT_FALSE(decoder.pending());
}

TEST(EscapeDecoder, OverlongSequenceStaysBounded) {
    std::string bytes = "\x1b[";
    // Ten thousand digits are still one sequence: it must be swallowed up to its '~' without
    // giving a key, and the 'q' after it must be read afresh.
    bytes += std::string(10000, '1');
    bytes += "~q";
    EXPECT_EQ(decode(bytes), std::vector<uint8_t>{'q'});
}

// SGR mouse reports go to their own list and never become key codes; the
// keys around them come through.
TEST(EscapeDecoder, MouseReportsApartFromTheKeys) {
    using Kind = MouseReport::Kind;
    struct Case {
        std::string_view bytes;
        std::vector<uint8_t> codes;
        std::vector<Kind> kinds;
        // Compared only when a report arrived, so the zeros in the rows for dropped reports are
        // placeholders.
        uint32_t column, row;  // of the last report
    };
    // The first number holds the button plus flags: 32 for a drag, 64 and 65 for the wheel, and 4
    // more for Shift, so 69 is 65 + 4, a turn down. Column and row are one-based and may go well
    // past 255.
    const Case cases[] = {
        {"\x1b[<0;10;2M", {}, {Kind::kPress}, 10, 2},
        {"\x1b[<0;10;2m", {}, {Kind::kRelease}, 10, 2},
        {"\x1b[<32;26;7M", {}, {Kind::kDrag}, 26, 7},
        {"\x1b[<64;5;5M", {}, {Kind::kWheelUp}, 5, 5},
        {"\x1b[<65;5;5M", {}, {Kind::kWheelDown}, 5, 5},
        {"\x1b[<69;1;1M", {}, {Kind::kWheelDown}, 1, 1},  // with Shift
        {"\x1b[<0;320;101Mr", {'r'}, {Kind::kPress}, 320, 101},
        {"M\x1b[<0;1;1M\x1b[<0;2;1m\r", {'M', 13}, {Kind::kPress, Kind::kRelease}, 2, 1},
        {"\x1b[<0;1M", {}, {}, 0, 0},        // a field short: dropped
        {"\x1b[<0;1;;1M", {}, {}, 0, 0},     // an empty field: dropped
        {"\x1b[<64;1;1m", {}, {}, 0, 0},     // a wheel has no release
        {"\x1b[<0;99999;99999M", {}, {Kind::kPress}, 99999, 99999},
    };
    for (const Case& c : cases) {
        // A decoder for each case, because reports gather in it. decode() will not do here, as its
        // decoder is gone before the reports could be read.
        EscapeDecoder decoder;
        std::vector<uint8_t> out;
        for (char byte : c.bytes) decoder.feed(static_cast<uint8_t>(byte), out);
        decoder.flush(out);
        const std::string what = testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(out, c.codes) << what;
        std::vector<Kind> kinds;
        for (const MouseReport& r : decoder.mouse_reports()) kinds.push_back(r.kind);
        EXPECT_EQ(kinds, c.kinds) << what;
        // back() on an empty list is undefined, and the dropped reports leave it empty.
        if (!decoder.mouse_reports().empty()) {
            EXPECT_EQ(decoder.mouse_reports().back().column, c.column) << what;
            EXPECT_EQ(decoder.mouse_reports().back().row, c.row) << what;
            const Kind kind = decoder.mouse_reports().back().kind;
            // Wheel reports are left out, as only these three kinds have a button. It is 0, the
            // left one, in each such row, also for the drag, whose 32 must be taken off first.
            if (kind == Kind::kPress || kind == Kind::kRelease || kind == Kind::kDrag) {
                EXPECT_EQ(decoder.mouse_reports().back().button, 0) << what;
            }
        }
    }
    // Code 4 is the left button with Shift: the flag must show in `shift` and not in `ctrl`.
    EscapeDecoder decoder;
    std::vector<uint8_t> out;
    for (char byte : std::string_view("\x1b[<4;3;3M")) decoder.feed(static_cast<uint8_t>(byte), out);
    ASSERT_EQ(decoder.mouse_reports().size(), 1u);
    EXPECT_TRUE(decoder.mouse_reports()[0].shift);
    EXPECT_FALSE(decoder.mouse_reports()[0].ctrl);
}

}  // namespace
