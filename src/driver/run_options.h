// The run's two switches.
#pragma once

struct RunOptions {
    bool sprite_mode;       // "-s": sprite size limits and column-by-column tiles
    bool empty_first_tile;  // "-f": one empty tile before the first block; cleared once written
};

extern RunOptions run_options;
