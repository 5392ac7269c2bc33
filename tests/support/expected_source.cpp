// NAME.s for given frames, from the format's own texts.
#include "support/expected_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

using namespace veltrin;

namespace {

// Works from the highest byte down, so the bytes 28 00 00 00 give 40. The cast to uint8_t keeps a
// char above 0x7F from spreading its sign over the upper bits, and at() throws past the end.
uint32_t little32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

template <typename... Values>
std::string format(const char* pattern, Values... values) {
    // A result longer than 255 characters is cut, so callers format one line or one label header
    // at a time and append.
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

const char* number_prefix(AsmSyntax syntax) { return syntax == AsmSyntax::kGnu ? "0x" : "$"; }

std::string palette_block(const std::string& label, const std::array<PaletteEntry, 16>& palette, AsmSyntax syntax) {
    std::string text = format("\t.globl _pal_%s\n\n_pal_%s:\n", label.c_str(), label.c_str());
    // Only the high four bits of each component are kept, blue first: blue 0xE0, green 0x40, red
    // 0x20 give "e42". These digits are lower case, while sizes and tile rows use upper case.
    for (const PaletteEntry& entry : palette)
        text += format("\tdc.w\t%s%x%x%x\n", number_prefix(syntax), entry.blue >> 4, entry.green >> 4, entry.red >> 4);
    return text + "\n";
}

constexpr const char* kDashes = "\n* --------------------------\n";

}  // namespace

// The EXPECT checks mark the test as failed but let the reading go on; only a short file or a
// missing "BM" returns early. That picture has width and height 0, so at() gives 0 from (0, 0)
// onwards without calling the unset pixel function.
TestPicture read_bmp4(const std::string& bytes) {
    TestPicture picture;
    EXPECT_GE(bytes.size(), 118u);
    if (bytes.size() < 118 || bytes.compare(0, 2, "BM") != 0) return picture;
    const uint32_t offset = little32(bytes, 10);
    EXPECT_EQ(little32(bytes, 14), 40u) << "only the 40-byte header";
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 4) << "only 4 bits per pixel";
    EXPECT_EQ(little32(bytes, 30), 0u) << "only uncompressed";
    picture.width = static_cast<int>(little32(bytes, 18));
    const int32_t height = static_cast<int32_t>(little32(bytes, 22));
    picture.height = height < 0 ? -height : height;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t at = 54 + 4 * i;
        picture.palette[i] = {static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                              static_cast<uint8_t>(bytes[at + 2])};
    }
    // Rows are padded to four bytes: a width of 10 is 40 bits, which rounds up to two 32-bit
    // units, so 8 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(picture.width) * 4 + 31) / 32 * 4;
    const bool bottom_up = height > 0;
    const int rows = picture.height;
    // The lambda holds its own copy of the bytes, so the picture can outlive the argument. With 8
    // rows stored bottom up, y = 0 reads stored row 7; an even x takes the high nibble of its
    // byte.
    picture.pixel = [bytes, offset, row_bytes, bottom_up, rows](int x, int y) {
        const std::size_t row = static_cast<std::size_t>(bottom_up ? rows - 1 - y : y);
        const uint8_t pair = static_cast<uint8_t>(bytes.at(offset + row * row_bytes + static_cast<std::size_t>(x) / 2));
        return static_cast<uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 15);
    };
    return picture;
}

ExpectedSource::ExpectedSource(TestPicture picture, std::string label, std::string picture_name,
                               OutputSwitches switches, AsmSyntax syntax)
    : picture_(std::move(picture)) {
    // Must come before the next line, which moves the label away; from there on model_.label is
    // the one to use.
    model_.output_name = label + ".s";
    model_.label = std::move(label);
    model_.picture = std::move(picture_name);
    model_.switches = switches;
    model_.syntax = syntax;
    text_ = palette_block(model_.label, picture_.palette, syntax);
    // Measured while the text holds nothing but the palette block.
    model_.palette_bytes = text_.size();
}

