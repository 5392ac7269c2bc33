// An existing output, read from its bytes: the palette, the blocks, the tiles.
#include "output/existing_output.h"

#include <algorithm>
#include <vector>

#include "genesis/name_table.h"
#include "output/asm_source.h"
#include "output/layout_text.h"
#include "sys/fd_io.h"
#include "sys/files.h"

namespace veltrin {

namespace {

// What every block header line holds in both flavours; the number follows.
constexpr std::string_view kSizeLine = "_HSize:\tdc.w\t";

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The hexadecimal number of the next size word from `at` (at most four
// digits), `at` moved past it; false when there is none. The word's own
// start is looked for, not the prefix alone: a label may hold "0x".
bool next_size(std::string_view text, std::size_t& at, uint16_t& value, AsmSyntax syntax) {
    const std::string word = std::string("\tdc.w\t") + std::string(hex_prefix(syntax));
    at = text.find(word, at);
    if (at == std::string_view::npos) return false;
    at += word.size();
    unsigned number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && upper_hex(text[at]) && digits < 4; ++at, ++digits) {
        number = number * 16 + static_cast<unsigned>(text[at] <= '9' ? text[at] - '0' : text[at] - 'A' + 10);
    }
    value = static_cast<uint16_t>(number);
    return digits > 0;
}

// Whether `tile` is the text of one tile: eight rows of eight pixel digits.
bool tile_text(std::string_view tile, AsmSyntax syntax) {
    const std::string row_start = std::string("\tdc.l\t") + std::string(hex_prefix(syntax));
    const std::size_t row_bytes = row_start.size() + 9;
    constexpr std::string_view kEnd = "\n* --------------------------\n";
    for (std::size_t row = 0; row < 8; ++row) {
        const std::string_view line = tile.substr(row * row_bytes, row_bytes);
        if (!line.starts_with(row_start) || line.back() != '\n') return false;
        if (!std::all_of(line.begin() + static_cast<std::ptrdiff_t>(row_start.size()), line.end() - 1, upper_hex)) {
            return false;
        }
    }
    return tile.substr(8 * row_bytes) == kEnd;
}

// What follows a block's tiles when it is laid out for the console.
std::string layout_head(std::string_view label, uint16_t number, std::string_view suffix) {
    std::string head;
    append_global(head, label, number, suffix);
    return head;
}

// The block at the start of `text`, numbered `number`, with its size words,
// its layout and its own tiles; its length, or 0 when the text is not that
// block whole. `tile_base` is where its own tiles start in the file: a name
// table may point at those before it and its own, none past them.
std::size_t block_length(std::string_view text, std::string_view label, uint16_t number, AsmSyntax syntax,
                         uint64_t tile_base, BlockRecord& block) {
    std::size_t at = 0;
    uint16_t width = 0, height = 0;
    // The header is a few lines long; its sizes are the first two size words.
    const std::string_view head = text.substr(0, 4 * label.size() + 256);
    if (!next_size(head, at, width, syntax) || !next_size(head, at, height, syntax) || width == 0 || height == 0) {
        return 0;
    }
    std::string header;
    append_block_header(header, label, number, width, height, syntax);
    if (!text.starts_with(header)) return 0;
    block.width_tiles = width;
    block.height_tiles = height;
    const uint64_t cells = uint64_t{width} * height;
    const std::size_t tile_bytes = tile_text_bytes(syntax);
    // Its tiles: one a cell, or with a name table as many as it added.
    uint64_t tiles = 0;
    std::size_t end = header.size();
    while (tiles < cells && text.size() - end >= tile_bytes && tile_text(text.substr(end, tile_bytes), syntax)) {
        ++tiles;
        end += tile_bytes;
    }
    const std::string_view rest = text.substr(end);
    if (const std::string map = layout_head(label, number, "_Map"); rest.starts_with(map)) {
        std::vector<uint16_t> entries;
        const std::size_t length = read_name_table(rest, label, number, cells, width, syntax, entries);
        if (length == 0) return 0;
        for (const uint16_t entry : entries) {
            if (entry_tile(entry) >= tile_base + tiles || (entry & 0xE000) != 0) return 0;
        }
        block.layout = BlockLayout::kNameTable;
        block.new_tiles = tiles;
        return end + length;
    }
    if (tiles != cells) return 0;
    if (const std::string pieces = layout_head(label, number, "_Pieces"); rest.starts_with(pieces)) {
        std::string table;
        append_pieces_table(table, label, number, hardware_pieces(width, height), tile_base, syntax);
        if (!rest.starts_with(table)) return 0;
        block.layout = BlockLayout::kPieces;
        return end + table.size();
    }
    block.layout = BlockLayout::kTiles;
    return end;
}

// The rows of the tile text at `tile`, which tile_text has checked.
TileRows tile_rows(std::string_view tile, AsmSyntax syntax) {
    const std::size_t start = 6 + hex_prefix(syntax).size(), row_bytes = start + 9;
    TileRows rows{};
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 8; ++k) {
            const char c = tile[r * row_bytes + start + k];
            rows[r] = rows[r] << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
    }
    return rows;
}

}  // namespace

