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
#include "screen/display_pump.h"
#include "screen/status_line.h"
#include "screen/terminal_cells.h"
#include "screen/view.h"

namespace veltrin {

class TerminalDisplay final : public Display, public KeySource, private EventDecoder {
public:
    explicit TerminalDisplay(ScreenModel& model);
    ~TerminalDisplay() override { leave(); }

    void begin_selection() override;
    KeySource* key_source() override { return active_ ? this : nullptr; }
    void show_selection(const SelectionView& view) override { pump_.told(view); }
    void end_selection() override { leave(); }

    bool next_codes(std::vector<uint8_t>& codes) override { return pump_.next_codes(*this, codes); }
    // "u" here is the undo request, which standard input can never send.
    bool next_keys(std::vector<int>& keys) override { return pump_.next_keys(*this, keys); }

private:
    // The terminal's events (terminal_display.cpp): its keys and SGR mouse
    // reports from the escape decoder, and the resize notices.
    bool wait_events(DisplayPump& pump) override;
    void enter();
    void leave();
    void mouse(const MouseReport& report);
    void measure();

    // Drawing (terminal_drawing.cpp): what changed since the last call;
    // nothing when nothing did.
    void present() override;
    // The key table over the top-left of the view, in the terminal's colours.
    std::string key_table_text() const;
    // In 256 colours, indices that keep the shown palette's colours apart,
    // or in the Genesis's colours each one's nearest; true when they
    // changed, so every cell is written again.
    bool map_colours();
    // The 256-colour indices the cells are written in, or none in 24-bit colour.
    const Colour256Map* colour_indices() const { return depth_ == ColourDepth::k256 ? &colours256_ : nullptr; }
    // The bytes that bring the terminal from shown_ to `next`: the cells
    // that differ, after moving the lines already there in a scroll region
    // when the view moved up or down and that sends less.
    std::string view_updates(const CellGrid& next, ViewOrigin from, ViewOrigin to);

    ColourDepth depth_;
    bool utf8_;
    bool active_ = false;
    bool resized_ = true;
    std::optional<std::array<Rgb8, kPictureColours>> mapped_palette_;
    bool mapped_genesis_ = false;
    Colour256Map colours256_;
    int resize_fd_ = -1;
    ScreenModel& model_;
    DisplayPump pump_{model_, KeysFor::kTerminal};
    std::optional<RawTerminal> raw_;
    EscapeDecoder decoder_;
    uint32_t columns_ = 0, rows_ = 0, lines_ = 0, status_width_ = 0;
    CellAxes axes_;  // which plane pixel each column and half-row shows
    BlockMarks block_marks_;  // the blocks' outlines and number plates, kept between redraws
    Shown shown_;
    CellGrid cells_;
};

}  // namespace veltrin
