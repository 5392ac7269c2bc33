// The terminal display's class, for its two files: terminal_display.cpp
// (the terminal's modes, keys and mouse) and terminal_drawing.cpp (what it
// draws). Nothing else includes this; the rest sees terminal_display.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/escape_decoder.h"
#include "console/keyboard.h"
#include "console/terminal_signals.h"
#include "screen/colour_maps.h"
#include "screen/display.h"
#include "screen/selection_tracker.h"
#include "screen/status_line.h"
#include "screen/terminal_cells.h"
#include "screen/view.h"

namespace veltrin {

class TerminalDisplay final : public Display, public KeySource {
public:
    TerminalDisplay();
    ~TerminalDisplay() override { leave(); }

    void begin_selection() override;
    KeySource* key_source() override { return active_ ? this : nullptr; }
    void show_selection(const SelectionView& view) override { selection_.told(view); }
    void end_selection() override { leave(); }

    bool next_codes(std::vector<uint8_t>& codes) override;
    // "u" here is the undo request, which standard input can never send.
    bool next_keys(std::vector<int>& keys) override { return next_display_keys(*this, keys); }
    bool ready() override;

private:
    void enter();
    void leave();
    void mouse(const MouseReport& report, std::vector<uint8_t>& codes);
    void scroll(int tiles_right, int tiles_down) {
        view_ = scroll_view(view_, tiles_right, tiles_down, columns_, 2 * rows_, selection_.view());
    }
    void measure();

    // Drawing (terminal_drawing.cpp): what changed since the last call;
    // nothing when nothing did.
    void present();
    // The key table over the top-left of the view, in the terminal's colours.
    std::string key_table_text() const;
    // In 256 colours, indices that keep the shown palette's colours apart;
    // true when they changed, so every cell is written again.
    bool map_colours();
    // The 256-colour indices the cells are written in, or none in 24-bit colour.
    const Colour256Map* colour_indices() const { return depth_ == ColourDepth::k256 ? &colours256_ : nullptr; }
    // The bytes that bring the terminal from shown_ to `next`: the cells
    // that differ, after moving the lines already there in a scroll region
    // when the view moved up or down and that sends less.
    std::string view_updates(const CellGrid& next);

    ColourDepth depth_;
    bool utf8_;
    bool active_ = false;
    bool resized_ = true;
    bool repaint_ = false;
    ScreenKeys keys_;
    bool shown_key_table_ = false;
    std::optional<std::array<Rgb8, kPictureColours>> mapped_palette_;
    Colour256Map colours256_;
    int resize_fd_ = -1;
    SelectionTracker selection_;
    std::string shown_status_;
    std::optional<RawTerminal> raw_;
    EscapeDecoder decoder_;
    uint32_t columns_ = 0, rows_ = 0, lines_ = 0, status_width_ = 0;
    ViewMarks marks_;
    ViewMarks shown_marks_;
    std::vector<BlockOutline> shown_blocks_;
    ViewOrigin view_{};
    ViewOrigin shown_view_{};
    uint64_t shown_generation_ = 0;
    CellGrid shown_;
};

}  // namespace veltrin
