// What both displays keep of the selection: the view the key loop last gave,
// whether the view should follow the frame, the mouse steering with the
// outline it draws, and the steps of Shift with an arrow. One copy, so the
// window and the terminal agree.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/display.h"
#include "screen/mouse_steer.h"
#include "screen/view.h"

namespace veltrin {

class SelectionTracker {
public:
    // The key loop's view before a key (Display::show_selection): a moved or
    // resized frame makes the view follow it again.
    void told(const SelectionView& view);
    const SelectionView& view() const { return told_; }

    // Whether the view should be brought to the frame; true once after a
    // change of the frame or after follow().
    bool take_follow();
    void follow() { follow_ = true; }

    // What the outline marks: the frame, or while the button is held the
    // span a release would give.
    SelectionView outlined() const { return steer_.outlined(told_); }

    // The left button over plane pixel (x, y): the move codes to that tile.
    std::vector<uint8_t> press(uint32_t x, uint32_t y) { return steer_.press(steer_view_, x, y); }
    // The pointer moved with the button held, `on_view` when over the
    // picture: true when the outline changed.
    bool drag(bool on_view, uint32_t x, uint32_t y) { return on_view && steer_.drag_to(x, y); }
    // The left button came up, over (x, y) when `on_view`: false when no
    // press was held; else `codes` gets the size codes of the span.
    bool release(bool on_view, uint32_t x, uint32_t y, std::vector<uint8_t>& codes);
    bool held() const { return steer_.held(); }
    bool drag_cut() const { return steer_.cut(); }

    // Shift with an arrow (scan::kStepUp ... kStepDown): the move codes that
    // take the frame on by its own width or height in tiles, one code a
    // tile ("H" "K" "M" "P", as the mouse's); the key loop's rules stop them at the edge.
    std::vector<uint8_t> step(uint8_t step_scan);

    // The step codes among codes[from...] (the byte after an extended key's
    // 0 counted with it) become move codes in their place. A step that
    // follows other codes of the same call is held back, with every code
    // after it, for take_held.
    void take_steps(std::vector<uint8_t>& codes, std::size_t from);
    // Appends the codes held back behind a step, to go through take_steps
    // again once the key loop has carried out the ones before it; false
    // when none are held.
    bool take_held(std::vector<uint8_t>& codes);

private:
    SelectionView told_;
    SelectionView steer_view_;  // what the view will be once the steered codes are carried out
    MouseSteer steer_;
    bool follow_ = true;
    std::vector<uint8_t> held_;
};

}  // namespace veltrin
