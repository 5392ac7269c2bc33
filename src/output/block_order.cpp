// A block looked for in the picture, in both orders.
#include "output/block_order.h"

#include <vector>

#include "output/tile_export.h"

namespace veltrin {

namespace {

// Tile rows compared before the search gives up: a few times a large
// picture's tile positions.
constexpr uint64_t kSearchBudget = uint64_t{1} << 24;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The tiles of the text, or none when it is not tile text.
std::vector<TileRows> read_tiles(std::string_view text, AsmSyntax syntax) {
    const std::string_view row_start = syntax == AsmSyntax::kGnu ? "\tdc.l\t0x" : "\tdc.l\t$";
    constexpr std::string_view kEnd = "\n* --------------------------\n";
    std::vector<TileRows> tiles;
    std::size_t at = 0;
    while (at < text.size()) {
        TileRows rows{};
        for (uint32_t& row : rows) {
            if (text.substr(at, row_start.size()) != row_start || at + row_start.size() + 9 > text.size()) return {};
            at += row_start.size();
            for (int i = 0; i < 8; ++i) {
                const int digit = hex_digit(text[at++]);
                if (digit < 0) return {};
                row = row << 4 | static_cast<uint32_t>(digit);
            }
            if (text[at++] != '\n') return {};
        }
        if (text.substr(at, kEnd.size()) != kEnd) return {};
        at += kEnd.size();
        tiles.push_back(rows);
    }
    return tiles;
}

}  // namespace

std::optional<TileOrder> order_in_picture(const ScreenModel& screen, uint32_t picture_width, uint32_t picture_height,
                                          std::string_view tiles_text, uint16_t width_tiles, uint16_t height_tiles,
                                          AsmSyntax syntax) {
    if (width_tiles < 2 || height_tiles < 2) return std::nullopt;  // both orders read it alike
    const std::vector<TileRows> tiles = read_tiles(tiles_text, syntax);
    if (tiles.size() != uint64_t{width_tiles} * height_tiles) return std::nullopt;
    bool in_map = false, in_sprite = false;
    uint64_t budget = kSearchBudget;
    // The frame's corner is on a tile of the picture; the frame may reach past it.
    for (uint32_t y = 0; y < picture_height && y <= 0xFFFF; y += 8) {
        for (uint32_t x = 0; x < picture_width && x <= 0xFFFF; x += 8) {
            if (budget-- == 0) return std::nullopt;
            if (tile_at(screen, x, y) != tiles[0]) continue;
            for (const bool sprite : {false, true}) {
                bool& found = sprite ? in_sprite : in_map;
                if (found) continue;
                bool all = true;
                for (std::size_t k = 1; k < tiles.size() && all; ++k) {
                    const uint32_t column = sprite ? k / height_tiles : k % width_tiles;
                    const uint32_t row = sprite ? k % height_tiles : k / width_tiles;
                    all = budget-- > 0 && tile_at(screen, x + 8 * column, y + 8 * row) == tiles[k];
                }
                found = all;
            }
            if (in_map && in_sprite) return std::nullopt;
        }
    }
    if (in_map == in_sprite) return std::nullopt;
    return in_map ? TileOrder::kMap : TileOrder::kSprite;
}

}  // namespace veltrin
