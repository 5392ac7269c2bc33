// The key table's commands and the loop over the keys.
#include "selection/key_loop.h"

#include <algorithm>
#include <string>

#include "console/key_codes.h"
#include "console/key_table.h"
#include "output/tile_export.h"
#include "selection/selection_frame.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

void move_to(Session& s, uint16_t x, uint16_t y) {
    erase_frame(s);
    s.selection_frame.x = x;
    s.selection_frame.y = y;
    draw_frame(s);
}

void repaint(Session& s) {
    const SelectionFrame& f = s.selection_frame;
    set_frame_geometry(s, f.width, f.height, f.x, f.y);
}

// "r" and "f": one tile more, and back to one tile after the limit.
uint16_t grow(uint16_t side, uint16_t limit) {
    return side >= reachable_limit(limit) ? 8 : static_cast<uint16_t>(side + 8);
}
// "t" and "g": one tile less, and from one tile to the limit.
uint16_t shrink(uint16_t side, uint16_t limit) {
    return side <= 8 ? reachable_limit(limit) : static_cast<uint16_t>(side - 8);
}

// The export of the frame as it stands, or of an earlier block.
TileBlock block_of(const Session& s, const SelectionFrame& f, uint16_t number, bool empty_tile) {
    return {f.x, f.y, f.width, f.height, number, s.run_options.sprite_mode, empty_tile, s.base_name.name, s.syntax};
}

std::string output_name(const Session& s) { return s.output != nullptr ? s.output->path() : s.base_name.output_file(); }

// The closer of two matches: as it is before any flip, then h, v, hv.
TileMatch closer(TileMatch a, TileMatch b) {
    if (a == TileMatch::kNew) return b;
    if (b == TileMatch::kNew) return a;
    return std::min(a, b);
}

// How the block's tiles repeat the run's earlier ones and each other, for
// the first of them up to the repeat figures' bound; with `keep` they join
// the run's tiles. A run without a display shows no repeat figures, so its
// exports count none (their undo then takes none back).
RepeatCount count_repeats(Session& s, const TileBlock& block, bool keep, uint32_t& counted) {
    ExportLog& log = s.exports;
    RepeatCount count;
    counted = 0;
    if (!s.display.shows_selection()) return count;
    TileCatalog frame;
    const auto look = [&](const TileRows& rows) {
        if (log.counted_tiles + counted >= kRepeatTiles) return false;
        ++counted;
        if (keep) {
            count.add(log.tiles.add(rows));  // the block's earlier tiles are the run's by now
        } else {
            count.add(closer(log.tiles.match(rows), frame.add(rows)));
        }
        return true;
    };
    if (block.empty_tile_first) look(TileRows{});
    for_each_tile(s.screen, block, look);
    if (keep) {
        log.counted_tiles += counted;
        log.run_repeats += count;
    }
    return count;
}

void export_block(Session& s) {
    erase_frame(s);
    ExportLog& log = s.exports;
    const uint16_t number = s.block_number;
    const SelectionFrame& f = s.selection_frame;
    const TileBlock block = block_of(s, f, number, s.run_options.empty_first_tile);
    Expected<ExportMark> mark = Outcome::failure("cannot write '" + output_name(s) + "': no output is open");
    const bool to_output = !log.numbers_used_up && s.output != nullptr && s.screen.area_as_read();
    if (log.numbers_used_up) {
        mark = Outcome::failure("cannot write '" + output_name(s) + "': it holds 65536 blocks, the most whose labels differ");
    } else if (!s.screen.area_as_read()) {
        // The lease on the picture ran out while the run was stopped (Ctrl+Z)
        // and another program changed it: what the screen holds is not what was read.
        mark = Outcome::failure("'" + s.picture + "' was changed by another program while this run was stopped; block " +
                                std::to_string(number) + " was not written, as the picture is no longer the one read");
    } else if (s.output != nullptr) {
        TileBlockSource source(s.screen, block);
        ExportMark facts;
        facts.number = number;
        facts.x = f.x;
        facts.y = f.y;
        facts.width = f.width;
        facts.height = f.height;
        facts.sprite_order = block.sprite_order;
        facts.with_empty_tile = block.empty_tile_first;
        mark = s.output->append(source, source.size(), source.head(), facts);
    }
    if (mark.ok()) {
        if (number == 0xFFFF) log.numbers_used_up = true;
        log.last = {true, false, number, static_cast<uint16_t>(f.width / 8), static_cast<uint16_t>(f.height / 8), {}};
        ExportedBlock exported{mark.value(), {}, 0};
        exported.repeats = count_repeats(s, block, true, exported.counted);
        log.blocks.push_back(exported);
        log.tiles_written += static_cast<uint32_t>(block_tiles(block));
        s.run_options.empty_first_tile = false;
        ++s.block_number;
    } else {
        log.last = {true, true, 0, 0, 0, mark.outcome().message()};
        log.failures.push_back(mark.outcome().message());
        // The output takes its own Enter back out of the recording, in step with the file.
        if (s.recording != nullptr && !to_output) s.recording->enter_failed();
    }
    draw_frame(s);
}

