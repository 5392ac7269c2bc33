// The selection as both displays keep it.
#include "screen/selection_tracker.h"

#include <algorithm>

#include "console/key_codes.h"
#include "console/key_table.h"

namespace veltrin {

// Keeps two views of the selection: the one last reported, which the outline is based on, and a
// prediction that presses, releases and steps push ahead while their codes are still waiting. Each
// new report overwrites both, and a changed rectangle also asks the view to follow the frame. Key
// input passes through take_view_keys, which consumes the view's own keys and expands steps; codes
// it has to postpone come back through take_held for another pass.
void SelectionTracker::told(const SelectionView& view) {
    if (!same_rectangle(view, told_)) follow_ = true;
    told_ = view;
    steer_view_ = view;
}

bool SelectionTracker::take_follow() {
    const bool follow = follow_;
    follow_ = false;
    return follow;
}

bool SelectionTracker::release(bool on_view, uint32_t x, uint32_t y, std::vector<uint8_t>& codes) {
    if (!steer_.held()) return false;
    // Replaces what `codes` held, and may leave it empty when the button came up on the pressed
    // tile. The result is true even then, since a press did end.
    codes = on_view ? steer_.release(steer_view_, x, y) : steer_.release(steer_view_);
    return true;
}

std::vector<uint8_t> SelectionTracker::step(uint8_t step_scan) {
    SelectionView& now = steer_view_;
    const uint32_t tile_x = now.x / 8u, tile_y = now.y / 8u;
    // Part tiles are dropped and a frame under 8 pixels still moves one tile: width 20 steps by 2,
    // width 4 by 1.
    const uint32_t across = std::max(1u, now.width / 8u), down = std::max(1u, now.height / 8u);
    uint32_t to_x = tile_x, to_y = tile_y;
    std::vector<uint8_t> codes;
    switch (step_scan) {
        case scan::kStepLeft:
            codes.assign(across, scan::kLeft);
            // Taking off at most tile_x stops the unsigned result wrapping: from tile 1 with a
            // step of 4 it gives 0.
            to_x = tile_x - std::min(tile_x, across);
            break;
        case scan::kStepRight:
            codes.assign(across, scan::kRight);
            // In a 320 pixel picture, tile 38 plus 4 is predicted as 39, though all four codes are
            // sent. The outer max keeps a frame already beyond the last reachable tile from being
            // predicted backwards.
            to_x = std::max(tile_x, std::min(tile_x + across, last_reachable_tile(now.picture_width)));
            break;
        case scan::kStepUp:
            codes.assign(down, scan::kUp);
            to_y = tile_y - std::min(tile_y, down);
            break;
        case scan::kStepDown:
            codes.assign(down, scan::kDown);
            to_y = std::max(tile_y, std::min(tile_y + down, last_reachable_tile(now.picture_height)));
            break;
        default: return {};
    }
    // What the key loop will make of them, for a next step or press before
    // it has told the display again.
    now.x = static_cast<uint16_t>(to_x * 8);
    now.y = static_cast<uint16_t>(to_y * 8);
    return codes;
}

bool SelectionTracker::take_held(std::vector<uint8_t>& codes) {
    if (held_.empty()) return false;
    codes.insert(codes.end(), held_.begin(), held_.end());
    held_.clear();
    return true;
}

void SelectionTracker::take_steps(std::vector<uint8_t>& codes, std::size_t from) {
    std::vector<uint8_t> kept(codes.begin(), codes.begin() + std::ptrdiff_t(std::min(from, codes.size())));
    for (std::size_t i = kept.size(); i < codes.size(); ++i) {
        const uint8_t code = codes[i];
        if (code == key::kExtended && i + 1 < codes.size()) {
            const uint8_t scan_code = codes[++i];
            if (scan_code >= scan::kStepUp && scan_code <= scan::kStepDown) {
                // A step goes by the frame's size as the key loop will have
                // it after the codes before it ("r" then Shift+Right in one
                // read): so it waits, with all after it, until they are done.
                if (kept.size() > from) {
                    held_.assign(codes.begin() + std::ptrdiff_t(i - 1), codes.end());
                    break;
                }
                const std::vector<uint8_t> moves = step(scan_code);
                kept.insert(kept.end(), moves.begin(), moves.end());
            } else {
                kept.insert(kept.end(), {code, scan_code});
            }
            continue;
        }
        kept.push_back(code);
    }
    codes = std::move(kept);
}

}  // namespace veltrin
