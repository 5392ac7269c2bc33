// The commands a refusal or a note suggests: each keeps the art's palette
// order and leaves the transparent colour at entry 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrin {

// The name as a shell word: quoted when it holds anything but the plain characters.
std::string shell_word(const std::string& text);

// Where a suggested command writes: beside the picture, its labels' name
// with "_indexed" and `extension` (so the labels end in a letter and the
// original is never overwritten).
std::string indexed_name(const std::string& name, const std::string& extension);

// What the two commands below make, for the line that gives them.
inline constexpr const char* kKeepPaletteWords =
    "an indexed PNG of the entries its pixels use, its see-through entry (or else entry 0) first and the "
    "palette's order kept";
inline constexpr const char* kFirstUseWords =
    "an indexed PNG with the see-through pixels (or else the top-left pixel's colour) at entry 0 and the other "
    "colours in the order they first appear";

// An indexed picture (8-bit BMP, GIF, indexed PNG) to an indexed PNG of the
// entries its pixels use, entry 0 always among them, in the palette's order.
std::string keep_palette_command(const std::string& name);
// A picture of colours (RGB, greyscale, with or without alpha) to an indexed
// PNG: the see-through pixels at entry 0 (in the colour the first of them
// has under its alpha), the other colours in the order they first appear
// (from the top left, row by row), so without transparency the top-left
// pixel's colour is entry 0.
std::string first_use_command(const std::string& name);
// An indexed PNG to one of its first 16 entries in their order, each other
// pixel taking the nearest of them.
std::string first_16_command(const std::string& name);
// The same picture written again by Pillow: row by row, its palette and indices kept.
std::string rewrite_command(const std::string& name);
// An indexed PNG whose see-through entries `entries` (none of them 0)
// become entry 0: entry 0 changes place with the first when entry 0 is
// opaque; the other pixels of those entries are then painted with entry 0.
std::string transparent_to_0_command(const std::string& name, const std::vector<unsigned>& entries,
                                     bool entry_0_opaque);
// A photo or anything else: ImageMagick's reduction to 16 colours.
std::string reduce_command(const std::string& name);

}  // namespace veltrin
