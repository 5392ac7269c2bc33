// A reader of NAME.s that shares nothing with the program's: lines, labels, numbers.
#include "support/tile_readback.h"

#include <map>

#include "support/bmp_builder.h"

namespace readback {

namespace {

// The lines are views into `text`, which must outlive them. A newline at the very end adds no
// empty line, but empty lines in between are kept: "a\n\nb" gives three.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// "$1F" or "0x1F".
bool number(std::string_view word, unsigned long& value) {
    // A prefix is required and at least one digit must follow it, so "12" and "$" are both
    // refused. Digits of either case count, as palette words may be lower case and tile rows upper
    // case.
    if (word.starts_with("$")) word.remove_prefix(1);
    else if (word.starts_with("0x")) word.remove_prefix(2);
    else return false;
    if (word.empty()) return false;
    value = 0;
    for (char c : word) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// The words of a "\tdc.w\t..." or "\tdc.l\t..." line; false for another line.
bool words(std::string_view line, std::string_view directive, std::vector<unsigned long>& out) {
    // Cleared first, so a line without the directive leaves no values from the line before.
    out.clear();
    std::string start = "\t";
    start.append(directive).append("\t");
    // Searched for anywhere in the line, because a size stands behind its label:
    // "_LOGO0_HSize:\tdc.w\t$4".
    const std::size_t at = line.find(start);
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at + start.size());
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        unsigned long value = 0;
        // For the last word `comma` is npos, and substr takes all that is left.
        if (!number(rest.substr(0, comma), value)) return false;
        out.push_back(value);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return !out.empty();
}

}  // namespace

// Walks the lines with one piece of state, `in`: a label chooses what the following lines mean,
// and each line after it is read accordingly. Reading goes on after an error, so callers must look
// at `error` before they use the rest.
Output read_output(std::string_view text, std::string_view label_text) {
    Output out;
    const std::string label(label_text);
    enum class In { kNothing, kPalette, kTiles, kMap, kPieces } in = In::kNothing;
    Block* block = nullptr;
    std::vector<unsigned long> values;
    // Collects pixels over eight lines, until 64 make a whole tile.
    Tile tile;
    std::map<unsigned, std::size_t> by_number;
    auto fail = [&](std::size_t line, const std::string& why) {
        // Keeps the first error, as later ones often follow from it.
        if (out.error.empty()) out.error = "line " + std::to_string(line + 1) + ": " + why;
    };
    // Finds a block by its number or adds it, so the size labels and the tile label of one block
    // can come in any order.
    auto block_for = [&](unsigned n) -> Block* {
        auto found = by_number.find(n);
        if (found == by_number.end()) {
            found = by_number.emplace(n, out.blocks.size()).first;
            out.blocks.push_back({});
            out.blocks.back().number = n;
        }
        // The pointer holds until another block is added, as push_back may move them all. Size
        // labels can add one, but they also set kNothing, so `block` is not used again before a
        // later label sets it.
        return &out.blocks[found->second];
    };
    // "_LABELn" + suffix, n back.
    auto block_label = [&](std::string_view name, std::string_view suffix, unsigned& n) {
        const std::string head = "_" + label;
        if (!name.starts_with(head) || !name.ends_with(suffix)) return false;
        const std::string_view digits = name.substr(head.size(), name.size() - head.size() - suffix.size());
        // Only digits may stand between the label and the suffix. With an empty suffix this keeps
        // "_LOGO0_Other" from passing as the tiles of block 0.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        n = static_cast<unsigned>(std::stoul(std::string(digits)));
        return true;
    };
    const std::vector<std::string_view> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line.starts_with("*") || line.starts_with("\t.globl") || line.starts_with("\t.weak")) continue;
        const std::size_t colon = line.find(':');
        if (!line.starts_with("\t") && colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon);
            unsigned n = 0;
            if (name == "_pal_" + label) {
                in = In::kPalette;
            } else if (name == "_Empty_Tile") {
                // The index the coming tile will get. With `block` null that tile enters the
                // common list but counts for no block.
                out.empty_tile = out.tiles.size();
                in = In::kTiles;
                block = nullptr;
            } else if (block_label(name, "_HSize", n) || block_label(name, "_VSize", n)) {
                if (!words(line, "dc.w", values) || values.size() != 1) fail(i, "a size without its word");
                else if (name.ends_with("_HSize")) block_for(n)->width_tiles = static_cast<unsigned>(values[0]);
                else block_for(n)->height_tiles = static_cast<unsigned>(values[0]);
                in = In::kNothing;
            } else if (block_label(name, "_Map", n)) {
                block = block_for(n);
                // Makes the map present even if no words follow, so rebuild() and the table check
                // see a block with a map.
                block->map.emplace();
                in = In::kMap;
            } else if (block_label(name, "_Pieces", n)) {
                block = block_for(n);
                block->pieces.emplace();
                in = In::kPieces;
            } else if (block_label(name, "", n)) {
                block = block_for(n);
                // Tiles are numbered through the whole file, so a block starts at the count read
                // so far.
                block->first_tile = out.tiles.size();
                in = In::kTiles;
            } else {
                fail(i, "a label of no block: " + std::string(name));
            }
            continue;
        }
        switch (in) {
            case In::kPalette:
                if (!words(line, "dc.w", values)) fail(i, "not a colour word");
                for (unsigned long v : values) out.palette.push_back(static_cast<uint16_t>(v));
                break;
            case In::kTiles:
                if (!words(line, "dc.l", values) || values.size() != 1) {
                    fail(i, "not a tile row");
                    break;
                }
                // The highest nibble is the leftmost pixel: 0x12345678 gives 1, 2, 3 and so on up
                // to 8.
                for (int k = 7; k >= 0; --k) tile.push_back(static_cast<uint8_t>(values[0] >> (4 * k) & 15));
                if (tile.size() == 64) {
                    out.tiles.push_back(tile);
                    tile.clear();
                    if (block != nullptr) ++block->tiles;
                }
                break;
            case In::kMap:
                if (!words(line, "dc.w", values)) fail(i, "not name-table words");
                for (unsigned long v : values) block->map->push_back(static_cast<uint16_t>(v));
                break;
            case In::kPieces:
                // Four words make a piece, a line with a single word is passed over, and other
                // counts are errors.
                if (!words(line, "dc.w", values)) {
                    fail(i, "not a piece");
                } else if (values.size() == 4) {
                    // The third word packs two sizes, each stored less one: 6 gives 2 from the
                    // bits above the lowest two and 3 from those two.
                    block->pieces->push_back({static_cast<unsigned>(values[0]), static_cast<unsigned>(values[1]),
                                              static_cast<unsigned>((values[2] >> 2) + 1),
                                              static_cast<unsigned>((values[2] & 3) + 1), static_cast<unsigned>(values[3])});
                } else if (values.size() != 1) {
                    fail(i, "a piece of other than four words");
                }
                break;
            case In::kNothing: fail(i, "a line outside any label"); break;
        }
    }
    // Left-over pixels mean the rows did not add up to whole tiles; this message replaces an
    // earlier one.
    if (!tile.empty()) out.error = "a tile cut short";
    if (out.palette.size() != 16 && out.error.empty()) out.error = "no palette of 16 colours";
    return out;
}

