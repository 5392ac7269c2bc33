// What an output file holds, as plain values: its label, picture, switches
// and flavour, the empty tile, and each block with its size, its tiles, its
// place in the picture and its bytes in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/asm_source.h"

namespace veltrin {

// How a block's tiles follow one another: row by row ("map", a plane's name
// table reads them so) or column by column ("sprite", "-s": a hardware
// sprite reads them so).
enum class TileOrder : uint8_t { kMap, kSprite };

// A rectangle of the picture in pixels.
struct PixelRect {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The switches of the run that made the file, and the settings that change
// what its blocks hold. Each setting acts in one mode only, and is off in
// the other.
struct OutputSwitches {
    bool sprite_mode = false;       // "-s"
    bool empty_first_tile = false;  // "-f"
    bool unique_tiles = false;      // VELTRIN_TILES=unique, map mode: new tiles only, and a name table
    bool sprite_pieces = false;     // VELTRIN_SPRITES=pieces, sprite mode: hardware-sprite pieces, and their table
    bool operator==(const OutputSwitches&) const = default;
};

// What a block holds after its header: its tiles in the run's order; only
// the tiles the file did not hold yet, then its name table (_NAMEn_Map); or
// its tiles piece by piece, then the pieces' table (_NAMEn_Pieces).
enum class BlockLayout : uint8_t { kTiles, kNameTable, kPieces };

struct BlockRecord {
    uint16_t number = 0;
    uint16_t width_tiles = 0, height_tiles = 0;  // its size words
    TileOrder order = TileOrder::kMap;
    BlockLayout layout = BlockLayout::kTiles;
    uint64_t new_tiles = 0;  // with a name table: the tiles it adds to the file
    // Its first tile counted from the file's first tile, the empty tile
    // included: where it lands when the file's tiles are loaded one after
    // the other.
    uint64_t first_tile = 0;
    std::optional<PixelRect> place;  // where it was in the picture; lost when a killed run's file was mended
    // Its bytes in the file, from its header's first byte to its last tile's
    // end (an empty tile before it is not among them).
    uint64_t start = 0, end = 0;

    // The tiles it writes: with a name table the new ones, else one a cell.
    uint64_t tiles() const {
        return layout == BlockLayout::kNameTable ? new_tiles : uint64_t{width_tiles} * height_tiles;
    }
    bool operator==(const BlockRecord&) const = default;
};

// The empty tile of "-f": directly before block `before_block`, which starts
// where it ends.
struct EmptyTileRecord {
    uint64_t start = 0;
    uint64_t tile = 0;  // counted like BlockRecord::first_tile
    uint16_t before_block = 0;
    bool operator==(const EmptyTileRecord&) const = default;
};

struct OutputModel {
    std::string label;        // BaseName.name, which the labels carry
    std::string picture;      // the picture's name as typed, for the companions' comments
    std::string output_name;  // the output file as the run names it, likewise
    OutputSwitches switches;
    AsmSyntax syntax = AsmSyntax::kMotorola;
    uint64_t palette_bytes = 0;  // the palette block is the file's first bytes
    std::optional<EmptyTileRecord> empty_tile;
    std::vector<BlockRecord> blocks;

    // The file's length.
    uint64_t bytes() const { return blocks.empty() ? palette_bytes : blocks.back().end; }
    // All its tiles, the empty one included.
    uint64_t tiles() const;
    bool operator==(const OutputModel&) const = default;
};

// The model of a file that holds the palette alone, as a run starts it.
OutputModel new_output_model(std::string label, std::string picture, std::string output_name, OutputSwitches switches,
                             AsmSyntax syntax);

// What a block lays out besides its size: how, the tiles it adds with a
// name table, and the bytes of its table after them.
struct BlockShape {
    BlockLayout layout = BlockLayout::kTiles;
    uint64_t new_tiles = 0;
    uint64_t table_bytes = 0;
};

// Adds the block one export appends, in the order of the model's "-s": with
// the empty tile before it when "-f" is on and the file has none yet, as the
// export writes it. Its bytes are worked out from the text's lengths.
const BlockRecord& add_block(OutputModel& model, uint16_t width_tiles, uint16_t height_tiles,
                             std::optional<PixelRect> place, const BlockShape& shape = {});

// Takes the last block back, and the empty tile when it came with it (the
// next export writes it again). Nothing to take: nothing changes.
void remove_last_block(OutputModel& model);

// The length of a block header's text.
std::size_t block_header_bytes(std::string_view label, uint16_t number, uint16_t width_tiles, uint16_t height_tiles,
                               AsmSyntax syntax);

}  // namespace veltrin
