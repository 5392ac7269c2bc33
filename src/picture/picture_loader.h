// Loading the picture onto the screen and running the selection on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/base_name.h"
#include "picture/bmp_headers.h"
#include "selection/selection_state.h"

namespace veltrin {

SizeLimits compute_size_limits(const BITMAPINFOHEADER& info, bool sprite_mode);

// Gives the screen the picture's 16 colours and plots its rows from the
// bytes of the whole file. Bytes past the end of the file count as 0.
void plot_picture(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info);

// The palette text for the picture's first 16 entries (offset 54).
std::string palette_block_text(std::span<const uint8_t> file_bytes, const std::string& base_name);

// The whole conversion: creates the output file with the palette block,
// shows the picture, runs the key loop and returns to text mode. When the
// picture cannot be read again or the output file cannot be created, nothing
// is shown, `error` names the file and the reason, and false comes back.
bool load_picture(const std::string& name, std::string& error);

}  // namespace veltrin
