// The run state shared by the loader, the frame, the keys and the export:
// the run's switches and the selection records. Each exists once for the run
// and starts at zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrin {

// The run's two switches and how its output is kept, set by the driver.
struct RunOptions {
    bool sprite_mode;       // "-s": sprite size limits and column-by-column tiles
    bool empty_first_tile;  // "-f": one empty tile before the first block; cleared once written
    std::string output_path = {};  // VELTRIN_OUTPUT: the output file; empty: NAME.s beside the picture
    bool append = false;           // VELTRIN_APPEND=1: go on with an output of this picture
};

struct SelectionFrame {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t colour;
};

struct SizeLimits {
    uint16_t width_limit;
    uint16_t height_limit;
};

// One slot per visited outline position (see selection_frame.cpp for the
// layout). It grows with the frame, so every frame the keys make fits.
struct FrameSaveArea {
    std::vector<uint16_t> slots;
};

extern RunOptions run_options;
extern SelectionFrame selection_frame;
extern SizeLimits size_limits;
extern uint16_t block_number;
extern FrameSaveArea frame_save_area;

// The area holds at least 1120 slots, as the frame layout promises.
inline constexpr std::size_t kBaseSaveSlots = 1120;

// Puts the selection state back to its start: everything zero.
void reset_selection_state();

}  // namespace veltrin