// Draws a block back into pixels, row by row from the top, in a picture of width_tiles * 8 by
// height_tiles * 8. A map is used if there is one, then pieces, then the plain tile order that
// `sprite` selects.
std::vector<uint8_t> rebuild(const Output& output, const Block& block, bool sprite) {
    const unsigned w = block.width_tiles, h = block.height_tiles;
    // Tile pixels are 0 to 15, so 0xFF cannot be mistaken for a drawn one.
    std::vector<uint8_t> pixels(std::size_t{w} * h * 64, 0xFF);  // 0xFF: a pixel nothing drew
    auto put = [&](unsigned column, unsigned row, std::size_t index, bool hflip, bool vflip) {
        // A tile or place out of range is left undrawn, and the 0xFF that remains makes the
        // comparison with the picture fail.
        if (index >= output.tiles.size() || column >= w || row >= h) return;
        const Tile& t = output.tiles[index];
        for (unsigned y = 0; y < 8; ++y) {
            for (unsigned x = 0; x < 8; ++x) {
                // A flip reads the tile from its far side: with hflip, x = 0 takes column 7.
                const unsigned sx = hflip ? 7 - x : x, sy = vflip ? 7 - y : y;
                // The target counts in pixels: with w = 2, column 1, row 0, y = 1 and x = 0 it is
                // 1 * 16 + 8 = 24.
                pixels[(std::size_t{row} * 8 + y) * w * 8 + column * 8 + x] = t[sy * 8 + sx];
            }
        }
    };
    if (block.map) {
        for (std::size_t i = 0; i < block.map->size(); ++i) {
            // The low 11 bits are the tile's index in the file, bit 11 mirrors it left to right
            // and bit 12 top to bottom: 0x0803 is tile 3 mirrored left to right.
            const uint16_t e = (*block.map)[i];
            put(static_cast<unsigned>(i % w), static_cast<unsigned>(i / w), e & 0x7FF, (e >> 11 & 1) != 0, (e >> 12 & 1) != 0);
        }
    } else if (block.pieces) {
        for (const Piece& p : *block.pieces) {
            // Tiles of a piece run down its columns: in one 3 tiles high, i = 4 lands in its
            // column 1, row 1. The piece's place is in pixels, hence the division by 8.
            for (unsigned i = 0; i < p.width * p.height; ++i) {
                put(p.x / 8 + i / p.height, p.y / 8 + i % p.height, p.first_tile + i, false, false);
            }
        }
    } else {
        for (std::size_t i = 0; i < block.tiles; ++i) {
            // For a block 2 wide and 3 high, i = 4 is column 1, row 1 as a sprite, but column 0,
            // row 2 as a map.
            const unsigned column = static_cast<unsigned>(sprite ? i / h : i % w);
            const unsigned row = static_cast<unsigned>(sprite ? i % h : i / w);
            put(column, row, block.first_tile + i, false, false);
        }
    }
    return pixels;
}