Expected<UniqueTiles> collect_tiles(std::string_view text, const OutputModel& model) {
    UniqueTiles tiles;
    const std::size_t tile_bytes = tile_text_bytes(model.syntax);
    const auto add = [&](std::size_t at) {
        const std::size_t before = tiles.size();
        tiles.add(tile_rows(text.substr(at, tile_bytes), model.syntax));
        return tiles.size() == before + 1;
    };
    const std::size_t empty_rows = empty_tile_block_bytes(model.syntax) - tile_bytes;
    for (const BlockRecord& block : model.blocks) {
        if (model.empty_tile && model.empty_tile->before_block == block.number &&
            !add(static_cast<std::size_t>(model.empty_tile->start) + empty_rows)) {
            return Outcome::failure("its empty tile repeats a tile before it");
        }
        const std::size_t first = static_cast<std::size_t>(block.start) +
                                  block_header_bytes(model.label, block.number, block.width_tiles, block.height_tiles,
                                                     model.syntax);
        for (uint64_t i = 0; i < block.tiles(); ++i) {
            if (!add(first + static_cast<std::size_t>(i) * tile_bytes)) {
                return Outcome::failure("block " + std::to_string(block.number) +
                                        " holds a tile the file holds already, as it is or flipped");
            }
        }
    }
    return tiles;
}

std::string gnu_palette(std::string_view palette) {
    constexpr std::string_view kWord = "\tdc.w\t$";
    std::string gnu;
    std::size_t from = 0;
    for (std::size_t at = palette.find(kWord); at != std::string_view::npos; at = palette.find(kWord, from)) {
        gnu.append(palette.substr(from, at + kWord.size() - 1 - from));
        gnu += "0x";
        from = at + kWord.size();
    }
    gnu.append(palette.substr(from));
    return gnu;
}

std::string palette_block_in(std::string_view text, std::string_view label) {
    const std::string head = "\t.globl _pal_" + std::string(label) + "\n\n_pal_" + std::string(label) + ":\n";
    if (!text.starts_with(head)) return {};
    std::string palette = head;
    std::size_t at = head.size();
    for (int colour = 0; colour < 16; ++colour) {
        std::string_view line = text.substr(at);
        if (!line.starts_with("\tdc.w\t")) return {};
        line.remove_prefix(6);
        const std::size_t prefix = line.starts_with("$") ? 1 : line.starts_with("0x") ? 2 : 0;
        if (prefix == 0 || line.size() < prefix + 4 || line[prefix + 3] != '\n') return {};
        const std::string_view digits = line.substr(prefix, 3);
        for (char c : digits) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        }
        palette.append("\tdc.w\t$").append(digits).append("\n");
        at += 6 + prefix + 4;
    }
    if (text.substr(at, 1) != "\n") return {};
    return palette + "\n";
}

Expected<OutputModel> parse_output_blocks(std::string_view text, std::string_view palette, std::string_view label,
                                          TileOrder order) {
    OutputModel model;
    model.label = std::string(label);
    if (text.starts_with(palette)) {
        model.syntax = AsmSyntax::kMotorola;
        model.palette_bytes = palette.size();
    } else if (const std::string gnu = gnu_palette(palette); text.starts_with(gnu)) {
        model.syntax = AsmSyntax::kGnu;
        model.palette_bytes = gnu.size();
    } else {
        return Outcome::failure("it does not begin with this picture's palette");
    }
    model.switches.sprite_mode = order == TileOrder::kSprite;
    std::string empty_tile;
    append_empty_tile_block(empty_tile, model.syntax);
    std::size_t at = model.palette_bytes;
    uint64_t tile = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const uint16_t number = static_cast<uint16_t>(model.blocks.size());
        if (!model.empty_tile && text.substr(at).starts_with(empty_tile)) {
            model.empty_tile = EmptyTileRecord{at, tile, number};
            at += empty_tile.size();
            ++tile;
        }
        BlockRecord block;
        const std::size_t length = block_length(text.substr(at), label, number, model.syntax, tile, block);
        if (length == 0) {
            return Outcome::failure("byte " + std::to_string(start) + " is not the start of block " +
                                    std::to_string(static_cast<int16_t>(model.blocks.size())) + " under '" +
                                    std::string(label) + "'");
        }
        block.number = number;
        block.order = order;
        block.first_tile = tile;
        block.start = at;
        block.end = at + length;
        tile += block.tiles();
        at += length;
        model.blocks.push_back(block);
    }
    model.switches.empty_first_tile = model.empty_tile.has_value();
    for (const BlockRecord& block : model.blocks) {
        if (block.layout == BlockLayout::kNameTable) model.switches.unique_tiles = true;
        if (block.layout == BlockLayout::kPieces) model.switches.sprite_pieces = true;
    }
    return model;
}

uint64_t count_block_headers(const std::string& path) {
    Expected<UniqueFd> fd = open_existing(path, OpenFor::kRead);
    if (fd.failed()) return 0;
    // Read in pieces that overlap by a line's start, so no header is cut in two.
    std::vector<char> buffer(std::size_t{1} << 16);
    const std::size_t keep = kSizeLine.size() - 1;
    std::size_t held = 0;
    uint64_t count = 0;
    for (;;) {
        const ReadCount got = read_fully(fd->get(), buffer.data() + held, buffer.size() - held);
        if (got.outcome.failed()) return count;
        const std::string_view piece(buffer.data(), held + got.bytes);
        for (std::size_t at = piece.find(kSizeLine); at != std::string_view::npos; at = piece.find(kSizeLine, at + 1)) {
            ++count;
        }
        if (got.bytes < buffer.size() - held) return count;
        held = std::min(keep, piece.size());
        std::copy(piece.end() - static_cast<std::ptrdiff_t>(held), piece.end(), buffer.begin());
    }
}

}  // namespace veltrin
