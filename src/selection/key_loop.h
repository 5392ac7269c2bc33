// The key loop: move, resize, recolour and export the frame from the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/base_name.h"
#include "screen/display.h"

namespace veltrin {

// Runs until Esc (or the end of the keys, which counts as Esc). Blocks are
// numbered from `first_block` (after those an appended file holds).
void run_key_loop(const BaseName& base_name, uint16_t first_block = 0);

// The failed exports of the last key loop, one line each
// ("veltrin: cannot write 'FILE': reason"), for the driver to report.
const std::vector<std::string>& export_failures();

// Forgets the blocks, the exports and the notice of the last loop, and numbers
// the next block `first_block` (run_key_loop starts so; tests too).
void reset_session(uint16_t first_block = 0);

// Told after each block the loop exports (true) and each it undoes (false),
// so that the key recording stays the recipe of the file; nullptr stops.
using BlockObserver = void (*)(bool exported);
void observe_blocks(BlockObserver observer);

// Carries out one key code or request as the loop does; false once the loop
// should end.
bool handle_key(int code, const BaseName& base_name);

// The selection as the display is told it before each key.
SelectionView selection_view(const BaseName& base_name);

// The largest frame side the size keys reach: the limit rounded up to whole
// tiles, at least one tile.
uint16_t reachable_limit(uint16_t limit);

}  // namespace veltrin
