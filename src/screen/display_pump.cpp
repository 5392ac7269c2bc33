// The event logic the window and the terminal share.
#include "screen/display_pump.h"

#include "console/key_codes.h"
#include "console/keyboard.h"
#include "screen/colour_maps.h"
#include "screen/video.h"

namespace veltrin {

// Gathers key codes from typing and the mouse into one queue and hands them to the key loop,
// presenting and waiting while there is nothing to give. The display's own keys are carried out
// before the rest is queued, press and release take their codes from selection_, and a scroll
// moves origin_ directly. lay_out settles the size and origin that shown then records. compare
// sets two such records side by side, part by part, so that a change in one part does not count as
// a change of all.
ShownChanges compare(const Shown& before, const Shown& now) {
    ShownChanges changes;
    // Copies, so that the two marks with flags of their own can be levelled first. When only the
    // animation moves on a frame, changes.animation is set and changes.view stays false.
    ViewMarks marks_before = before.marks, marks_now = now.marks;
    marks_before.outlines = marks_now.outlines;  // the blocks' own change, below
    marks_before.animation = marks_now.animation;  // the frame's own, below
    changes.view = before.origin != now.origin || before.width != now.width || before.height != now.height ||
                   marks_before != marks_now || before.outline.picture_width != now.outline.picture_width ||
                   before.outline.picture_height != now.outline.picture_height;
    changes.picture = before.generation != now.generation;
    changes.outline = !same_rectangle(before.outline, now.outline) || before.outline.sprite_mode != now.outline.sprite_mode ||
                      before.outline.dots != now.outline.dots;
    changes.blocks = before.marks.outlines != now.marks.outlines || before.blocks != now.blocks;
    changes.status = before.status != now.status;
    changes.key_table = before.key_table != now.key_table;
    changes.animation = before.marks.animation != now.marks.animation;
    return changes;
}

void DisplayPump::told(const SelectionView& view) {
    selection_.told(view);
    // Only the first view decides; setting it on each call would undo the user's later
    // checkerboard key.
    if (!mode_known_) {
        mode_known_ = true;
        keys_.checkerboard = view.sprite_mode;  // a sprite's colour 0 is what the console shows through
    }
}

void DisplayPump::start() {
    origin_ = {};
    selection_.follow();
    redraw_ = true;
    ended_ = false;
}

// Rebuilds the list in kept: codes before from are copied untouched, and each later key is either
// carried out and dropped or kept whole. The result compares state with the snapshots, so a toggle
// pressed twice in one batch reports no change.
bool DisplayPump::take_display_keys(std::vector<uint8_t>& codes, std::size_t from) {
    const ScreenKeys keys_before = keys_;
    const ViewMarks marks_before = marks_;
    bool follow = false;
    std::vector<uint8_t> kept(codes.begin(), codes.begin() + std::ptrdiff_t(std::min(from, codes.size())));
    for (std::size_t i = kept.size(); i < codes.size(); ++i) {
        // A prefix with no code after it counts as a one-byte key, so the lookup below cannot read
        // past the end.
        const bool extended = codes[i] == key::kExtended && i + 1 < codes.size();
        const std::size_t length = extended ? 2 : 1;
        const auto keep = [&] { kept.insert(kept.end(), codes.begin() + std::ptrdiff_t(i), codes.begin() + std::ptrdiff_t(i + length)); };
        if (keys_.key_table) {
            keys_.key_table = false;  // the closing key does nothing else
        } else {
            switch (display_command(codes[i + length - 1], extended, display_)) {
                case Command::kKeyTable: keys_.key_table = true; keep(); break;
                case Command::kGenesisColours: keys_.genesis_colours = !keys_.genesis_colours; break;
                case Command::kTransparency: keys_.checkerboard = !keys_.checkerboard; break;
                case Command::kOutlines: marks_.outlines = !marks_.outlines; break;
                case Command::kGrid: marks_.grid = !marks_.grid; break;
                case Command::kRecentre: follow = true; break;
                case Command::kAnimate: keys_.animating = !keys_.animating; break;
                case Command::kSlower: keys_.frames_per_second = slower_rate(keys_.frames_per_second); break;
                case Command::kFaster: keys_.frames_per_second = faster_rate(keys_.frames_per_second); break;
                default: keep(); break;  // the key loop's, a step (carried out as it is handed on) and undo
            }
        }
        // Steps over the second byte of an extended key; otherwise its scan code would be read
        // again as a character key.
        i += length - 1;
    }
    codes = std::move(kept);
    if (follow) selection_.follow();
    // A recentre counts although nothing here differs yet, since origin_ moves only later, in
    // lay_out.
    return follow || !(keys_ == keys_before) || marks_ != marks_before;
}

void DisplayPump::typed(std::vector<uint8_t> codes) {
    if (take_display_keys(codes, 0)) redraw_ = true;
    follow_animation_keys();
    pending_.insert(pending_.end(), codes.begin(), codes.end());
}

void DisplayPump::follow_animation_keys() {
    const auto now = AnimationClock::Clock::now();
    // Compared first, so that typing some other key leaves the clock's rate alone; a clock already
    // playing is likewise not started again.
    if (keys_.frames_per_second != animation_.rate()) animation_.set_rate(keys_.frames_per_second, now);
    if (keys_.animating && !animation_.playing()) animation_.start(now);
    if (!keys_.animating) animation_.stop();
}

// A single frame has nothing to change to, so a timer needs at least two; marks still shows a lone
// frame while playing.
int DisplayPump::wait_limit_ms() const {
    // Stopped, or no block to play: the wait is the one without a timer.
    if (!animation_.playing() || animation_frames(told()).size() < 2) return -1;
    return animation_.wait_ms(AnimationClock::Clock::now());
}

void DisplayPump::press(bool left, bool on_view, uint32_t x, uint32_t y) {
    // Unlike a key, the press is not used up: a left press on the picture closes the table and
    // steers as well.
    if (keys_.key_table) {  // a press puts the key table away as a key does
        keys_.key_table = false;
        redraw_ = true;
    }
    if (!left || !on_view) return;
    const std::vector<uint8_t> codes = selection_.press(x, y);
    pending_.insert(pending_.end(), codes.begin(), codes.end());
    redraw_ = true;
}

void DisplayPump::drag(bool on_view, uint32_t x, uint32_t y) {
    if (selection_.drag(on_view, x, y)) redraw_ = true;
}

void DisplayPump::release(bool on_view, uint32_t x, uint32_t y) {
    std::vector<uint8_t> codes;
    if (!selection_.release(on_view, x, y, codes)) return;
    pending_.insert(pending_.end(), codes.begin(), codes.end());
    redraw_ = true;
}

Command DisplayPump::gesture(Gesture gesture, Held held) {
    const Command command = gesture_command(gesture, held, display_);
    const auto scroll = [&](int tiles_right, int tiles_down) {
        // Works with the size from the last lay_out. redraw_ is not set here; compare reports a
        // moved origin as a view change.
        origin_ = scroll_view(origin_, tiles_right, tiles_down, width_, height_, told());
    };
    switch (command) {
        case Command::kScrollUp: scroll(0, -2); break;
        case Command::kScrollDown: scroll(0, 2); break;
        case Command::kScrollLeft: scroll(-2, 0); break;
        case Command::kScrollRight: scroll(2, 0); break;
        default: break;
    }
    return command;
}

// Closing comes as a window event and as a quit, and counts once.
void DisplayPump::close_request() {
    if (closed_) return;
    closed_ = true;
    pending_.push_back(key::kEsc);
}

bool DisplayPump::next_codes(EventDecoder& decoder, std::vector<uint8_t>& codes) {
    // The caller may pass in codes of its own; only what is added after them counts as new.
    const std::size_t before = codes.size();
    for (;;) {
        // Codes held back behind a step come first, without a wait.
        selection_.take_held(codes);
        codes.insert(codes.end(), pending_.begin(), pending_.end());
        pending_.clear();
        // The test for new codes comes after this, on what the step handling leaves in the list;
        // with nothing left, the loop presents and waits.
        selection_.take_steps(codes, before);
        if (codes.size() != before) return true;
        if (ended_) return false;
        decoder.present();
        // What came with the end of the input still counts, once.
        if (!decoder.wait_events(*this)) ended_ = true;
        if (animation_.advance(AnimationClock::Clock::now())) redraw_ = true;
    }
}

// Waits as next_codes does. New keys are appended to keys, which stays as it was when the input
// has ended.
bool DisplayPump::next_keys(EventDecoder& decoder, std::vector<int>& keys) {
    std::vector<uint8_t> codes;
    if (!next_codes(decoder, codes)) return false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == key::kExtended && i + 1 < codes.size()) {
            keys.push_back(key::kExtended);
            keys.push_back(codes[++i]);  // a scan code stays what it is, 'u' (Ctrl+End) too
        } else {
            keys.push_back(display_command(codes[i], false, display_) == Command::kUndo ? kUndoRequest : codes[i]);
        }
    }
    return true;
}

