// The key table's commands and the loop over the keys.
#include "selection/key_loop.h"

#include <algorithm>
#include <string>

#include "console/key_codes.h"
#include "console/key_table.h"
#include "output/laid_out_block.h"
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

// How the output's blocks are laid out: the default, a name table or pieces.
BlockLayout layout_of(const Session& s) {
    if (s.output == nullptr) return BlockLayout::kTiles;
    if (s.output->switches().unique_tiles) return BlockLayout::kNameTable;
    if (s.output->switches().sprite_pieces) return BlockLayout::kPieces;
    return BlockLayout::kTiles;
}

// A block laid out for the console after the file's `file_tiles` tiles
// (with a name table, `held`).
LaidOutBlock lay_out(const Session& s, const TileBlock& block, const UniqueTiles& held, uint64_t file_tiles) {
    return layout_of(s) == BlockLayout::kNameTable ? lay_out_name_table(s.screen, block, held, file_tiles)
                                                   : lay_out_pieces(s.screen, block, file_tiles);
}

// Why a laid-out block cannot be written: a tile index its words cannot hold.
std::string index_refusal(const LaidOutBlock& layout, uint16_t number) {
    if (layout.index_limit == kNameTableTiles) {
        return "block " + std::to_string(number) + " would need tile " + std::to_string(layout.index_past_limit) +
               ", past the 2047 a name-table entry's 11 bits index (VELTRIN_TILES=unique); block " +
               std::to_string(number) + " was not written";
    }
    return "block " + std::to_string(number) + " would start a piece at tile " + std::to_string(layout.index_past_limit) +
           ", past the 65535 its table's words hold (VELTRIN_SPRITES=pieces); block " + std::to_string(number) +
           " was not written";
}

void export_block(Session& s) {
    erase_frame(s);
    ExportLog& log = s.exports;
    const uint16_t number = s.block_number;
    const SelectionFrame& f = s.selection_frame;
    const TileBlock block = block_of(s, f, number, s.run_options.empty_first_tile);
    Expected<ExportMark> mark = Outcome::failure("cannot write '" + output_name(s) + "': no output is open");
    uint64_t tiles_added = block_tiles(block);
    if (log.numbers_used_up) {
        mark = Outcome::failure("cannot write '" + output_name(s) + "': it holds 65536 blocks, the most whose labels differ");
    } else if (s.output != nullptr) {
        ExportMark facts;
        facts.number = number;
        facts.x = f.x;
        facts.y = f.y;
        facts.width = f.width;
        facts.height = f.height;
        facts.sprite_order = block.sprite_order;
        facts.with_empty_tile = block.empty_tile_first;
        if (layout_of(s) == BlockLayout::kTiles) {
            TileBlockSource source(s.screen, block);
            mark = s.output->append(source, source.size(), source.head(), facts);
        } else {
            const LaidOutBlock layout = lay_out(s, block, s.output->tiles(), s.output->file_tiles());
            if (!layout.fits()) {
                mark = Outcome::failure("cannot write '" + output_name(s) + "': " + index_refusal(layout, number));
            } else {
                LaidOutBlockSource source(s.screen, block, layout);
                mark = s.output->append(source, source.size(), source.head(), facts, layout.shape, layout.added);
                if (layout.shape.layout == BlockLayout::kNameTable) tiles_added = layout.added.size();
            }
        }
    }
    if (mark.ok()) {
        if (number == 0xFFFF) log.numbers_used_up = true;
        log.last = {true, false, number, static_cast<uint16_t>(f.width / 8), static_cast<uint16_t>(f.height / 8), {}};
        ExportedBlock exported{mark.value(), {}, 0};
        exported.repeats = count_repeats(s, block, true, exported.counted);
        exported.tiles_added = static_cast<uint32_t>(tiles_added);
        log.blocks.push_back(exported);
        log.tiles_written += static_cast<uint32_t>(tiles_added);
        if (s.recording != nullptr) s.recording->enter_exported();
        s.run_options.empty_first_tile = false;
        ++s.block_number;
    } else {
        log.last = {true, true, 0, 0, 0, mark.outcome().message()};
        log.failures.push_back(mark.outcome().message());
        if (s.recording != nullptr) s.recording->enter_failed();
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
    const std::string text = layout_of(s) == BlockLayout::kTiles
                                 ? tile_block_text(s.screen, block)
                                 : laid_out_block_text(s.screen, block,
                                                       lay_out(s, block, s.output->tiles_before_last_block(),
                                                               s.output->file_tiles_before_last_block()));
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
    log.tiles_written -= standing.tiles_added;
    if (!log.last.failed) log.last = {};
    log.notice = "undid block " + number;
    if (s.recording != nullptr) s.recording->block_undone();
}

// "r" or "f" at the sprite-mode limit of a picture wider or higher than it:
// the key rules wrap to one tile, and the notice says what lets it grow.
void note_sprite_limit(Session& s, uint16_t side, uint16_t limit, uint32_t picture, const char* which) {
    if (!s.run_options.sprite_mode || layout_of(s) == BlockLayout::kPieces) return;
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
        case Command::kHigher:
            note_sprite_limit(s, f.height, limits.height_limit, picture_height_magnitude(s.info_header), "high");
            set_frame_geometry(s, f.width, grow(f.height, limits.height_limit), f.x, f.y);
            return true;
        case Command::kLower: set_frame_geometry(s, f.width, shrink(f.height, limits.height_limit), f.x, f.y); return true;
        case Command::kWider:
            note_sprite_limit(s, f.width, limits.width_limit, s.info_header.biWidth, "wide");
            set_frame_geometry(s, grow(f.width, limits.width_limit), f.height, f.x, f.y);
            return true;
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
    view.sprite_pieces = layout_of(s) == BlockLayout::kPieces;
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
    if (layout_of(s) == BlockLayout::kNameTable) {
        auto& adds = log.frame_new_tiles;
        const bool same = adds.frame.x == f.x && adds.frame.y == f.y && adds.frame.width == f.width &&
                          adds.frame.height == f.height && adds.empty_tile == s.run_options.empty_first_tile;
        if (!adds.valid || !same || adds.blocks != log.blocks.size()) {
            erase_frame(s);
            const TileBlock block = block_of(s, f, s.block_number, s.run_options.empty_first_tile);
            const LaidOutBlock layout = lay_out(s, block, s.output->tiles(), s.output->file_tiles());
            draw_frame(s);
            adds = {true, f, log.blocks.size(), s.run_options.empty_first_tile, static_cast<int64_t>(layout.added.size())};
        }
        view.frame_new_tiles = adds.tiles;
    }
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
