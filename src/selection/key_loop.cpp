// The key table's commands and the loop over the keys.
#include "selection/key_loop.h"

#include <algorithm>
#include <string>

#include "console/key_codes.h"
#include "console/key_table.h"
#include "output/tile_export.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

// "r" and "f": one tile more, and back to one tile after the limit.
uint16_t grow(uint16_t side, uint16_t limit) {
    return side >= reachable_limit(limit) ? 8 : static_cast<uint16_t>(side + 8);
}
// "t" and "g": one tile less, and from one tile to the limit.
uint16_t shrink(uint16_t side, uint16_t limit) {
    return side <= 8 ? reachable_limit(limit) : static_cast<uint16_t>(side - 8);
}

std::string output_name(const Session& s) { return s.output != nullptr ? s.output->path() : s.base_name.output_file(); }

// What the output holds; a session without one holds nothing.
const OutputRecord& record(const Session& s) {
    static const OutputRecord none;
    return s.output != nullptr ? s.output->record() : none;
}

PixelRect frame_rect(const SelectionFrame& f) { return {f.x, f.y, f.width, f.height}; }

// The block an export of the frame would write now.
TileBlock frame_block(const Session& s) {
    if (s.output != nullptr) return s.output->block_for(frame_rect(s.selection_frame));
    const SelectionFrame& f = s.selection_frame;
    return {f.x, f.y, f.width, f.height, 0, s.run_options.sprite_mode, false, s.base_name.name, s.syntax};
}

// How the block's tiles repeat the run's earlier ones and each other; with
// `keep` they join the run's tiles. A run without a display shows no repeat
// figures, so its exports count none.
RepeatCount count_repeats(Session& s, const TileBlock& block, bool keep) {
    ExportLog& log = s.exports;
    if (!s.display.shows_selection()) return {};
    TileSet frame;
    // With `keep` the block's earlier tiles are the run's by now.
    const auto tiles = std::size_t(block_tiles(block));
    TileFeed feed = keep ? TileFeed(log.tiles, tiles) : TileFeed(frame, tiles, &log.tiles);
    if (block.empty_tile_first) feed.add(TileRows{});
    for_each_tile(s.screen, block, [&](const TileRows& rows) {
        feed.add(rows);
        return true;
    });
    const RepeatCount count = feed.finish();
    if (keep) log.run_repeats += count;
    return count;
}

void export_block(Session& s) {
    ExportLog& log = s.exports;
    const SelectionFrame& f = s.selection_frame;
    const std::size_t standing = record(s).run_blocks.size();
    Outcome exported = Outcome::failure("cannot write '" + output_name(s) + "': no output is open");
    if (!s.screen.area_as_read()) {
        // The lease on the picture ran out while the run was stopped (Ctrl+Z)
        // and another program changed it: what the screen holds is not what was read.
        exported = Outcome::failure("'" + s.picture + "' was changed by another program while this run was stopped; block " +
                                    std::to_string(record(s).next_block()) +
                                    " was not written, as the picture is no longer the one read");
    } else if (s.output != nullptr) {
        // The output keeps the recording's Enter in step with the file.
        exported = s.output->export_frame(s.screen, frame_rect(f));
    }
    if (s.recording != nullptr && (s.output == nullptr || !s.screen.area_as_read())) s.recording->enter_failed();
    // A block in the file counts its tiles, even when what followed its write failed.
    if (record(s).run_blocks.size() > standing) {
        log.outlines_stale = true;
        log.blocks.push_back(count_repeats(s, s.output->block_of(record(s).run_blocks.back()), true));
    }
    if (exported.ok()) {
        const uint16_t number = record(s).run_blocks.back().number;
        log.last = {true, false, number, static_cast<uint16_t>(f.width / 8), static_cast<uint16_t>(f.height / 8), {}};
    } else {
        log.last = {true, true, 0, 0, 0, exported.message()};
        log.failures.push_back(exported.message());
    }
}

