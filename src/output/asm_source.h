// The texts of the assembler source file, appended to a buffer in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "picture/bmp_headers.h"

namespace veltrin {

void append_palette_header(std::string& out, std::string_view base_name);
// "\tdc.w\t$BGR\n" from values 0 to 15 each (the components >> 4).
void append_colour_line(std::string& out, unsigned blue4, unsigned green4, unsigned red4);
void append_palette_end(std::string& out);
void append_palette_block(std::string& out, std::string_view base_name, const std::array<PaletteEntry, 16>& palette);

void append_empty_tile_block(std::string& out);
void append_block_header(std::string& out, std::string_view base_name, uint16_t block, uint16_t width_tiles,
                         uint16_t height_tiles);

// One tile: rows[r] holds the eight pixels of row r, leftmost in bits 31..28.
void append_tile_text(std::string& out, const std::array<uint32_t, 8>& rows);
// The same text into `out`, which has kTileTextBytes free; returns its end.
char* put_tile_text(char* out, const std::array<uint32_t, 8>& rows);
// The same text for a tile given as eight rows of packed pixels, two a byte
// with the left one in the high nibble, `stride` bytes apart (less than 0
// for rows that lie bottom first): each row starts
// at the high nibble of its first byte, or with `odd` at the low one. Eight
// bytes may be read from each row's start.
char* put_tile_text(char* out, const uint8_t* first, std::ptrdiff_t stride, bool odd);

inline constexpr std::size_t kTileTextBytes = 158;
inline constexpr std::size_t kEmptyTileBlockBytes = 193;

}  // namespace veltrin
