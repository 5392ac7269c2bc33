// NAME.table.s from the output's model.
#include "output/block_table.h"

#include <charconv>

namespace veltrin {

namespace {

void append_hex(std::string& out, uint64_t value, AsmSyntax syntax) {
    out += hex_prefix(syntax);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    for (char* c = digits; c != end; ++c) out += *c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c;
}

std::string file_name(const OutputModel& model) {
    if (model.output_name.empty()) return model.label + ".s";
    const std::size_t slash = model.output_name.rfind('/');
    return slash == std::string::npos ? model.output_name : model.output_name.substr(slash + 1);
}

}  // namespace

std::string block_table_label(std::string_view label) {
    std::string name = "_";
    name.append(label).append("_Blocks");
    return name;
}

std::string_view block_entry_c_type() {
    return "#ifndef VELTRIN_BLOCK_ENTRY\n"
           "#define VELTRIN_BLOCK_ENTRY\n"
           "typedef struct VeltrinBlock {\n"
           "    const uint32_t *tiles;   /* the block's tiles, 8 longs each */\n"
           "    const uint16_t *layout;  /* its name table or pieces table; 0 without */\n"
           "    uint32_t first_tile;     /* from the file's first tile */\n"
           "    uint32_t tile_count;     /* the tiles at `tiles` */\n"
           "    uint16_t width, height;  /* in tiles */\n"
           "} VeltrinBlock;\n"
           "#endif\n";
}

void append_block_table_top(std::string& text, const OutputModel& model) {
    const std::string file = file_name(model), table = block_table_label(model.label);
    text += "* The blocks of " + file + " in one table, in block order.\n";
    text += "* veltrin writes it beside " + file + " and again whenever that changes; do not edit it.\n";
    text += "* An entry a block, 20 bytes: dc.l its tiles; dc.l its name table (_Map) or its\n";
    text += "* pieces (_Pieces), 0 without; dc.l its first tile from the file's first tile;\n";
    text += "* dc.l its tile count; dc.w its width and dc.w its height in tiles.\n";
    text += "\n\t.globl " + table + "\n\n" + table + ":\n";
}

void append_block_table_entry(std::string& text, const OutputModel& model, const BlockRecord& block) {
    const std::string name = "_" + model.label + std::to_string(block.number);
    text += "\tdc.l\t" + name + ",";
    text += block.layout == BlockLayout::kNameTable ? name + "_Map"
            : block.layout == BlockLayout::kPieces  ? name + "_Pieces"
                                                    : std::string("0");
    text += ',';
    append_hex(text, block.first_tile, model.syntax);
    text += ',';
    append_hex(text, block.tiles(), model.syntax);
    text += "\n\tdc.w\t";
    append_hex(text, block.width_tiles, model.syntax);
    text += ',';
    append_hex(text, block.height_tiles, model.syntax);
    text += '\n';
}

std::string block_table_text(const OutputModel& model) {
    std::string text;
    text.reserve(1024 + 64 * model.blocks.size());
    append_block_table_top(text, model);
    for (const BlockRecord& block : model.blocks) append_block_table_entry(text, model, block);
    return text;
}

}  // namespace veltrin
