// One run's state in one place: the driver makes it, and the key loop, the
// frame and the export take it. Nothing of a run lives anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "genesis/tile_repeats.h"
#include "genesis/vram.h"
#include "output/key_recording.h"
#include "output/output_file.h"
#include "picture/base_name.h"
#include "picture/bmp_headers.h"
#include "picture/picture_loader.h"
#include "screen/display.h"
#include "screen/video.h"
#include "selection/selection_state.h"

namespace veltrin {

// What the last export did, for the display's status line.
struct LastExport {
    bool done = false;
    bool failed = false;
    uint16_t block = 0, width_tiles = 0, height_tiles = 0;
    std::string failure;  // the line, without the program's name
};

// A block of this run that stands in the file, with how its tiles repeated
// the ones before it (the first `counted` of them looked at).
struct ExportedBlock {
    ExportMark mark;
    RepeatCount repeats;
    uint32_t counted = 0;
    uint32_t tiles_added = 0;  // the tiles it wrote, the empty tile included
};

// The log of this run's exports.
struct ExportLog {
    std::vector<ExportedBlock> blocks;  // oldest first
    uint32_t tiles_written = 0;         // the empty tile included
    // The tiles this run wrote, as far as the repeat figures look, and how
    // they repeat each other in all.
    TileCatalog tiles;
    uint32_t counted_tiles = 0;
    RepeatCount run_repeats;
    LastExport last;
    std::vector<std::string> failures;  // one line each, for the run's closing report
    // What the last undo did or why it could not, until the next key.
    std::string notice;
    // Set once block 65535 is out: the counter has wrapped, and a next block
    // would repeat the labels of block 0.
    bool numbers_used_up = false;
    // Undos that could not be done, for the run's closing report.
    std::vector<std::string> undo_failures;
    // The frame's repeat figure, kept while the frame and the blocks stay.
    struct {
        bool valid = false;
        SelectionFrame frame;
        std::size_t blocks = 0;
        RepeatCount repeats;
    } frame_repeats;
    // The tiles the frame would add with VELTRIN_TILES=unique, kept likewise.
    struct {
        bool valid = false;
        SelectionFrame frame;
        std::size_t blocks = 0;
        bool empty_tile = false;
        int64_t tiles = -1;
    } frame_new_tiles;
};

struct Session {
    Session(ScreenModel& screen_model, Display& shown_on, Keyboard& keys)
        : screen(screen_model), display(shown_on), keyboard(keys) {}

    RunOptions run_options;
    AsmSyntax syntax = AsmSyntax::kMotorola;  // VELTRIN_SYNTAX: how the blocks' numbers are written
    BaseName base_name;
    BITMAPINFOHEADER info_header{};  // the picture's size bounds the moves
    ScreenModel& screen;
    Display& display;
    Keyboard& keyboard;
    OutputFile* output = nullptr;        // none in a session that exports nothing
    KeyRecording* recording = nullptr;   // VELTRIN_RECORD's, when set

    SizeLimits size_limits{};
    SelectionFrame selection_frame{};
    FrameSaveArea frame_save_area;
    uint16_t block_number = 0;

    uint16_t used_colours = 0xFFFF;      // the palette entries the picture's pixels use
    uint32_t vram_budget = kSgdkUserTiles;
    ExportLog exports;
};

}  // namespace veltrin
