// The records of the selection: the run's switches and the frame. A run
// holds one of each, in its Session.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrin {

// The run's two switches, set by the driver from the command line.
struct RunOptions {
    bool sprite_mode = false;       // "-s": sprite size limits and column-by-column tiles
    bool empty_first_tile = false;  // "-f": one empty tile before the first block (the output knows when it is due)
};

struct SelectionFrame {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t colour = 0;
};

// Where the frame starts: the top-left tile, in colour 0.
inline constexpr SelectionFrame kStartFrame{0, 0, 8, 8, 0};

}  // namespace veltrin
