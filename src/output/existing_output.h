// Reading an output file a run finds in place: what an appending run goes on
// from, and how many blocks a copy that is set aside holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "genesis/name_table.h"
#include "output/output_model.h"
#include "sys/expected.h"

namespace veltrin {

// Reads `text` as this picture's output: exactly `palette` (its text with
// "$" numbers; the same block with "0x" numbers is GNU as's flavour), then
// whole blocks under `label` in that flavour as a run writes them (block 0,
// 1, ... each with its tiles; the empty tile once, before a block). Fails
// with the reason alone ("it does not begin with ...") when it is anything
// else.
//
// The model gets the label, the flavour, the palette's length, the empty
// tile and every block with its size, first tile and bytes. What the bytes
// do not tell is left for the caller or the companion header
// (recall_companion): the picture, the switches (set from what the file
// shows: "-f" when it holds the empty tile), the blocks' places (unknown);
// every block gets `order`.
[[nodiscard]] Expected<OutputModel> parse_output_blocks(std::string_view text, std::string_view palette,
                                                        std::string_view label, TileOrder order);

// Every tile of the file `model` was read from (`text`), by its index: the catalogue an appending run with VELTRIN_TILES=unique
// goes on from. Fails with the reason alone when two of them are one tile
// or flips of one, which a file of that setting never holds.
[[nodiscard]] Expected<UniqueTiles> collect_tiles(std::string_view text, const OutputModel& model);

// The palette block as GNU as's flavour writes it: "0x" where the other has "$".
std::string gnu_palette(std::string_view palette);
// The palette block `text` begins with, under `label`, in either flavour,
// given back with "$" numbers; empty when it begins with none. Reading
// another picture's output of the same name takes its palette from here.
std::string palette_block_in(std::string_view text, std::string_view label);

// How many block headers (lines "LABEL_HSize:\tdc.w\t$..." or "...0x...")
// the file holds; 0 when it cannot be read.
uint64_t count_block_headers(const std::string& path);

}  // namespace veltrin