// The last block of this run leaves the file; the frame stays where it is.
void undo_block(Session& s) {
    ExportLog& log = s.exports;
    const std::vector<RunBlock>& standing = record(s).run_blocks;
    if (standing.empty()) {
        log.notice = "nothing to undo: no block of this run is left";
        return;
    }
    const std::string number = std::to_string(standing.back().number);
    const Outcome undone = s.output->undo_last(s.screen);
    if (undone.failed()) {
        log.notice = "cannot undo block " + number + ": " + undone.message();
        log.undo_failures.push_back(log.notice);
        return;
    }
    log.run_repeats -= log.blocks.back();
    log.blocks.pop_back();
    log.outlines_stale = true;
    // The run's tiles are a set of hashes, which takes none back: it is made
    // again from the blocks that stay.
    log.tiles.clear();
    if (s.display.shows_selection()) {
        TileFeed feed(log.tiles, record(s).tiles_written);
        for (const RunBlock& kept : record(s).run_blocks) {
            const TileBlock block = s.output->block_of(kept);
            if (block.empty_tile_first) feed.add(TileRows{});
            for_each_tile(s.screen, block, [&](const TileRows& rows) {
                feed.add(rows);
                return true;
            });
        }
        feed.finish();
    }
    if (!log.last.failed) log.last = {};
    log.notice = "undid block " + number;
}

// Whether the output's sprite blocks are cut in pieces (VELTRIN_SPRITES=pieces).
bool sprite_pieces(const Session& s) { return s.output != nullptr && s.output->switches().sprite_pieces; }

// "r" or "f" at the sprite-mode limit of a picture wider or higher than it:
// the key rules wrap to one tile, and the notice says what lets it grow.
void note_sprite_limit(Session& s, uint16_t side, uint16_t limit, uint32_t picture, const char* which) {
    if (!s.run_options.sprite_mode || sprite_pieces(s)) return;
    if (side < reachable_limit(limit) || picture <= limit) return;
    s.exports.notice = std::string("a sprite frame stops at ") + std::to_string(reachable_limit(limit)) + " pixels " +
                       which + "; VELTRIN_SPRITES=pieces lets it grow to the whole picture";
}

