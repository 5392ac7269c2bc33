// One run's state in one place: the driver makes it, and the key loop, the
// frame and the export take it. What the output holds is the output's own
// record (OutputFile::record), which the session only reads.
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

// What this run's exports showed and said. The blocks themselves are the
// output's record; this keeps, for each of them in the same order, how its
// tiles repeated.
struct ExportLog {
    std::vector<RepeatCount> blocks;  // oldest first, one for each of the record's run_blocks
    // The tiles this run wrote, and how they repeat each other in all.
    TileSet tiles;
    RepeatCount run_repeats;
    LastExport last;
    std::vector<std::string> failures;  // one line each, for the run's closing report
    // What the last undo did or why it could not, until the next key.
    std::string notice;
    // Undos that could not be done, for the run's closing report.
    std::vector<std::string> undo_failures;
    // The run's blocks as the display outlines them, made again after a
    // change of them (not at every key, nor at each key of a replay).
    BlockOutlines outlines;
    bool outlines_stale = true;
    // The frame's repeat figure, kept while the frame and the blocks stay.
    struct {
        bool valid = false;
        SelectionFrame frame;
        std::size_t blocks = 0;
        RepeatCount repeats;
    } frame_repeats;
    // The tiles the frame would add with VELTRIN_TILES=unique, kept while
    // the frame and the file (its blocks and length) stay.
    struct {
        bool valid = false;
        SelectionFrame frame;
        uint32_t blocks = 0;
        uint64_t end = 0;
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
    std::string picture;             // the picture as named on the command line
    BITMAPINFOHEADER info_header{};  // the picture's size bounds the moves
    ScreenModel& screen;
    Display& display;
    Keyboard& keyboard;
    OutputFile* output = nullptr;        // none in a session that exports nothing
    KeyRecording* recording = nullptr;   // VELTRIN_RECORD's, when set

    SizeLimits size_limits{};
    SelectionFrame selection_frame = kStartFrame;  // drawn by the displays over the picture, never into it

    uint16_t used_colours = 0xFFFF;      // the palette entries the picture's pixels use
    uint32_t vram_budget = kSgdkUserTiles;
    ExportLog exports;
};

}  // namespace veltrin
