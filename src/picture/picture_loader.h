// Loading the picture onto the screen and running the selection on it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "memory/file_bytes.h"
#include "output/asm_source.h"
#include "picture/base_name.h"
#include "picture/bmp_headers.h"
#include "picture/picture_report.h"
#include "selection/selection_state.h"

namespace veltrin {

SizeLimits compute_size_limits(const BITMAPINFOHEADER& info, bool sprite_mode);

// Where the palette starts: right after the information header for the
// longer headers that keep it there (biSize 52, 56, 64, 108 and 124), at
// byte 54 for the 40-byte header and for every other biSize.
uint64_t palette_offset(const BITMAPINFOHEADER& info);
// How many of the 16 entries are the picture's: biClrUsed when it is 1 to
// 15, else 16. The others are colour 0 (black).
unsigned palette_entries(const BITMAPINFOHEADER& info);
// The 16 entries; bytes past the end of the file count as 0.
std::array<PaletteEntry, 16> read_palette(std::span<const uint8_t> file_bytes, const BITMAPINFOHEADER& info);

// How many rows of pixels, counted from the first in the file, the file holds
// whole (all of them for a width of 0).
uint64_t rows_in_file(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);

// Gives the screen the picture's 16 colours and plots its rows from the
// bytes of the whole file. Bytes past the end of the file count as 0.
void plot_picture(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);
// The same from the block that holds the file's first `size` bytes, which the
// plotting uses up: the screen may keep it as its store (a file that holds
// all its rows, the screen's size or more), or the rows already plotted are
// given back to the system as they go.
void plot_picture(FileBytes& block, std::size_t size, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);

// The palette block for the picture's palette, under the labels of `label`.
std::string palette_block_text(std::span<const uint8_t> file_bytes, const BITMAPINFOHEADER& info,
                               std::string_view label);

// The base name of the picture `name` with the output this run writes
// (VELTRIN_OUTPUT's file, or NAME.s beside the picture).
BaseName run_base_name(const std::string& name);

// The whole conversion: keeps a differing previous output as NAME.s~,
// creates the output file with the palette block, shows the picture, runs
// the key loop and returns to text mode. It prints nothing: when the picture
// cannot be read again, the previous output cannot be kept or the output
// cannot be created, nothing is shown or emptied and the report's error says
// why; a picture that ends before its rows is shown and gets a warning.
PictureReport load_picture(const std::string& name);

}  // namespace veltrin
