// The key table and the loop over it.
#include "selection/key_loop.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/keyboard.h"
#include "output/block_undo.h"
#include "output/tile_export.h"
#include "picture/bmp_headers.h"
#include "screen/display.h"
#include "selection/selection_frame.h"
#include "selection/selection_state.h"

namespace veltrin {

namespace {

using key::kEnter;
using key::kEsc;

void move_to(uint16_t x, uint16_t y) {
    erase_frame();
    selection_frame.x = x;
    selection_frame.y = y;
    draw_frame();
}

void repaint() {
    const SelectionFrame& f = selection_frame;
    set_frame_geometry(f.width, f.height, f.x, f.y);
}

// "r" and "f": one tile more, and back to one tile after the limit.
uint16_t grow(uint16_t side, uint16_t limit) {
    return side >= reachable_limit(limit) ? 8 : static_cast<uint16_t>(side + 8);
}
// "t" and "g": one tile less, and from one tile to the limit.
uint16_t shrink(uint16_t side, uint16_t limit) {
    return side <= 8 ? reachable_limit(limit) : static_cast<uint16_t>(side - 8);
}

// What the last export did, for the display's status line.
struct LastExport {
    bool done = false;
    bool failed = false;
    uint16_t block = 0, width_tiles = 0, height_tiles = 0;
    std::string failure;
};
LastExport last_export;
// The failed exports of this run, kept for the driver's closing report.
std::vector<std::string> failures;

// Set once block 65535 is out: the counter has wrapped, and a next block
// would repeat the labels of block 0.
bool numbers_used_up = false;
// The blocks of this run that stand in the file, oldest first.
std::vector<ExportMark> exported_blocks;
uint32_t tiles_written = 0;
// What the last undo did or why it could not, until the next key.
std::string notice;
BlockObserver block_observer = nullptr;

uint32_t tiles_of(const ExportMark& mark) {
    return uint32_t{mark.width} / 8 * (mark.height / 8) + (mark.with_empty_tile ? 1 : 0);
}

// The text `mark`'s export wrote, made again from the screen: the frame is
// off it meanwhile, and the records that shaped the text are put back after.
std::string export_text(const BaseName& base_name, const ExportMark& mark) {
    const SelectionFrame frame = selection_frame;
    const uint16_t next = block_number;
    const bool empty_tile = run_options.empty_first_tile;
    erase_frame();
    selection_frame.x = mark.x;
    selection_frame.y = mark.y;
    selection_frame.width = mark.width;
    selection_frame.height = mark.height;
    block_number = mark.number;
    run_options.empty_first_tile = mark.with_empty_tile;
    std::string text = tile_block_text(base_name);
    selection_frame = frame;
    block_number = next;
    run_options.empty_first_tile = empty_tile;
    draw_frame();
    return text;
}

void export_block(const BaseName& base_name) {
    erase_frame();
    const uint16_t block = block_number;
    ExportMark mark;
    const Outcome exported =
        numbers_used_up ? Outcome::failure("veltrin: cannot write '" + base_name.output_file() +
                                           "': it holds 65536 blocks, the most whose labels differ")
                        : export_tile_block(base_name, &mark);
    if (exported.ok() && block == 0xFFFF) numbers_used_up = true;
    if (exported.ok()) {
        last_export = {true, false, block, static_cast<uint16_t>(selection_frame.width / 8),
                       static_cast<uint16_t>(selection_frame.height / 8), {}};
        exported_blocks.push_back(mark);
        tiles_written += tiles_of(mark);
        if (block_observer != nullptr) block_observer(true);
    } else {
        last_export = {true, true, 0, 0, 0, exported.message()};
        failures.push_back(exported.message());
    }
    draw_frame();
}

// The last block of this run leaves the file; the frame stays where it is.
void undo_block(const BaseName& base_name) {
    if (exported_blocks.empty()) {
        notice = "nothing to undo: no block of this run is left";
        return;
    }
    const ExportMark mark = exported_blocks.back();
    const std::string number = std::to_string(mark.number);
    const std::string text = export_text(base_name, mark);
    if (Outcome undone = undo_export(base_name.output_file(), mark, text); undone.failed()) {
        notice = "cannot undo block " + number + ": " + undone.message();
        return;
    }
    exported_blocks.pop_back();
    block_number = mark.number;
    numbers_used_up = false;
    // The empty tile went with it, so the next export writes it again.
    if (mark.with_empty_tile) run_options.empty_first_tile = true;
    tiles_written -= tiles_of(mark);
    if (!last_export.failed) last_export = {};
    notice = "undid block " + number;
    if (block_observer != nullptr) block_observer(false);
}

struct KeyCommand {
    int code;
    // Returns false when the loop should end.
    bool (*action)(const BaseName&);
};

// Searched in this order; codes not in it are ignored. An arrow arrives as
// key::kExtended (not in the table) and then its scan code, which is the code
// of "H", "K", "M" or "P", so the letters move the frame as the arrows do.
constexpr KeyCommand kKeyTable[] = {
    {kEnter, [](const BaseName& b) { export_block(b); return true; }},
    {kEsc, [](const BaseName&) { erase_frame(); return false; }},
    {key::kNextColour, [](const BaseName&) { selection_frame.colour = (selection_frame.colour + 1) % 16; repaint(); return true; }},
    {key::kPreviousColour, [](const BaseName&) { selection_frame.colour = (selection_frame.colour + 15) % 16; repaint(); return true; }},
    {scan::kUp, [](const BaseName&) {
         if (selection_frame.y > 7) move_to(selection_frame.x, static_cast<uint16_t>(selection_frame.y - 8));
         return true;
     }},
    {scan::kLeft, [](const BaseName&) {
         if (selection_frame.x > 7) move_to(static_cast<uint16_t>(selection_frame.x - 8), selection_frame.y);
         return true;
     }},
    // The right and down moves stop before the picture's last tile; for
    // pictures of 8 pixels or more this is x < biWidth - 8 in 32 bits.
    {scan::kRight, [](const BaseName&) {
         if (uint32_t{selection_frame.x} + 8 < info_header.biWidth)
             move_to(static_cast<uint16_t>(selection_frame.x + 8), selection_frame.y);
         return true;
     }},
    {scan::kDown, [](const BaseName&) {
         if (uint32_t{selection_frame.y} + 8 < picture_height_magnitude(info_header))
             move_to(selection_frame.x, static_cast<uint16_t>(selection_frame.y + 8));
         return true;
     }},
    {key::kHigher, [](const BaseName&) {
         const SelectionFrame& f = selection_frame;
         set_frame_geometry(f.width, grow(f.height, size_limits.height_limit), f.x, f.y);
         return true;
     }},
    {key::kLower, [](const BaseName&) {
         const SelectionFrame& f = selection_frame;
         set_frame_geometry(f.width, shrink(f.height, size_limits.height_limit), f.x, f.y);
         return true;
     }},
    {key::kWider, [](const BaseName&) {
         const SelectionFrame& f = selection_frame;
         set_frame_geometry(grow(f.width, size_limits.width_limit), f.height, f.x, f.y);
         return true;
     }},
    {key::kNarrower, [](const BaseName&) {
         const SelectionFrame& f = selection_frame;
         set_frame_geometry(shrink(f.width, size_limits.width_limit), f.height, f.x, f.y);
         return true;
     }},
};

}  // namespace

uint16_t reachable_limit(uint16_t limit) {
    uint32_t tiles = (uint32_t{limit} + 7) / 8;
    return static_cast<uint16_t>(8 * std::clamp<uint32_t>(tiles, 1, 65528 / 8));
}

SelectionView selection_view(const BaseName& base_name) {
    SelectionView view;
    const SelectionFrame& f = selection_frame;
    view.x = f.x;
    view.y = f.y;
    view.width = f.width;
    view.height = f.height;
    view.colour = f.colour;
    view.width_limit = reachable_limit(size_limits.width_limit);
    view.height_limit = reachable_limit(size_limits.height_limit);
    view.picture_width = info_header.biWidth;
    view.picture_height = picture_height_magnitude(info_header);
    view.next_block = block_number;
    view.sprite_mode = run_options.sprite_mode;
    view.output_file = base_name.output_file();
    view.exported = last_export.done && !last_export.failed;
    view.last_block = last_export.block;
    view.last_width_tiles = last_export.width_tiles;
    view.last_height_tiles = last_export.height_tiles;
    if (last_export.failed) view.failure = last_export.failure;
    for (const ExportMark& mark : exported_blocks) {
        view.blocks.push_back({mark.x, mark.y, mark.width, mark.height, mark.number});
    }
    view.tiles_written = tiles_written;
    view.notice = notice;
    return view;
}

void observe_blocks(BlockObserver observer) { block_observer = observer; }

bool handle_key(int code, const BaseName& base_name) {
    if (code == kUndoRequest) {
        undo_block(base_name);
        return true;
    }
    notice.clear();
    if (code == kEndOfInput) code = kEsc;
    for (const KeyCommand& command : kKeyTable) {
        if (command.code == code) return command.action(base_name);
    }
    return true;
}

void run_key_loop(const BaseName& base_name, uint16_t first_block) {
    KeySource* previous = current_key_source();
    active_display().begin_selection();
    if (KeySource* own = active_display().key_source()) use_key_source(own);
    reset_session(first_block);
    reset_frame();
    // read_key blocks until a key comes: the loop never spins.
    const bool shown = active_display().shows_selection();
    do {
        if (shown) active_display().show_selection(selection_view(base_name));
    } while (handle_key(read_key(), base_name));
    active_display().end_selection();
    use_key_source(previous == &console_key_source() ? nullptr : previous);
}

void reset_session(uint16_t first_block) {
    block_number = first_block;
    numbers_used_up = false;
    last_export = {};
    failures.clear();
    exported_blocks.clear();
    tiles_written = 0;
    notice.clear();
}

const std::vector<std::string>& export_failures() { return failures; }

}  // namespace veltrin