ViewMarks DisplayPump::marks() const {
    ViewMarks marks = marks_;
    marks.genesis_colours = keys_.genesis_colours;
    marks.checkerboard = keys_.checkerboard;
    if (animation_.playing()) {
        const std::vector<BlockOutline> frames = animation_frames(told());
        if (!frames.empty()) {
            // The list is rebuilt from the view last told, so its current length goes in with each
            // call; the empty case is ruled out before indexing.
            const BlockOutline& shown = frames[animation_.frame(frames.size())];
            marks.animation = {true, shown.x, shown.y};
        }
    }
    return marks;
}

void DisplayPump::lay_out(uint32_t width, uint32_t height, bool keep_view) {
    // Taken on each call, even when the size is unchanged. keep_view holds back only the follow
    // that a new size brings; a request from selection_ still moves the view.
    bool follow = selection_.take_follow();
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        if (!keep_view) follow = true;
    }
    if (follow) origin_ = follow_frame(origin_, width_, height_, told());
}

StatusExtras DisplayPump::extras(int zoom) const {
    StatusExtras extras;
    extras.genesis_colours = keys_.genesis_colours;
    extras.genesis_merges = genesis_merges(picture_palette(model_), told().used_colours);
    extras.checkerboard = keys_.checkerboard;
    extras.zoom = zoom;
    extras.drag_cut = selection_.drag_cut();
    if (keys_.animating) {
        const std::size_t frames = animation_frames(told()).size();
        extras.animation = {true, animation_.frame(frames), frames, keys_.frames_per_second};
    }
    return extras;
}

Shown DisplayPump::shown(std::string status) const {
    // The values go in by position, so their order must match Shown's members. The outline can be
    // a drag's span, while the blocks come from the view last told.
    return {model_.generation(), origin_, width_, height_, outlined(), marks(), told().blocks, std::move(status),
            keys_.key_table};
}

bool DisplayPump::take_redraw() {
    const bool redraw = redraw_;
    redraw_ = false;
    return redraw;
}

}  // namespace veltrin
