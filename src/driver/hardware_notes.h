// What the console will do with the picture and the run, said on standard error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "genesis/tile_repeats.h"
#include "picture/bmp_headers.h"

namespace veltrin {

// Said before the first key in every run, once (VELTRIN_NOTES=0 silences
// them): what the picture's reader found the console will do with its own
// format (`from_reader`, such as a PNG's see-through entry other than 0),
// then a width or height the tiles pad with colour 0, and an entry whose
// colour the Genesis shows as entry 0's, which is transparent there while
// the other stays opaque. `used` gives the entries the pixels use (entry i
// in bit i); it is asked only when the palette holds such a twin, as it
// takes a pass over the pixels.
std::vector<std::string> picture_notes(const BITMAPINFOHEADER& info, const std::array<PaletteEntry, 16>& palette,
                                       const std::function<uint16_t()>& used,
                                       std::vector<std::string> from_reader = {});

// The run's closing line: the tiles written against the VRAM budget
// (`budget_name` says whose), and how many of them repeat others (none said
// when none were counted). Empty when nothing was written.
std::string vram_total_line(uint32_t tiles_written, uint32_t budget, const std::string& budget_name,
                            const RepeatCount& repeats);

}  // namespace veltrin
