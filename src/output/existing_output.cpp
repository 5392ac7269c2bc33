// An existing output, read from its bytes: the palette, the blocks, the tiles.
#include "output/existing_output.h"

#include <algorithm>
#include <vector>

#include "output/asm_source.h"
#include "sys/fd_io.h"
#include "sys/files.h"

namespace veltrin {

namespace {

constexpr std::string_view kSizeLine = "_HSize:\tdc.w\t$";

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The hexadecimal number after the next '$' from `at` (at most four digits),
// `at` moved past it; false when there is none.
bool next_size(std::string_view text, std::size_t& at, uint16_t& value) {
    at = text.find('$', at);
    if (at == std::string_view::npos) return false;
    ++at;
    unsigned number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && upper_hex(text[at]) && digits < 4; ++at, ++digits) {
        number = number * 16 + static_cast<unsigned>(text[at] <= '9' ? text[at] - '0' : text[at] - 'A' + 10);
    }
    value = static_cast<uint16_t>(number);
    return digits > 0;
}

// Whether `tile` is the text of one tile: eight rows of eight pixel digits.
bool tile_text(std::string_view tile) {
    constexpr std::string_view kRow = "\tdc.l\t$";
    constexpr std::string_view kEnd = "\n* --------------------------\n";
    for (std::size_t row = 0; row < 8; ++row) {
        const std::string_view line = tile.substr(row * 16, 16);
        if (!line.starts_with(kRow) || line[15] != '\n') return false;
        if (!std::all_of(line.begin() + kRow.size(), line.begin() + 15, upper_hex)) return false;
    }
    return tile.substr(128) == kEnd;
}

// The block at the start of `text`, numbered `number`: its length, or 0 when
// the text is not that block whole.
std::size_t block_length(std::string_view text, std::string_view label, uint16_t number) {
    std::size_t at = 0;
    uint16_t width = 0, height = 0;
    // The header is a few lines long; its sizes are the first two '$' numbers.
    const std::string_view head = text.substr(0, 4 * label.size() + 256);
    if (!next_size(head, at, width) || !next_size(head, at, height) || width == 0 || height == 0) return 0;
    std::string header;
    append_block_header(header, label, number, width, height);
    if (!text.starts_with(header)) return 0;
    const uint64_t tiles = uint64_t{width} * height;
    if ((text.size() - header.size()) / kTileTextBytes < tiles) return 0;
    for (uint64_t i = 0; i < tiles; ++i) {
        if (!tile_text(text.substr(header.size() + i * kTileTextBytes, kTileTextBytes))) return 0;
    }
    return header.size() + tiles * kTileTextBytes;
}

}  // namespace

Outcome parse_output_blocks(std::string_view text, std::string_view palette, std::string_view label,
                            OutputBlocks& blocks) {
    if (!text.starts_with(palette)) return Outcome::failure("it does not begin with this picture's palette");
    std::string empty_tile;
    append_empty_tile_block(empty_tile);
    blocks = {};
    std::size_t at = palette.size();
    while (at < text.size()) {
        const std::size_t start = at;
        if (!blocks.empty_tile && text.substr(at).starts_with(empty_tile)) at += empty_tile.size();
        const std::size_t length = block_length(text.substr(at), label, static_cast<uint16_t>(blocks.blocks));
        if (length == 0) {
            return Outcome::failure("byte " + std::to_string(start) + " is not the start of block " +
                                    std::to_string(static_cast<int16_t>(blocks.blocks)) + " under '" +
                                    std::string(label) + "'");
        }
        blocks.empty_tile = blocks.empty_tile || at != start;
        at += length;
        ++blocks.blocks;
    }
    return {};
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
