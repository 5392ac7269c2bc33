// The event logic both showing displays share. Each display's platform side
// (an EventDecoder) decodes its own events into the pump's calls: key codes
// typed, the left button's press, drag and release at plane pixels, wheel
// notches and zoom chords, a redraw, a close. What those do (every display
// key of the key table, undo among them, the mouse as move and size keys,
// the wheel's scroll) and the loop that hands the codes to the key loop are
// written here once; `Shown` records what a present last drew, so that each
// display knows what changed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "screen/animation.h"
#include "console/key_table.h"
#include "screen/display.h"
#include "screen/selection_tracker.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/view.h"

namespace veltrin {

class DisplayPump;

// A display's platform side: its events and its drawing. Narrow on purpose:
// another input (a console's own events) is one more implementation.
class EventDecoder {
public:
    virtual ~EventDecoder() = default;
    // Draws what changed since the last present.
    virtual void present() = 0;
    // Blocks until events came, handed to `pump`, or for at most
    // pump.wait_limit_ms() when that is not -1 (an animation's next frame
    // is due); false once the input has ended.
    virtual bool wait_events(DisplayPump& pump) = 0;
};

// What a present drew, to tell the next one what changed.
struct Shown {
    uint64_t generation = ~uint64_t{0};  // the screen model's
    ViewOrigin origin;
    uint32_t width = 0, height = 0;  // the view, in plane pixels
    SelectionView outline;           // the frame, or a drag's span
    ViewMarks marks;
    BlockOutlines blocks;
    std::string status;
    bool key_table = false;
};

struct ShownChanges {
    bool view = false;     // the origin, the size, a mark that covers the view, the picture's size: all again
    bool picture = false;  // the plane was written (Damage says where)
    bool outline = false;  // the frame, its dots or the drag's span
    bool blocks = false;   // the exported blocks, or their outlines shown or hidden
    bool status = false;
    bool key_table = false;
    bool animation = false;  // the animation's frame, shown in the frame
    bool any() const { return view || picture || outline || blocks || status || key_table || animation; }
};
ShownChanges compare(const Shown& before, const Shown& now);

class DisplayPump {
public:
    // The pump of a display that shows `model`, with the keys of the key
    // table that work in `display`.
    DisplayPump(const ScreenModel& model, KeysFor display) : model_(model), display_(display) {}
    const ScreenModel& model() const { return model_; }

    // The key loop's view before a key (Display::show_selection). The first
    // one sets the checkerboard by the mode: on in sprite mode.
    void told(const SelectionView& view);
    // The display came up: the view starts at the plane's top-left and
    // follows the frame.
    void start();

    // Events, as a decoder hands them over.
    // Key codes typed: the display's own keys ("?", F1, "v", "0", "o", "#",
    // "c") are carried out here; while the key table is up, the next key
    // only closes it.
    void typed(std::vector<uint8_t> codes);
    // A button went down over plane pixel (x, y), `on_view` when over the
    // picture: any button puts the key table away; the left one steers.
    void press(bool left, bool on_view, uint32_t x, uint32_t y);
    // The pointer moved with the button held.
    void drag(bool on_view, uint32_t x, uint32_t y);
    // The left button came up.
    void release(bool on_view, uint32_t x, uint32_t y);
    // A wheel notch or a zoom chord: the key table's command for it. A
    // scroll (two tiles a notch, up to the picture's edge) is carried out
    // here; the window carries out the zoom it hands back.
    Command gesture(Gesture gesture, Held held);
    // What is shown must be drawn again (exposed, resized, the device reset).
    void redraw() { redraw_ = true; }
    // The display was closed: Esc, once.
    void close_request();

    // The key loop's source: codes the events made, presenting and waiting
    // in between; false once the input has ended.
    bool next_codes(EventDecoder& decoder, std::vector<uint8_t>& codes);
    // Whether next_codes would return at once.
    bool ready(EventDecoder& decoder);
    // How long a decoder's wait may last: -1 for ever, or the milliseconds
    // to the animation's next frame.
    int wait_limit_ms() const;
    // The same codes as keys, each "u" (not the scan code after an extended
    // key's 0) made the undo request.
    bool next_keys(EventDecoder& decoder, std::vector<int>& keys);

    // What a present draws from.
    const SelectionView& told() const { return selection_.view(); }
    SelectionView outlined() const { return selection_.outlined(); }
    ViewMarks marks() const;
    const ScreenKeys& keys() const { return keys_; }
    SelectionTracker& selection() { return selection_; }
    ViewOrigin& origin() { return origin_; }
    ViewOrigin origin() const { return origin_; }
    uint32_t view_width() const { return width_; }
    uint32_t view_height() const { return height_; }
    // The view is width x height plane pixels: a new size brings the frame
    // into view unless `keep_view`, and so does a change of the frame.
    void lay_out(uint32_t width, uint32_t height, bool keep_view = false);
    // The status line's extras for a display at `zoom` (0: none shown).
    StatusExtras extras(int zoom) const;
    // What a present is about to draw.
    Shown shown(std::string status) const;
    // True once after redraw() or an event that changed what is shown.
    bool take_redraw();

private:
    // The animation's clock after the keys changed it.
    void follow_animation_keys();
    // The display's own keys among codes[from...] carried out and taken out
    // ("?" and F1 stay, for the key loop to ignore); true when what is shown changed.
    bool take_display_keys(std::vector<uint8_t>& codes, std::size_t from);

    const ScreenModel& model_;
    const KeysFor display_;
    SelectionTracker selection_;
    ScreenKeys keys_;
    ViewMarks marks_;
    AnimationClock animation_;
    ViewOrigin origin_{};
    uint32_t width_ = 0, height_ = 0;
    std::deque<uint8_t> pending_;
    bool redraw_ = true;
    bool mode_known_ = false;
    bool closed_ = false;
    bool ended_ = false;
};

}  // namespace veltrin
