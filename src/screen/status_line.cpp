// Status line forms and the display's own keys.
#include "screen/status_line.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/key_table.h"
#include "genesis/sprites.h"
#include "screen/view.h"
#include "sys/files.h"

namespace veltrin {

namespace {

// Builds the status text from a selection as a list of items, each in four wordings from longest
// to shortest, and looks for the fullest wording that fits a width counted in characters.
// status_items gathers the figures and notes; status_line tries shorter and shorter pairs of
// levels on one line before cutting, while status_lines goes over to two lines rather than shorten
// the figures beside the notes. The VRAM warning leads the notes so that it can outlast the rest.
// Separately, take_screen_keys filters key codes and switches the display options that they
// control.
constexpr int kLevels = 4;  // 0: every word; 3: figures and little else

// One item of the status line in its forms, longest first. Prose (a
// failure's reason, a notice) may be cut short where the line ends; a
// figure never is, as a figure cut short would read as another.
struct Forms {
    Forms(std::string longest, std::string longer, std::string shorter, std::string shortest, bool is_prose = false)
        : text{std::move(longest), std::move(longer), std::move(shorter), std::move(shortest)}, prose(is_prose) {}
    const std::string& operator[](int level) const { return text[std::size_t(level)]; }
    std::array<std::string, kLevels> text;
    bool prose;
};

std::string n(uint32_t value) { return std::to_string(value); }

Forms same_forms(const std::string& text, bool prose = false) { return {text, text, text, text, prose}; }

std::string plural(uint32_t count, const char* one, const char* many) { return n(count) + " " + (count == 1 ? one : many); }

// How many tile columns (rows) of the frame reach past the picture's width
// (height): the tiles that hold colour 0 the picture does not have.
uint32_t tiles_past(uint32_t start, uint32_t length, uint32_t picture) {
    // A frame at 312, 32 long, over a 320 pixel picture ends at 344, so (344 - 320 + 7) / 8 = 3
    // tiles reach past. Rounding up counts a tile that is only partly outside.
    const uint32_t end = start + length;
    // Counting from the later of start and picture leaves out the gap before a frame that lies
    // wholly outside: start 336, length 16 gives 2, not 4.
    return end > picture ? (end - std::max(start, picture) + 7) / 8 : 0;
}

// When `warning` is set, notes.front() must be the VRAM warning, because status_line keeps that
// entry whole.
struct Items {
    std::vector<Forms> figures;  // the frame's figures and the file
    std::vector<Forms> notes;    // the VRAM warning first, when there is one
    bool warning = false;
};

// The frame's tiles that repeat others: how many, then each kind apart.
Forms repeat_forms(const RepeatCount& r) {
    const std::string total = n(r.total());
    std::vector<std::pair<uint32_t, const char*>> kinds = {{r.flip_h, "h"}, {r.flip_v, "v"}, {r.flip_hv, "hv"}};
    std::string words = r.same > 0 ? n(r.same) + " as they are" : "";
    for (const auto& [count, flip] : kinds) {
        if (count > 0) words += (words.empty() ? "" : ", ") + n(count) + " flipped " + flip;
    }
    std::string brief = r.same > 0 ? n(r.same) + " same" : "";
    if (r.flipped() > 0) brief += (brief.empty() ? "" : ", ") + n(r.flipped()) + " flipped";
    return {total + (r.total() == 1 ? " tile repeats (" : " tiles repeat (") + words + ")", total + " repeat (" + brief + ")",
            total + (r.total() == 1 ? " tile repeats" : " tiles repeat"), total + " repeat"};
}

// The tiles written against the budget, then what the frame would add; the
// part that passes the budget says by how much.
Forms vram_forms(const SelectionView& v, VramOver over, bool utf8) {
    const std::string dot = utf8 ? " \xC2\xB7 " : "; ", arrow = utf8 ? " \xE2\x86\x92 " : " -> ";
    const uint64_t written = v.tiles_written, frame = frame_vram_tiles(v), budget = v.vram_budget;
    const std::string counts = "VRAM " + n(v.tiles_written) + "/" + n(v.vram_budget);
    const std::string passed = over == VramOver::kWritten ? ", " + std::to_string(written - budget) + " over" : "";
    std::string adds = dot + "frame +" + std::to_string(frame);
    if (over == VramOver::kFrame) adds += arrow + std::to_string(written + frame - budget) + " over";
    const std::string brief = counts + passed + adds;
    return {counts + " tiles written" + passed + adds, brief, brief, brief};
}

Items status_items(const SelectionView& v, bool utf8, const StatusExtras& extras) {
    const std::string x = utf8 ? "\xC3\x97" : "x";
    const std::string arrow = utf8 ? " \xE2\x86\x92 " : " -> ";
    Items items;
    const uint32_t column = v.x / 8u, row = v.y / 8u;
    const std::string tile_at = "tile " + n(column) + "," + n(row);
    items.figures.push_back({"at " + n(v.x) + "," + n(v.y) + " (" + tile_at + ")", tile_at, tile_at, tile_at});
    const std::string tiles = n((v.width + 7u) / 8u) + x + n((v.height + 7u) / 8u);
    items.figures.push_back({tiles + " tiles (" + n(v.width) + x + n(v.height) + " px)", tiles + " tiles", tiles, tiles});
    items.figures.push_back(same_forms(v.sprite_mode ? "sprite" : "map"));
    const std::string next = n(v.next_block);
    items.figures.push_back({"next block " + next + arrow + v.output_file, "next block " + next + arrow + v.output_file,
                             "next " + next + arrow + v.output_file, "next " + next + arrow + file_name_of(v.output_file)});

    const VramOver over = vram_over(v);
    const Forms vram = vram_forms(v, over, utf8);
    if (over != VramOver::kNone) {
        items.notes.push_back(vram);
        items.warning = true;
    }
    if (!v.failure.empty()) {
        // The widest form is the line standard error gives at the end.
        const std::string& reason = v.failure;
        items.notes.push_back({kLinePrefix + reason, reason, reason, reason, true});
    } else if (v.exported) {
        const std::string block = n(v.last_block), size = n(v.last_width_tiles) + x + n(v.last_height_tiles);
        items.notes.push_back({"wrote block " + block + ": " + size + " tiles", "wrote block " + block + ": " + size,
                               "wrote " + block + ": " + size, "wrote " + block + ": " + size});
    }
    if (!v.notice.empty()) items.notes.push_back(same_forms(v.notice, true));
    // What the display's own keys switched on, before the figures: it is
    // what the picture shows.
    if (extras.genesis_colours) {
        const std::string& merges = extras.genesis_merges;
        const std::string which = merges.empty() ? "" : ": " + merges;
        items.notes.push_back({"Genesis colours on" + which, "Genesis colours" + which, "Genesis view" + which,
                               "Genesis view" + which});
    }
    if (extras.checkerboard) {
        items.notes.push_back({"colour 0 transparent: checkerboard", "colour 0 transparent", "checkerboard", "checkerboard"});
    }
    const uint32_t columns = tiles_past(v.x, v.width, v.picture_width);
    const uint32_t rows = tiles_past(v.y, v.height, v.picture_height);
    if (columns + rows > 0) {
        std::vector<std::string> counts, brief;
        if (columns > 0) counts.push_back(plural(columns, "tile column", "tile columns"));
        if (rows > 0) counts.push_back(plural(rows, "tile row", "tile rows"));
        if (columns > 0) brief.push_back(plural(columns, "col", "cols"));
        if (rows > 0) brief.push_back(plural(rows, "row", "rows"));
        const std::string all = counts.size() == 2 ? counts[0] + ", " + counts[1] : counts[0];
        const std::string few = brief.size() == 2 ? brief[0] + " " + brief[1] : brief[0];
        items.notes.push_back({"past the picture: " + all + " of colour 0", "past the edge: " + few,
                               "past edge " + few, "past edge " + few});
    }
    if (v.sprite_mode) {
        const auto sprites = static_cast<uint32_t>(frame_sprites(v).size());
        items.notes.push_back(same_forms(plural(sprites, "sprite", "sprites")));
    }
    if (extras.drag_cut) {
        const std::string most = n(v.width_limit) + x + n(v.height_limit);
        items.notes.push_back({"a sprite frame stops at " + most + " px; VELTRIN_SPRITES=pieces lets it grow to the picture",
                               "sprites stop at " + most + " (VELTRIN_SPRITES=pieces)", "stops at " + most,
                               "stops at " + most});
    }
    if (extras.animation.on) {
        const auto& a = extras.animation;
        const std::string rate = n(a.fps) + " fps";
        if (a.frames == 0) {
            const std::string size = n(v.width) + x + n(v.height);
            items.notes.push_back({"playing: no block of " + size + " px yet", "no block of " + size + " to play",
                                   "nothing to play", "nothing to play"});
        } else {
            const std::string which = n(static_cast<uint32_t>(a.frame + 1)) + "/" + n(static_cast<uint32_t>(a.frames));
            items.notes.push_back({"playing block " + which + " at " + rate + " ([ ] rate, a stops)",
                                   "playing " + which + " at " + rate, "play " + which + " " + rate,
                                   "play " + which});
        }
    }
    if (v.frame_repeats.total() > 0) items.notes.push_back(repeat_forms(v.frame_repeats));
    if (over == VramOver::kNone) items.notes.push_back(vram);
    // The entries the Genesis shows as one, named with the preview off too.
    if (!extras.genesis_colours && !extras.genesis_merges.empty()) {
        const std::string& merges = extras.genesis_merges;
        items.notes.push_back({"Genesis merges " + merges, "Genesis merges " + merges, "Genesis: " + merges,
                               "Genesis: " + merges});
    }
    if (extras.zoom > 0) items.notes.push_back(same_forms("zoom " + x + n(uint32_t(extras.zoom))));
    items.notes.push_back(same_forms("? keys"));
    return items;
}

std::string join(const std::vector<Forms>& items, int level, const char* between) {
    std::string line;
    for (const Forms& item : items) {
        // The separator goes in only once there is text, so the line does not begin with one.
        if (!line.empty()) line += between;
        line += item[level];
    }
    return line;
}

const char* spacing(int level) { return level == kLevels - 1 ? " " : "  "; }

// The whole line with the figures at `figures` and the notes at `notes`.
std::string one_line(const Items& items, int figures, int notes) {
    // The bars appear only when both groups are at full length; after that, spaces alone divide
    // the items, and the gap between the groups follows the figures' level.
    const bool longest = figures == 0 && notes == 0;
    const char* between = longest ? "  |  " : spacing(figures);
    return join(items.figures, figures, spacing(figures)) + between +
           join(items.notes, notes, longest ? "  |  " : spacing(notes));
}

// The steps from the longest line to the shortest: the notes give up their
// words first, then the figures theirs.
constexpr std::array<std::array<int, 2>, 7> kSteps{{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}}};

// The text cut to `width` characters.
std::string cut(const std::string& text, uint32_t width) {
    std::string out;
    uint32_t characters = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only a character's first byte
        // is counted and can end the loop. No character is split: "8×8" cut to 2 keeps "8" and
        // both bytes of "×".
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > width) break;
        out += c;
    }
    return out;
}

