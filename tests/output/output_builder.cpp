// Outputs built from the library's texts for given frames.
#include "output/output_builder.h"

#include <gtest/gtest.h>

#include <utility>

using namespace veltrin;

namespace {

// Builds the value from the highest byte down, so bytes 76 00 00 00 (hex) read as 118 on a host of
// either byte order. A read past the end of `bytes` throws.
uint32_t little32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

}  // namespace

TestPicture read_bmp4(const std::string& bytes) {
    TestPicture picture;
    EXPECT_GE(bytes.size(), 118u);
    // EXPECT only records a failure, so the return keeps the reads below in bounds: 54 bytes of
    // headers and 16 palette entries of 4 bytes make 118.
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
    // Rows are padded to whole 4-byte units: 44 pixels take 22 bytes, stored as 24.
    const std::size_t row_bytes = (static_cast<std::size_t>(picture.width) * 4 + 31) / 32 * 4;
    const bool bottom_up = height > 0;
    const int rows = picture.height;
    // `bytes` is captured by copy, so the picture can outlive the string it was read from.
    picture.pixel = [bytes, offset, row_bytes, bottom_up, rows](int x, int y) {
        const std::size_t row = static_cast<std::size_t>(bottom_up ? rows - 1 - y : y);
        const uint8_t pair = static_cast<uint8_t>(bytes.at(offset + row * row_bytes + static_cast<std::size_t>(x) / 2));
        return static_cast<uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 15);
    };
    return picture;
}

OutputBuilder::OutputBuilder(TestPicture picture, std::string label, std::string picture_name, OutputSwitches switches,
                             AsmSyntax syntax)
    : picture_(std::move(picture)) {
    // Made before `label` is moved into the model.
    std::string output_name = label + ".s";
    model_ = new_output_model(std::move(label), std::move(picture_name), std::move(output_name), switches, syntax);
    append_palette_block(text_, model_.label, picture_.palette, syntax);
    EXPECT_EQ(text_.size(), model_.bytes());
}

OutputBuilder::OutputBuilder(TestPicture picture, OutputModel model, std::string text)
    : picture_(std::move(picture)), model_(std::move(model)), text_(std::move(text)) {
    EXPECT_EQ(text_.size(), model_.bytes());
}

void OutputBuilder::export_block(PixelRect frame) {
    const uint16_t columns = frame.width / 8, rows = frame.height / 8;
    // Noted before add_block, which may give the model its empty tile; only an export that brings
    // it in writes its text, ahead of the block's header.
    const bool had_empty_tile = model_.empty_tile.has_value();
    const BlockRecord& block = add_block(model_, columns, rows, frame);
    if (model_.empty_tile && !had_empty_tile) append_empty_tile_block(text_, model_.syntax);
    append_block_header(text_, model_.label, block.number, columns, rows, model_.syntax);
    auto tile = [&](int tx, int ty) {
        std::array<uint32_t, 8> tile_rows{};
        for (int r = 0; r < 8; ++r) {
            // The leftmost pixel ends in the highest digit: colours 1 to 8 across a row give
            // 0x12345678.
            for (int k = 0; k < 8; ++k) tile_rows[r] = tile_rows[r] << 4 | picture_.at(tx + k, ty + r);
        }
        append_tile_text(text_, tile_rows, model_.syntax);
    };
    const bool sprite = block.order == TileOrder::kSprite;
    // A sprite runs down each column before the next, a map along each row: for 2x2 tiles the
    // second tile is the lower left or the upper right.
    for (int outer = 0; outer < (sprite ? columns : rows); ++outer) {
        for (int inner = 0; inner < (sprite ? rows : columns); ++inner) {
            const int column = sprite ? outer : inner, row = sprite ? inner : outer;
            tile(frame.x + 8 * column, frame.y + 8 * row);
        }
    }
    EXPECT_EQ(text_.size(), model_.bytes()) << "block " << block.number;
}

void OutputBuilder::undo() {
    // The model goes first, as its shortened byte count says where to cut the text.
    remove_last_block(model_);
    text_.resize(model_.bytes());
}

std::string OutputBuilder::palette_text() const {
    std::string text;
    append_palette_block(text, model_.label, picture_.palette);
    return text;
}