// Carries out a command of the key table; false when the loop should end.
bool carry_out(Session& s, Command command) {
    SelectionFrame& f = s.selection_frame;
    const SizeLimits& limits = s.size_limits;
    switch (command) {
        case Command::kExport: export_block(s); return true;
        case Command::kUndo: undo_block(s); return true;
        case Command::kLeave: return false;
        case Command::kNextColour: f.colour = (f.colour + 1) % 16; return true;
        case Command::kPreviousColour: f.colour = (f.colour + 15) % 16; return true;
        case Command::kUp:
            if (f.y > 7) f.y = static_cast<uint16_t>(f.y - 8);
            return true;
        case Command::kLeft:
            if (f.x > 7) f.x = static_cast<uint16_t>(f.x - 8);
            return true;
        // The right and down moves stop before the picture's last tile; for
        // pictures of 8 pixels or more this is x < biWidth - 8 in 32 bits.
        case Command::kRight:
            if (uint32_t{f.x} + 8 < s.info_header.biWidth) f.x = static_cast<uint16_t>(f.x + 8);
            return true;
        case Command::kDown:
            if (uint32_t{f.y} + 8 < picture_height_magnitude(s.info_header)) f.y = static_cast<uint16_t>(f.y + 8);
            return true;
        case Command::kHigher:
            note_sprite_limit(s, f.height, limits.height_limit, picture_height_magnitude(s.info_header), "high");
            f.height = grow(f.height, limits.height_limit);
            return true;
        case Command::kLower: f.height = shrink(f.height, limits.height_limit); return true;
        case Command::kWider:
            note_sprite_limit(s, f.width, limits.width_limit, s.info_header.biWidth, "wide");
            f.width = grow(f.width, limits.width_limit);
            return true;
        case Command::kNarrower: f.width = shrink(f.width, limits.width_limit); return true;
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
    view.dots = {f.x, f.y, f.width, f.height, f.colour};
    view.width_limit = reachable_limit(s.size_limits.width_limit);
    view.height_limit = reachable_limit(s.size_limits.height_limit);
    view.picture_width = s.info_header.biWidth;
    view.picture_height = picture_height_magnitude(s.info_header);
    const OutputRecord& held = record(s);
    view.next_block = held.next_block();
    view.sprite_mode = s.run_options.sprite_mode;
    view.sprite_pieces = sprite_pieces(s);
    view.output_file = output_name(s);
    view.exported = log.last.done && !log.last.failed;
    view.last_block = log.last.block;
    view.last_width_tiles = log.last.width_tiles;
    view.last_height_tiles = log.last.height_tiles;
    if (log.last.failed) view.failure = log.last.failure;
    if (log.outlines_stale) {
        std::vector<BlockOutline> outlines;
        outlines.reserve(held.run_blocks.size());
        for (const RunBlock& block : held.run_blocks) {
            const PixelRect& r = block.frame;
            outlines.push_back({r.x, r.y, r.width, r.height, block.number});
        }
        log.outlines = std::move(outlines);
        log.outlines_stale = false;
    }
    view.blocks = log.outlines;
    view.tiles_written = held.tiles_written;
    view.notice = log.notice;
    view.empty_tile_pending = held.empty_tile_due;
    view.vram_budget = s.vram_budget;
    view.used_colours = s.used_colours;
    auto& cached = log.frame_repeats;
    const bool same_frame = cached.frame.x == f.x && cached.frame.y == f.y && cached.frame.width == f.width &&
                            cached.frame.height == f.height;
    if (!cached.valid || !same_frame || cached.blocks != log.blocks.size()) {
        cached.repeats = count_repeats(s, frame_block(s), false);
        cached = {true, f, log.blocks.size(), cached.repeats};
    }
    view.frame_repeats = cached.repeats;
    if (s.output != nullptr && s.output->switches().unique_tiles) {
        auto& adds = log.frame_new_tiles;
        const uint64_t end = held.run_blocks.empty() ? 0 : held.run_blocks.back().end;
        const bool same = adds.frame.x == f.x && adds.frame.y == f.y && adds.frame.width == f.width &&
                          adds.frame.height == f.height && adds.empty_tile == held.empty_tile_due;
        if (!adds.valid || !same || adds.blocks != held.blocks || adds.end != end) {
            adds = {true, f, held.blocks, end, held.empty_tile_due, s.output->tiles_frame_adds(s.screen, frame_rect(f))};
        }
        view.frame_new_tiles = adds.tiles;
    }
    return view;
}

bool handle_key(Session& s, int code) {
    // A display's "u" comes as the undo request: a script's "u" is no key.
    if (code == kUndoRequest) return carry_out(s, Command::kUndo);
    s.exports.notice.clear();
    if (code == kEndOfInput) code = key::kEsc;
    return carry_out(s, loop_command(code));
}

KeyLoopEnd run_key_loop(Session& s) {
    s.display.begin_selection();
    if (KeySource* own = s.display.key_source()) s.keyboard.use_source(own);
    s.selection_frame = kStartFrame;
    // read_key blocks until a key comes: the loop never spins.
    const bool shown = s.display.shows_selection();
    // A replay's keys are one scripted stretch: nothing shown or synced key
    // by key; the output is on the disk once, before the first live key.
    bool stretch = s.keyboard.replaying() && s.output != nullptr;
    if (stretch) s.output->write_durably(false);
    do {
        if (stretch && !s.keyboard.replaying()) {
            stretch = false;
            s.output->write_durably(shown);
            if (Outcome settled = s.output->settle(); settled.failed()) s.exports.failures.push_back(settled.message());
        }
        if (shown && !stretch) s.display.show_selection(selection_view(s));
    } while (handle_key(s, s.keyboard.read_key()));
    s.display.end_selection();
    s.keyboard.use_source(nullptr);
    return {s.exports.failures, s.exports.undo_failures, s.exports.run_repeats};
}

}  // namespace veltrin