// As many of the items, from the first, as `width` holds in their
// shortest forms after `line`. Where the next does not fit, prose is cut at
// the line's end, and so is the first item of a line that holds nothing
// else; a figure beside others gives way whole.
std::string fill(std::string line, const std::vector<Forms>& items, uint32_t width, bool cut_first = true) {
    const char* between = spacing(kLevels - 1);
    for (const Forms& item : items) {
        const std::string longer = line.empty() ? item[kLevels - 1] : line + between + item[kLevels - 1];
        if (text_width(longer) <= width) {
            line = longer;
            continue;
        }
        const bool cut_here = line.empty() ? cut_first : item.prose && text_width(line) + 10 < width;
        return cut_here ? cut(longer, width) : line;
    }
    return line;
}

std::string longest_fitting(const std::vector<Forms>& items, uint32_t width) {
    for (int level = 0; level < kLevels; ++level) {
        std::string line = join(items, level, spacing(level));
        if (text_width(line) <= width) return line;
    }
    return fill("", items, width);
}

// The items at `level` on lines of `width`, each item whole on one line.
std::vector<std::string> wrapped(const std::vector<Forms>& items, int level, uint32_t width) {
    std::vector<std::string> lines;
    for (const Forms& item : items) {
        if (!lines.empty() && text_width(lines.back()) + 2 + text_width(item[level]) <= width) {
            lines.back() += spacing(level) + item[level];
        } else {
            lines.push_back(item[level]);
        }
    }
    return lines;
}

}  // namespace

