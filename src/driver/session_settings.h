// The run's VELTRIN_* settings, read once, before anything is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/asm_source.h"
#include "sys/expected.h"

namespace veltrin {

// Every VELTRIN_* setting the program reads: these, VELTRIN_DISPLAY (the
// display choice) and VELTRIN_FONT (the window's font). The manual page's
// ENVIRONMENT section is held against this list, and the list against the
// names the sources read.
inline constexpr std::string_view kSettingNames[] = {
    "VELTRIN_DISPLAY", "VELTRIN_RECORD", "VELTRIN_REPLAY", "VELTRIN_APPEND", "VELTRIN_OUTPUT",
    "VELTRIN_VRAM_TILES", "VELTRIN_SYNTAX", "VELTRIN_COMPANIONS", "VELTRIN_FONT", "VELTRIN_NOTES",
    "VELTRIN_TILES", "VELTRIN_SPRITES",
};

struct Settings {
    bool append = false;         // VELTRIN_APPEND=1
    std::string output;          // VELTRIN_OUTPUT: a file, or a folder for NAME.s; empty: beside the picture
    std::string record;          // VELTRIN_RECORD: the key recording's file
    std::string replay;          // VELTRIN_REPLAY: the recording to take keys from first
    std::string replay_bytes;    // what it held when read
    uint32_t vram_tiles = 0;     // VELTRIN_VRAM_TILES; 0: SGDK's default layout
    AsmSyntax syntax = AsmSyntax::kMotorola;  // VELTRIN_SYNTAX=gnu: numbers as 0x1F, for GNU as
    bool companions = true;      // VELTRIN_COMPANIONS=0: no NAME.h and NAME.inc
    bool unique_tiles = false;   // VELTRIN_TILES=unique: map blocks write new tiles only, and a name table
    bool sprite_pieces = false;  // VELTRIN_SPRITES=pieces: sprite blocks of any size, in hardware pieces
    bool notes = true;           // VELTRIN_NOTES=0: no notes on what the console makes of the picture and the run
};

// The codes of a recording as a replay feeds them: all of them, less a
// final Esc that ended the recorded loop (a lone Esc answered the prompt and stays).
std::vector<uint8_t> replayed_codes(std::string_view recording);

// Reads the variables; the replay file is read whole here, before the
// recording opens, which may be the same file. Fails with one line naming
// the variable's file and the reason, or the value that means nothing.
[[nodiscard]] Expected<Settings> read_settings();

}  // namespace veltrin
