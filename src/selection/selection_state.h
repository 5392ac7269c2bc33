// The records of the selection: the run's switches, the frame, the save
// area under its outline. A run holds one of each, in its Session.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrin {

// The run's two switches, set by the driver from the command line.
struct RunOptions {
    bool sprite_mode = false;       // "-s": sprite size limits and column-by-column tiles
    bool empty_first_tile = false;  // "-f": one empty tile before the first block; cleared once written
};

struct SelectionFrame {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t colour = 0;
};

// The area holds at least 1120 slots, as the frame layout promises.
inline constexpr std::size_t kBaseSaveSlots = 1120;

// One slot per visited outline position (see selection_frame.cpp for the
// layout). It grows with the frame, so every frame the keys make fits.
struct FrameSaveArea {
    std::vector<uint16_t> slots = std::vector<uint16_t>(kBaseSaveSlots, 0);
};

}  // namespace veltrin