// The last block of this run leaves the file; the frame stays where it is.
void undo_block(Session& s) {
    ExportLog& log = s.exports;
    if (log.blocks.empty()) {
        log.notice = "nothing to undo: no block of this run is left";
        return;
    }
    const ExportedBlock standing = log.blocks.back();
    const ExportMark& mark = standing.mark;
    const std::string number = std::to_string(mark.number);
    // The export's text made again from the screen: the frame is off it meanwhile.
    erase_frame(s);
    const SelectionFrame at{mark.x, mark.y, mark.width, mark.height, 0};
    const TileBlock block = block_of(s, at, mark.number, mark.with_empty_tile);
    const std::string text = tile_block_text(s.screen, block);
    draw_frame(s);
    const Outcome undone = s.output != nullptr ? s.output->undo(mark, text) : Outcome::failure("no output is open");
    if (undone.failed()) {
        log.notice = "cannot undo block " + number + ": " + undone.message();
        log.undo_failures.push_back(log.notice);
        return;
    }
    log.blocks.pop_back();
    // Its tiles leave the run's, as far as they were counted.
    uint32_t left = standing.counted;
    if (block.empty_tile_first && left > 0) {
        log.tiles.remove(TileRows{});
        --left;
    }
    for_each_tile(s.screen, block, [&](const TileRows& rows) {
        if (left == 0) return false;
        --left;
        log.tiles.remove(rows);
        return true;
    });
    log.counted_tiles -= standing.counted;
    log.run_repeats -= standing.repeats;
    s.block_number = mark.number;
    log.numbers_used_up = false;
    // The empty tile went with it, so the next export writes it again.
    if (mark.with_empty_tile) s.run_options.empty_first_tile = true;
    log.tiles_written -= static_cast<uint32_t>(block_tiles(block));
    if (!log.last.failed) log.last = {};
    log.notice = "undid block " + number;
}

// Carries out a command of the key table; false when the loop should end.
bool carry_out(Session& s, Command command) {
    SelectionFrame& f = s.selection_frame;
    const SizeLimits& limits = s.size_limits;
    switch (command) {
        case Command::kExport: export_block(s); return true;
        case Command::kLeave: erase_frame(s); return false;
        case Command::kNextColour: f.colour = (f.colour + 1) % 16; repaint(s); return true;
        case Command::kPreviousColour: f.colour = (f.colour + 15) % 16; repaint(s); return true;
        case Command::kUp:
            if (f.y > 7) move_to(s, f.x, static_cast<uint16_t>(f.y - 8));
            return true;
        case Command::kLeft:
            if (f.x > 7) move_to(s, static_cast<uint16_t>(f.x - 8), f.y);
            return true;
        // The right and down moves stop before the picture's last tile; for
        // pictures of 8 pixels or more this is x < biWidth - 8 in 32 bits.
        case Command::kRight:
            if (uint32_t{f.x} + 8 < s.info_header.biWidth) move_to(s, static_cast<uint16_t>(f.x + 8), f.y);
            return true;
        case Command::kDown:
            if (uint32_t{f.y} + 8 < picture_height_magnitude(s.info_header)) {
                move_to(s, f.x, static_cast<uint16_t>(f.y + 8));
            }
            return true;
        case Command::kHigher: set_frame_geometry(s, f.width, grow(f.height, limits.height_limit), f.x, f.y); return true;
        case Command::kLower: set_frame_geometry(s, f.width, shrink(f.height, limits.height_limit), f.x, f.y); return true;
        case Command::kWider: set_frame_geometry(s, grow(f.width, limits.width_limit), f.height, f.x, f.y); return true;
        case Command::kNarrower: set_frame_geometry(s, shrink(f.width, limits.width_limit), f.height, f.x, f.y); return true;
        default: return true;  // the displays' own keys and what is no key do nothing here
    }
}

}  // namespace

