// The notes on what the console will make of the picture and the run.
#include <gtest/gtest.h>

#include "driver/hardware_notes.h"

namespace veltrin {
namespace {

// Checks, as exact text, the notes on padding and on colours that match the transparent entry, and
// the closing line on VRAM. The helpers build a bare header and a palette of sixteen distinct
// colours; the cases replace single entries and hand over a mask of the entries in use through a
// callback. The notes come back as lines and are joined with a newline after each, so an empty
// string means no note. The closing line is tested from plain numbers and counts, without a
// picture.
BITMAPINFOHEADER info_of(int32_t width, int32_t height) {
    BITMAPINFOHEADER info{};
    info.biWidth = uint32_t(width);
    // A negative height wraps in the unsigned field: -13 is stored as 4294967283 and must still be
    // reported as 13.
    info.biHeight = uint32_t(height);
    return info;
}

// One level is 32 steps of a component. Entry 9 gets green 32 and red 32, entry 15 green 32 and
// red 224, so entry 0 has no twin until a case makes one.
std::array<PaletteEntry, 16> distinct_palette() {
    std::array<PaletteEntry, 16> palette{};
    // Blue, green, red: no two alike on the Genesis's grid of 8 levels.
    for (uint8_t i = 0; i < 16; ++i) palette[i] = {0, uint8_t((i >> 3) * 32), uint8_t((i & 7) * 32)};
    return palette;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST(HardwareNotes, PaddingAndTheTransparentEntrysTwin) {
    auto with = [](std::initializer_list<std::pair<int, PaletteEntry>> entries) {
        std::array<PaletteEntry, 16> p = distinct_palette();
        for (const auto& [i, c] : entries) p[std::size_t(i)] = c;
        return p;
    };
    const std::string twin15 = "palette entry 0 is transparent on the Genesis; entry 15 has its colour there and stays "
                               "opaque (the checkerboard, key 0, shows which pixels are see-through)\n";
    struct Case {
        int32_t width, height;
        std::array<PaletteEntry, 16> palette;
        // Bit i is set when some pixel uses entry i: 0x7FFF leaves out entry 15, 0x8000 leaves out
        // entry 0.
        uint16_t used;
        std::string says;
        const char* what;
    };
    const Case cases[] = {
        {16, 8, distinct_palette(), 0xFFFF, "", "nothing to say"},
        {12, 8, distinct_palette(), 0xFFFF,
         "the picture is 12 pixels wide, not a multiple of 8: its last tile column is padded with colour 0\n", "width"},
        {16, -13, distinct_palette(), 0xFFFF,
         "the picture is 13 pixels high, not a multiple of 8: its last tile row is padded with colour 0\n",
         "height of a top-down picture"},
        {16, 8, with({{0, {0, 0, 0}}, {15, {0, 0, 0}}}), 0xFFFF, twin15, "black at 0 and 15"},
        // 0x1F and 0x00 are one level (of 8) on the Genesis's grid.
        {16, 8, with({{0, {0x10, 0x1F, 0x00}}, {15, {0x00, 0x00, 0x1F}}}), 0xFFFF, twin15, "equal on the grid only"},
        {16, 8, with({{0, {0, 0, 0}}, {15, {0x20, 0, 0}}}), 0xFFFF, "", "one level apart"},
        {16, 8, with({{0, {0, 0, 0}}, {15, {0, 0, 0}}}), 0x7FFF, "", "the twin is palette filling the pixels never use"},
        {16, 8, with({{0, {0, 0, 0}}, {15, {0, 0, 0}}}), 0x8000, "", "entry 0 itself unused: nothing shows through"},
        {16, 8, with({{0, {0, 0, 0}}, {3, {0, 0, 0}}, {9, {0, 0, 0}}}), 0xFFFF,
         "palette entry 0 is transparent on the Genesis; entries 3, 9 have its colour there and stay opaque (the "
         "checkerboard, key 0, shows which pixels are see-through)\n",
         "two twins"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joined(picture_notes(info_of(c.width, c.height), c.palette, [&] { return c.used; })), c.says) << c.what;
    }
    // The pass over the pixels only when the palette holds a twin.
    bool asked = false;
    // The mask is a callback so that its cost can be avoided; this one records whether it was
    // called.
    picture_notes(info_of(16, 8), distinct_palette(), [&] {
        asked = true;
        return uint16_t{0xFFFF};
    });
    EXPECT_FALSE(asked);
}

TEST(HardwareNotes, TheClosingLineGivesTheTotalTheBudgetAndTheRepeats) {
    RepeatCount none, some;
    some.same = 3;
    some.flip_h = 1;
    some.flip_hv = 2;
    RepeatCount one;
    one.flip_v = 1;
    EXPECT_EQ(vram_total_line(0, 1424, "SGDK's default layout", some), "") << "nothing written, nothing said";
    EXPECT_EQ(vram_total_line(96, 1424, "SGDK's default layout", none), "VRAM 96/1424 tiles (SGDK's default layout)");
    // 1700 - 1536 gives the 164 over, and 3 + 1 + 2 the 6 repeats. The vertical flips are zero and
    // are left out of the list.
    EXPECT_EQ(vram_total_line(1700, 1536, "VELTRIN_VRAM_TILES", some),
              "VRAM 1700/1536 tiles (VELTRIN_VRAM_TILES), 164 over; 6 tiles repeat another (3 as they are, 1 flipped h, "
              "2 flipped hv)");
    // A budget used exactly is not over, and a single repeat takes the singular wording.
    EXPECT_EQ(vram_total_line(4, 4, "VELTRIN_VRAM_TILES", one),
              "VRAM 4/4 tiles (VELTRIN_VRAM_TILES); 1 tile repeats another (1 flipped v)");
}

}  // namespace
}  // namespace veltrin
