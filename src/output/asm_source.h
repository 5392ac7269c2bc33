// The texts of the assembler source file, appended to a buffer in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "picture/bmp_headers.h"

namespace veltrin {

// How the numbers are written. Motorola's "$1F" is what the file has always
// held (devpac, asm68k, vasm's madmac module); GNU as reads "$1F" as a symbol
// name and assembles it as 0, so its flavour writes "0x1F" and defines
// _Empty_Tile weak, which lets several "-f" files link together. Every other
// byte is the same in both.
enum class AsmSyntax : uint8_t { kMotorola, kGnu };

void append_palette_header(std::string& out, std::string_view base_name);
// "\tdc.w\t$BGR\n" from values 0 to 15 each (the components >> 4).
void append_colour_line(std::string& out, unsigned blue4, unsigned green4, unsigned red4,
                        AsmSyntax syntax = AsmSyntax::kMotorola);
void append_palette_end(std::string& out);
void append_palette_block(std::string& out, std::string_view base_name, const std::array<PaletteEntry, 16>& palette,
                          AsmSyntax syntax = AsmSyntax::kMotorola);

// "\n\t.globl _NAMEn_SUFFIX\n\n_NAMEn_SUFFIX:": a label of block n, made global.
void append_global(std::string& out, std::string_view base_name, uint16_t block, std::string_view suffix);

void append_empty_tile_block(std::string& out, AsmSyntax syntax = AsmSyntax::kMotorola);
void append_block_header(std::string& out, std::string_view base_name, uint16_t block, uint16_t width_tiles,
                         uint16_t height_tiles, AsmSyntax syntax = AsmSyntax::kMotorola);

// One tile: rows[r] holds the eight pixels of row r, leftmost in bits 31..28.
void append_tile_text(std::string& out, const std::array<uint32_t, 8>& rows, AsmSyntax syntax = AsmSyntax::kMotorola);
// The same text into `out`, which has tile_text_bytes(syntax) free; returns its end.
char* put_tile_text(char* out, const std::array<uint32_t, 8>& rows);
char* put_tile_text(char* out, const std::array<uint32_t, 8>& rows, AsmSyntax syntax);
// The same text for a tile given as eight rows of packed pixels, two a byte
// with the left one in the high nibble, `stride` bytes apart (less than 0
// for rows that lie bottom first): each row starts
// at the high nibble of its first byte, or with `odd` at the low one. Eight
// bytes may be read from each row's start.
char* put_tile_text(char* out, const uint8_t* first, std::ptrdiff_t stride, bool odd);
char* put_tile_text(char* out, const uint8_t* first, std::ptrdiff_t stride, bool odd, AsmSyntax syntax);

inline constexpr std::size_t kTileTextBytes = 158;
inline constexpr std::size_t kEmptyTileBlockBytes = 193;
// GNU as: each of the eight rows has "0x" for "$"; ".weak" is a byte shorter than ".globl".
inline constexpr std::size_t kGnuTileTextBytes = kTileTextBytes + 8;
inline constexpr std::size_t kGnuEmptyTileBlockBytes = kEmptyTileBlockBytes + 8 - 1;

constexpr std::size_t tile_text_bytes(AsmSyntax syntax) {
    return syntax == AsmSyntax::kGnu ? kGnuTileTextBytes : kTileTextBytes;
}
constexpr std::size_t empty_tile_block_bytes(AsmSyntax syntax) {
    return syntax == AsmSyntax::kGnu ? kGnuEmptyTileBlockBytes : kEmptyTileBlockBytes;
}
// What stands before a hexadecimal number: "$" or "0x".
constexpr std::string_view hex_prefix(AsmSyntax syntax) { return syntax == AsmSyntax::kGnu ? "0x" : "$"; }

}  // namespace veltrin
