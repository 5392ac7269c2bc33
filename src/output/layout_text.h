// What a block writes after its tiles when it is laid out for the console:
// its name table (VELTRIN_TILES=unique) or its table of hardware-sprite
// pieces (VELTRIN_SPRITES=pieces), in either flavour, and the name table read back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/sprites.h"
#include "output/asm_source.h"

namespace veltrin {

// A name table's words stand 16 to a line, and each row of the map starts a line.
inline constexpr uint32_t kMapWordsPerLine = 16;

// "\n\t.globl _NAMEn_Map\n\n_NAMEn_Map:\n", then the entries of `columns`
// cells a row, row by row, as "\tdc.w\t$0805,$0000,...\n" (four digits
// each, "0x0805" for GNU as), then the separator line after an empty one.
void append_name_table(std::string& out, std::string_view base_name, uint16_t block, std::span<const uint16_t> entries,
                       uint32_t columns, AsmSyntax syntax);
// Its length, without making it.
std::size_t name_table_bytes(std::string_view base_name, uint16_t block, std::size_t entries, uint32_t columns,
                             AsmSyntax syntax);

// Reads the name table of `count` entries, `columns` a row, at the start of
// `text` as append_name_table writes it; its length, or 0 when it is not
// that text whole.
std::size_t read_name_table(std::string_view text, std::string_view base_name, uint16_t block, std::size_t count,
                            uint32_t columns, AsmSyntax syntax, std::vector<uint16_t>& entries);

// "\n\t.globl _NAMEn_Pieces\n\n_NAMEn_Pieces:\n", a line with the count,
// then a line a piece: x and y in pixels from the frame's top left, the
// size code, and its first tile counted from the file's first tile (the
// block's tiles start at `first_tile`); then the separator line. The
// numbers are written as the size words are ("$20").
void append_pieces_table(std::string& out, std::string_view base_name, uint16_t block,
                         const std::vector<SpritePiece>& pieces, uint64_t first_tile, AsmSyntax syntax);

}  // namespace veltrin
