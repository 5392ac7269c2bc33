// Reading an output file a run finds in place: what an appending run goes on
// from, and how many blocks a copy that is set aside holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/outcome.h"

namespace veltrin {

// The blocks an output holds after its palette: how many, numbered from 0,
// and whether the empty tile of "-f" is among them.
struct OutputBlocks {
    uint64_t blocks = 0;
    bool empty_tile = false;
};

// Reads `text` as this picture's output: exactly `palette`, then whole
// blocks under `label` as a run writes them (block 0, 1, ... each with its
// tiles; the empty tile once, before a block). Fails with the reason alone
// ("it does not begin with ...") when it is anything else.
[[nodiscard]] Outcome parse_output_blocks(std::string_view text, std::string_view palette, std::string_view label,
                                          OutputBlocks& blocks);

// How many block headers (lines "LABEL_HSize:\tdc.w\t$...") the file holds;
// 0 when it cannot be read.
uint64_t count_block_headers(const std::string& path);

}  // namespace veltrin
