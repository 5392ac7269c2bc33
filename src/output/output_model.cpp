// The output model kept in step with the file: blocks added and taken back.
#include "output/output_model.h"

#include <utility>

namespace veltrin {

namespace {

// The palette block's length: the same for every palette, so the text of any one gives it.
uint64_t palette_block_bytes(std::string_view label, AsmSyntax syntax) {
    std::string text;
    append_palette_block(text, label, {}, syntax);
    return text.size();
}

}  // namespace

// The empty tile always stands before a block, so the last block ends the tiles.
uint64_t OutputModel::tiles() const { return blocks.empty() ? 0 : blocks.back().first_tile + blocks.back().tiles(); }

OutputModel new_output_model(std::string label, std::string picture, std::string output_name, OutputSwitches switches,
                             AsmSyntax syntax) {
    OutputModel model;
    model.palette_bytes = palette_block_bytes(label, syntax);
    model.label = std::move(label);
    model.picture = std::move(picture);
    model.output_name = std::move(output_name);
    model.switches = switches;
    model.syntax = syntax;
    return model;
}

std::size_t block_header_bytes(std::string_view label, uint16_t number, uint16_t width_tiles, uint16_t height_tiles,
                               AsmSyntax syntax) {
    std::string text;
    append_block_header(text, label, number, width_tiles, height_tiles, syntax);
    return text.size();
}

const BlockRecord& add_block(OutputModel& model, uint16_t width_tiles, uint16_t height_tiles,
                             std::optional<PixelRect> place, const BlockShape& shape) {
    BlockRecord block;
    block.number = static_cast<uint16_t>(model.blocks.size());
    block.width_tiles = width_tiles;
    block.height_tiles = height_tiles;
    block.order = model.switches.sprite_mode ? TileOrder::kSprite : TileOrder::kMap;
    block.place = place;
    block.layout = shape.layout;
    block.new_tiles = shape.new_tiles;
    uint64_t at = model.bytes();
    uint64_t tile = model.tiles();
    if (model.switches.empty_first_tile && !model.empty_tile) {
        model.empty_tile = EmptyTileRecord{at, tile, block.number};
        at += empty_tile_block_bytes(model.syntax);
        ++tile;
    }
    block.first_tile = tile;
    block.start = at;
    block.end = at + block_header_bytes(model.label, block.number, width_tiles, height_tiles, model.syntax) +
                block.tiles() * tile_text_bytes(model.syntax) + shape.table_bytes;
    model.blocks.push_back(block);
    return model.blocks.back();
}

void remove_last_block(OutputModel& model) {
    if (model.blocks.empty()) return;
    if (model.empty_tile && model.empty_tile->before_block == model.blocks.back().number) model.empty_tile.reset();
    model.blocks.pop_back();
}

}  // namespace veltrin