std::size_t text_width(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte, the same rule cut uses, so a text
    // cut to a width also measures within it.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

uint32_t frame_vram_tiles(const SelectionView& v) {
    if (v.frame_new_tiles >= 0) return static_cast<uint32_t>(v.frame_new_tiles);
    return ((v.width + 7u) / 8u) * ((v.height + 7u) / 8u) + (v.empty_tile_pending ? 1u : 0u);
}

VramOver vram_over(const SelectionView& v) {
    if (v.tiles_written > v.vram_budget) return VramOver::kWritten;
    return uint64_t{v.tiles_written} + frame_vram_tiles(v) > v.vram_budget ? VramOver::kFrame : VramOver::kNone;
}

std::string status_line(const SelectionView& v, bool utf8, uint32_t width, const StatusExtras& extras) {
    const Items items = status_items(v, utf8, extras);
    if (width == 0) return one_line(items, 0, 0);
    for (const auto& [figures, notes] : kSteps) {
        std::string line = one_line(items, figures, notes);
        if (text_width(line) <= width) return line;
    }
    const char* between = spacing(kLevels - 1);
    if (!items.warning) {
        const std::string figures = fill("", items.figures, width);
        return text_width(figures) < width ? fill(figures, items.notes, width) : figures;
    }
    // The warning stays whole: the figures before it give way.
    const std::string& warning = items.notes.front()[kLevels - 1];
    const std::size_t room = width > text_width(warning) ? width - text_width(warning) - 1 : 0;
    if (room == 0) return cut(warning, width);
    const std::string figures = fill("", items.figures, uint32_t(room), false);
    if (figures.empty()) return fill(warning, {items.notes.begin() + 1, items.notes.end()}, width);
    const std::vector<Forms> rest(items.notes.begin() + 1, items.notes.end());
    return fill(figures + between + warning, rest, width);
}

std::vector<std::string> status_lines(const SelectionView& v, bool utf8, uint32_t width, const StatusExtras& extras) {
    const Items items = status_items(v, utf8, extras);
    for (const auto& [figures, notes] : kSteps) {
        if (figures > 0) break;
        std::string line = one_line(items, figures, notes);
        if (text_width(line) <= width) return {line};
    }
    std::vector<std::string> lines = {longest_fitting(items.figures, width)};
    // The notes on one line in any form before two in longer ones: each line
    // takes room from the picture.
    for (int lines_of_notes = 1; lines_of_notes <= 2; ++lines_of_notes) {
        for (int level = 0; level < kLevels; ++level) {
            std::vector<std::string> notes = wrapped(items.notes, level, width);
            const bool fits = std::all_of(notes.begin(), notes.end(), [&](const std::string& line) { return text_width(line) <= width; });
            if (!fits || notes.size() > std::size_t(lines_of_notes)) continue;
            lines.insert(lines.end(), notes.begin(), notes.end());
            return lines;
        }
    }
    // What two lines cannot hold gives way from the end.
    const std::vector<std::string> notes = wrapped(items.notes, kLevels - 1, width);
    for (std::size_t i = 0; i < notes.size() && i < 2; ++i) lines.push_back(cut(notes[i], width));
    return lines;
}

}  // namespace veltrin