void ExpectedSource::export_block(PixelRect frame) {
    const AsmSyntax syntax = model_.syntax;
    const char* prefix = number_prefix(syntax);
    const char* label = model_.label.c_str();
    // Tile numbers run on through the file: after a block with first tile 1 and 6 tiles, the next
    // one is 7.
    uint64_t tiles_before = model_.blocks.empty() ? 0 : model_.blocks.back().first_tile + model_.blocks.back().tiles();
    if (model_.switches.empty_first_tile && !model_.empty_tile) {
        // The record is made before its text is appended, so `start` is the offset undo() cuts
        // back to. The third value is the number the coming block will get, which ties the empty
        // tile to that export.
        model_.empty_tile = EmptyTileRecord{text_.size(), tiles_before, static_cast<uint16_t>(model_.blocks.size())};
        text_ += syntax == AsmSyntax::kGnu ? "\n\t.weak _Empty_Tile\n\n_Empty_Tile:\n" : "\n\t.globl _Empty_Tile\n\n_Empty_Tile:\n";
        for (int row = 0; row < 8; ++row) text_ += format("\tdc.l\t%s00000000\n", prefix);
        text_ += kDashes;
        // The empty tile uses up a number, so the first block after it starts at tile 1.
        ++tiles_before;
    }
    BlockRecord block;
    block.number = static_cast<uint16_t>(model_.blocks.size());
    block.width_tiles = frame.width / 8;
    block.height_tiles = frame.height / 8;
    block.order = model_.switches.sprite_mode ? TileOrder::kSprite : TileOrder::kMap;
    block.first_tile = tiles_before;
    block.place = frame;
    // Taken after any empty tile, so the block's range covers its own headers and tiles only.
    block.start = text_.size();
    const int n = block.number;
    text_ += format("\n\t.globl _%s%d_HSize\n\n_%s%d_HSize:\tdc.w\t%s%X\n", label, n, label, n, prefix, block.width_tiles);
    text_ += format("\n\t.globl _%s%d_VSize\n\n_%s%d_VSize:\tdc.w\t%s%X\n", label, n, label, n, prefix, block.height_tiles);
    text_ += format("\n\t.globl _%s%d\n\n_%s%d:\n", label, n, label, n);
    // Reads eight rows of eight pixels through at(), so the parts of a frame beyond the right or
    // bottom edge come out as colour 0.
    auto tile = [&](int tx, int ty) {
        for (int r = 0; r < 8; ++r) {
            std::string digits;
            for (int k = 0; k < 8; ++k) digits += format("%X", picture_.at(tx + k, ty + r));
            text_ += format("\tdc.l\t%s%s\n", prefix, digits.c_str());
        }
        text_ += kDashes;
    };
    const int columns = block.width_tiles, rows = block.height_tiles;
    // Sprites go down each column first, maps along each row: in a frame 2 tiles wide and 3 high,
    // the second tile lies below the first for a sprite and to its right for a map.
    if (block.order == TileOrder::kSprite) {
        for (int column = 0; column < columns; ++column)
            for (int row = 0; row < rows; ++row) tile(frame.x + 8 * column, frame.y + 8 * row);
    } else {
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) tile(frame.x + 8 * column, frame.y + 8 * row);
    }
    block.end = text_.size();
    model_.blocks.push_back(block);
}

// Does nothing without blocks. Offsets were recorded before each append, so cutting the text at
// one restores exactly what stood there before.
void ExpectedSource::undo() {
    if (model_.blocks.empty()) return;
    const BlockRecord last = model_.blocks.back();
    model_.blocks.pop_back();
    uint64_t end = last.start;
    // An empty tile that came with an earlier export stays, because its before_block differs from
    // the number of the block removed.
    if (model_.empty_tile && model_.empty_tile->before_block == last.number) {
        end = model_.empty_tile->start;
        model_.empty_tile.reset();
    }
    text_.resize(end);
}

std::string ExpectedSource::palette_text() const { return palette_block(model_.label, picture_.palette, AsmSyntax::kMotorola); }
