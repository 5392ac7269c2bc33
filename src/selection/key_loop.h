// The key loop: move, resize, recolour and export the frame from the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/display.h"
#include "selection/session.h"

namespace veltrin {

// Runs until Esc (or the end of the keys, which counts as Esc): brings the
// display up, draws the frame, carries out keys from the session's
// keyboard, and takes the display down again. Enter and undo go to the
// session's output, which numbers the blocks.
struct KeyLoopEnd {
    std::vector<std::string> failures;       // each export that failed, for the run's closing report
    std::vector<std::string> undo_failures;  // each undo that could not be done
    RepeatCount repeats;                     // how the run's tiles repeat each other
};
KeyLoopEnd run_key_loop(Session& session);

// Carries out one key code or request as the loop does; false once the loop
// should end.
bool handle_key(Session& session, int code);

// The selection as the display is told it before each key.
SelectionView selection_view(Session& session);

// The largest frame side the size keys reach: the limit rounded up to whole
// tiles, at least one tile.
uint16_t reachable_limit(uint16_t limit);

}  // namespace veltrin