uint16_t reachable_limit(uint16_t limit) {
    uint32_t tiles = (uint32_t{limit} + 7) / 8;
    return static_cast<uint16_t>(8 * std::clamp<uint32_t>(tiles, 1, 65528 / 8));
}

SelectionView selection_view(Session& s) {
    SelectionView view;
    const SelectionFrame& f = s.selection_frame;
    ExportLog& log = s.exports;
    view.x = f.x;
    view.y = f.y;
    view.width = f.width;
    view.height = f.height;
    view.colour = f.colour;
    view.width_limit = reachable_limit(s.size_limits.width_limit);
    view.height_limit = reachable_limit(s.size_limits.height_limit);
    view.picture_width = s.info_header.biWidth;
    view.picture_height = picture_height_magnitude(s.info_header);
    view.next_block = s.block_number;
    view.sprite_mode = s.run_options.sprite_mode;
    view.output_file = output_name(s);
    view.exported = log.last.done && !log.last.failed;
    view.last_block = log.last.block;
    view.last_width_tiles = log.last.width_tiles;
    view.last_height_tiles = log.last.height_tiles;
    if (log.last.failed) view.failure = log.last.failure;
    for (const ExportedBlock& block : log.blocks) {
        const ExportMark& m = block.mark;
        view.blocks.push_back({m.x, m.y, m.width, m.height, m.number});
    }
    view.tiles_written = log.tiles_written;
    view.notice = log.notice;
    view.empty_tile_pending = s.run_options.empty_first_tile;
    view.vram_budget = s.vram_budget;
    view.used_colours = s.used_colours;
    auto& cached = log.frame_repeats;
    const bool same_frame = cached.frame.x == f.x && cached.frame.y == f.y && cached.frame.width == f.width &&
                            cached.frame.height == f.height;
    if (!cached.valid || !same_frame || cached.blocks != log.blocks.size()) {
        uint32_t counted = 0;
        // The frame's own pixels, without its outline.
        erase_frame(s);
        cached.repeats = count_repeats(s, block_of(s, f, s.block_number, s.run_options.empty_first_tile), false, counted);
        draw_frame(s);
        cached = {true, f, log.blocks.size(), cached.repeats};
    }
    view.frame_repeats = cached.repeats;
    return view;
}

bool handle_key(Session& s, int code) {
    if (code == kUndoRequest) {
        undo_block(s);
        return true;
    }
    s.exports.notice.clear();
    if (code == kEndOfInput) code = key::kEsc;
    return carry_out(s, loop_command(code));
}

void run_key_loop(Session& s) {
    s.display.begin_selection();
    if (KeySource* own = s.display.key_source()) s.keyboard.use_source(own);
    reset_frame(s);
    // read_key blocks until a key comes: the loop never spins.
    const bool shown = s.display.shows_selection();
    do {
        if (shown) s.display.show_selection(selection_view(s));
    } while (handle_key(s, s.keyboard.read_key()));
    s.display.end_selection();
    s.keyboard.use_source(nullptr);
}

}  // namespace veltrin
