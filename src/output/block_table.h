// The third companion, NAME.table.s: every block of the output in one table,
// so that a program walks the frames of an animation, or loads every block,
// by an index instead of by the blocks' names. NAME.h declares it for C,
// NAME.inc gives its offsets to the assembler.
#pragma once

#include <string>
#include <string_view>

#include "output/output_model.h"

namespace veltrin {

// "dir/x.s" gives "dir/x.table.s": a name no picture's output takes, as a
// base name holds no '.'.
inline constexpr std::string_view kBlockTableExtension = ".table.s";

// One entry a block, in block order, under the label _NAME_Blocks:
// dc.l its tiles (_NAMEn), dc.l its name table or pieces table or 0, dc.l
// its first tile from the file's first tile, dc.l its tile count, dc.w its
// width and dc.w its height in tiles: 20 bytes.
inline constexpr unsigned kBlockEntryBytes = 20;
std::string block_table_text(const OutputModel& model);
// The same in its parts: the comments and the label, then an entry a block.
void append_block_table_top(std::string& text, const OutputModel& model);
void append_block_table_entry(std::string& text, const OutputModel& model, const BlockRecord& block);

// The label of the table: "_" + label + "_Blocks".
std::string block_table_label(std::string_view label);

// The table's entries as a C struct, once however many headers declare it.
std::string_view block_entry_c_type();

// The offsets of the entry's fields, in the order of block_table_text, for NAME.inc.
struct BlockEntryField {
    std::string_view suffix;  // "_BLOCK_TILES": after "_" + label
    unsigned offset;
};
inline constexpr BlockEntryField kBlockEntryFields[] = {
    {"_BLOCK_TILES", 0},  {"_BLOCK_LAYOUT", 4}, {"_BLOCK_FIRST", 8},           {"_BLOCK_COUNT", 12},
    {"_BLOCK_WIDTH", 16}, {"_BLOCK_HEIGHT", 18}, {"_BLOCK_BYTES", kBlockEntryBytes},
};

}  // namespace veltrin
