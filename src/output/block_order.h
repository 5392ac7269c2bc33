// Which order an output's block holds its tiles in, told by the picture it
// came from: what a file made without its companions still shows of "-s".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "output/asm_source.h"
#include "output/output_model.h"
#include "screen/video.h"

namespace veltrin {

// `tiles` is the tile text of a block of `width_tiles` x `height_tiles`
// (after its header). The block is looked for in the picture on the screen
// model, at every tile position inside `picture_width` x `picture_height`:
// the order it is found in, row by row or column by column; nothing when
// both orders or neither give it (a block one tile wide or high, a picture
// of repeating tiles, a picture that changed), or when the search is too
// long to be worth it.
std::optional<TileOrder> order_in_picture(const ScreenModel& screen, uint32_t picture_width, uint32_t picture_height,
                                          std::string_view tiles, uint16_t width_tiles, uint16_t height_tiles,
                                          AsmSyntax syntax);

}  // namespace veltrin
