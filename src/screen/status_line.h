// The text the displays show about the selection: the status line (also the
// window's title) in forms for every width, and the keys a display keeps for
// itself (the key table, console/key_table.h, says which they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/display.h"

namespace veltrin {

// What the status line says besides the key loop's view: the display's own
// state.
struct StatusExtras {
    bool genesis_colours = false;  // the Genesis-colour preview is on
    std::string genesis_merges;    // entries the Genesis shows as one, "3=7"
    bool checkerboard = false;     // colour 0 shown as the checkerboard
    int zoom = 0;                  // the window's zoom factor; 0 shows none
    bool drag_cut = false;         // the last drag was cut to the sprite-mode limit
    // The animation ("a"): on, which of how many frames shows, the rate.
    struct {
        bool on = false;
        std::size_t frame = 0, frames = 0;
        unsigned fps = 0;
    } animation;
};


// The status line: the frame's figures first (position, size, mode, next
// block) and the output file, then the notes: the VRAM figure first when it
// passes the budget, how the last export went, the display's notice, the
// Genesis colours and the checkerboard when they are on, the tile columns
// and rows of colour 0 past the picture, the hardware sprites of a
// sprite-mode frame, the frame's tiles that repeat others, the VRAM figure
// (the tiles written against the budget, and what the frame would add), the
// entries the Genesis merges, the zoom. In the longest form
// that fits `width` characters (0: no limit): narrower forms shorten words
// and drop units, never a figure, and never down to codes; what even the
// narrowest does not hold is cut from the end, but from the figures before
// the VRAM warning, which stays whole. ASCII "x", "->" and ";" for the
// multiplication sign, the arrow and the dot where UTF-8 is off.
std::string status_line(const SelectionView& view, bool utf8, uint32_t width = 0, const StatusExtras& extras = {});

// The same on at most three lines of `width` characters: one when it holds
// the frame's figures in full; else the frame's figures and the file, then
// the notes in the longest form that fits one line, else on two lines, each
// note whole on one of them.
std::vector<std::string> status_lines(const SelectionView& view, bool utf8, uint32_t width,
                                      const StatusExtras& extras = {});

// How many tiles the next export of the frame would add to VRAM: its own
// (with VELTRIN_TILES=unique those the file lacks), and the empty tile of
// "-f" when that comes first. The one place this
// figure is made: the status line, the warning colour and the closing
// notes all take it from here.
uint32_t frame_vram_tiles(const SelectionView& view);

// Which part of the VRAM figure passes the budget (view.vram_budget): none,
// the frame's tiles on top of those written, or those written already.
enum class VramOver { kNone, kFrame, kWritten };
VramOver vram_over(const SelectionView& view);

// The number of characters of a UTF-8 text.
std::size_t text_width(const std::string& text);

// What the display's own keys switch.
struct ScreenKeys {
    bool key_table = false;        // the key table is up
    bool genesis_colours = false;  // the picture in the Genesis's colours
    bool checkerboard = false;     // colour 0 as a checkerboard
    bool animating = false;        // "a": the blocks of the frame's size play in it
    unsigned frames_per_second = 8;
    bool operator==(const ScreenKeys&) const = default;
};


}  // namespace veltrin
