// Indexed PNG pictures: read with libspng as the 4-bit BMP they amount to,
// and their own information screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/picture_header.h"

namespace veltrin {

// Whether the bytes begin with PNG's signature.
bool is_png(std::span<const uint8_t> first_bytes);

// Pictures that would unpack past this many bytes of 4-bit pixels, and
// past kMaxUnpackRatio times the file's own size, are refused: a
// decompression bomb, or a picture no console shows.
inline constexpr uint64_t kUnpackCheckedFrom = uint64_t{64} << 20;
inline constexpr uint64_t kMaxUnpackRatio = 256;

// Decodes the PNG whose whole file `read.bytes` holds. An indexed one of 1,
// 2, 4 or 8 bits whose pixels use entries 0 to 15 becomes the 4-bit BMP it
// amounts to: `read.bytes` then holds that (palette in the PNG's order,
// entries past PLTE's end black, rows top-down) and the records describe
// it, so everything after sees what a BMP gives. Anything else is refused
// (`read.status`, and the line that says why and the command that makes a
// picture veltrin takes). `read.png` holds the file's own facts either way.
// Returns the lines for the user: the refusal's, or the notes on a picture
// taken (a see-through entry other than 0).
std::vector<std::string> read_png_picture(const std::string& name, PictureRead& read);

// The information screen of a PNG, laid out as a BMP's, from its own facts.
std::string png_information_screen(const std::string& name, const PngFacts& facts, bool utf8);
// The verdict line for a PNG.
std::string png_verdict_text(HeaderStatus status, const PngFacts& facts);

}  // namespace veltrin
