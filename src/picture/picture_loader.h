// Loading the picture onto the screen model: palette, size limits, pixel rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "memory/file_bytes.h"
#include "picture/base_name.h"
#include "picture/bmp_headers.h"
#include "picture/picture_header.h"
#include "screen/video.h"
#include "sys/expected.h"

namespace veltrin {

// The largest frame width and height in pixels.
struct SizeLimits {
    uint16_t width_limit;
    uint16_t height_limit;
};

SizeLimits compute_size_limits(const BITMAPINFOHEADER& info, bool sprite_mode);
// The limits of a frame that may cover the whole picture in whole tiles
// (VELTRIN_SPRITES=pieces): each side rounded up to a multiple of 8.
SizeLimits whole_picture_limits(const BITMAPINFOHEADER& info);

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
void plot_picture(ScreenModel& screen, std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file,
                  const BITMAPINFOHEADER& info);
// The same from the block that holds the file's first `size` bytes, which the
// plotting uses up: the screen may keep it as its store (a file that holds
// all its rows, the screen's size or more), or the rows already plotted are
// given back to the system as they go.
void plot_picture(ScreenModel& screen, FileBytes& block, std::size_t size, const BITMAPFILEHEADER& file,
                  const BITMAPINFOHEADER& info);

// The palette entries the pixels of the picture's rows use, entry i in bit i.
uint16_t used_colours(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);

// The base name of the picture `name` with the output this run writes:
// `output_setting` (VELTRIN_OUTPUT) when set, NAME.s inside it when that is
// a folder, or NAME.s beside the picture.
BaseName run_base_name(const std::string& name, const std::string& output_setting);

// What the loaded picture gives the selection.
struct LoadedPicture {
    SizeLimits size_limits{};
    uint16_t used_colours = 0;
};

// Shows the picture: graphics mode, its 16 colours, its rows; from here the
// screen model is the only copy of it (`read` gives its bytes up). Fails
// when the file could not be read whole; a picture that ends before its rows
// is shown and gets a warning.
// `with_used_colours` counts the entries the pixels use (a pass over the
// whole picture: only for a display that shows it).
Expected<Report<LoadedPicture>> load_picture(ScreenModel& screen, PictureRead& read, const std::string& name,
                                             bool sprite_mode, bool with_used_colours);

}  // namespace veltrin
