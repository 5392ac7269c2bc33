// The run's VELTRIN_* settings, read once, before anything is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/expected.h"

namespace veltrin {

struct Settings {
    bool append = false;         // VELTRIN_APPEND=1
    std::string output;          // VELTRIN_OUTPUT: a file, or a folder for NAME.s; empty: beside the picture
    std::string record;          // VELTRIN_RECORD: the key recording's file
    std::string replay;          // VELTRIN_REPLAY: the recording to take keys from first
    std::string replay_bytes;    // what it held when read
    uint32_t vram_tiles = 0;     // VELTRIN_VRAM_TILES; 0: SGDK's default layout
};

// The codes of a recording as a replay feeds them: all of them, less a
// final Esc that ended the recorded loop (a lone Esc answered the prompt and stays).
std::vector<uint8_t> replayed_codes(std::string_view recording);

// Reads the variables; the replay file is read whole here, before the
// recording opens, which may be the same file. Fails with one line naming
// the variable's file and the reason, or the value that means nothing.
[[nodiscard]] Expected<Settings> read_settings();

}  // namespace veltrin