namespace {

// "#define NAME VALUE" lines.
std::map<std::string, unsigned long, std::less<>> defines_of(std::string_view header) {
    std::map<std::string, unsigned long, std::less<>> defines;
    for (const std::string_view line : lines_of(header)) {
        // Names without a leading underscore, and defines without a value, are passed over. The
        // name starts at column 8, just after "#define ".
        if (!line.starts_with("#define _")) continue;
        const std::size_t space = line.find(' ', 8);
        if (space == std::string_view::npos) continue;
        defines[std::string(line.substr(8, space - 8))] = std::stoul(std::string(line.substr(space + 1)));
    }
    return defines;
}

}  // namespace

// Checks the source, the header and the table against each other and then every block against the
// picture. It returns the first difference as text, or an empty string when all agree.
// `unknown_at` gives the block's place when the header does not state one; without it a missing
// place is itself a difference.
std::string disagreement(const std::string& dir, const std::string& label, const std::function<uint8_t(int, int)>& pixel,
                         bool sprite, std::optional<std::pair<int, int>> unknown_at) {
    const std::string source = read_file(dir + "/" + label + ".s");
    const std::string header = read_file(dir + "/" + label + ".h");
    const std::string table = read_file(dir + "/" + label + ".table.s");
    const Output out = read_output(source, label);
    if (!out.error.empty()) return label + ".s: " + out.error;
    // The words around the number make it match as a whole, so 120 is not found inside 1120.
    if (header.find("Size: " + std::to_string(source.size()) + " bytes") == std::string::npos) {
        return label + ".h describes another length of " + label + ".s";
    }
    const auto defines = defines_of(header);
    std::vector<std::string_view> entries;
    for (const std::string_view line : lines_of(table)) {
        if (line.starts_with("\tdc.")) entries.push_back(line);
    }
    // Each block has two lines in the table, the dc.l line and then the dc.w line, so block i owns
    // entries 2 * i and 2 * i + 1.
    if (entries.size() != 2 * out.blocks.size()) {
        return label + ".table.s has " + std::to_string(entries.size() / 2) + " entries for " +
               std::to_string(out.blocks.size()) + " blocks";
    }
    for (std::size_t i = 0; i < out.blocks.size(); ++i) {
        const Block& b = out.blocks[i];
        const std::string n = "_" + label + std::to_string(b.number);
        const std::string where = "block " + std::to_string(b.number) + ": ";
        // Numbers must run from 0 without gaps, since the table is looked up by position below.
        if (b.number != i) return where + "out of order";
        const auto figure = [&](const std::string& suffix) {
            const auto found = defines.find(n + suffix);
            // A missing define gives the largest value, which matches no real figure.
            return found == defines.end() ? ~0ul : found->second;
        };
        if (figure("_TILES") != b.tiles || figure("_TILE") != b.first_tile || figure("_WIDTH") != b.width_tiles ||
            figure("_HEIGHT") != b.height_tiles) {
            return where + label + ".h's figures are not " + label + ".s's";
        }
        // The table's entry: tiles, layout, first tile, count; width, height.
        std::vector<unsigned long> words_of_entry;
        std::string_view longs = entries[2 * i];
        const std::string layout = b.map ? n + "_Map" : b.pieces ? n + "_Pieces" : "0";
        const std::string labels = "\tdc.l\t" + n + "," + layout + ",";
        // words() reads numbers only, so the label part is compared as text and the rest is put
        // behind a new directive. For block 0 of LOGO with no map or pieces,
        // "\tdc.l\t_LOGO0,0,$0,$6" leaves "$0,$6": first tile 0, 6 tiles.
        if (!longs.starts_with(labels) || !words("\tdc.l\t" + std::string(longs.substr(labels.size())), "dc.l", words_of_entry) ||
            words_of_entry != std::vector<unsigned long>{b.first_tile, b.tiles}) {
            return where + "the table's entry says " + std::string(longs);
        }
        if (!words(entries[2 * i + 1], "dc.w", words_of_entry) ||
            words_of_entry != std::vector<unsigned long>{b.width_tiles, b.height_tiles}) {
            return where + "the table's size says " + std::string(entries[2 * i + 1]);
        }
        if (b.map) {
            if (b.map->size() != std::size_t{b.width_tiles} * b.height_tiles) return where + "a map of another size";
            for (const uint16_t e : *b.map) {
                // An entry may reuse a tile of an earlier block, but not one beyond the end of
                // this block's own tiles.
                if ((e & 0x7FF) >= b.first_tile + b.tiles) return where + "an entry past the tiles before the map";
            }
        }
        // Where NAME.h says the block came from.
        const std::string from = "/* " + n + ": block " + std::to_string(b.number) + ", ";
        const std::size_t at = header.find(from);
        if (at == std::string::npos) return where + "no comment in " + label + ".h";
        const std::size_t place = header.find("pixels at (", at);
        const std::size_t line_end = header.find('\n', at);
        // The place must be on the block's own comment line; otherwise the search would pick up
        // that of a later block.
        const bool known = place != std::string::npos && place < line_end;
        if (!known && !unknown_at) return where + "its place in the picture unknown";
        // 11 is the length of "pixels at (", and stoi stops at the comma: "pixels at (24, 8" gives
        // x = 24, and y = 8 from behind the ", ".
        const int x = known ? std::stoi(header.substr(place + 11)) : unknown_at->first;
        const int y = known ? std::stoi(header.substr(header.find(", ", place) + 2)) : unknown_at->second;
        const std::vector<uint8_t> pixels = rebuild(out, b, sprite);
        const unsigned w = b.width_tiles * 8;
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            // Turns the position in the list back into picture coordinates: with w = 16, p = 35 is
            // 3 to the right and 2 down from the block's corner.
            const int px = x + static_cast<int>(p % w), py = y + static_cast<int>(p / w);
            if (pixels[p] != pixel(px, py)) {
                return where + "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                       std::to_string(pixels[p]) + ", the picture has " + std::to_string(pixel(px, py));
            }
        }
    }
    return {};
}

}  // namespace readback
