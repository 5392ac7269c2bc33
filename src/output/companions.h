// The files written beside an output for the program that uses it: NAME.h
// (C: declarations and #define) and NAME.inc (assembler: .equ), made from
// the output's model; and the reading of an existing NAME.h, which keeps
// what NAME.s alone does not hold (the picture, the switches, the places).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_model.h"
#include "sys/expected.h"

namespace veltrin {

inline constexpr std::string_view kHeaderExtension = ".h";
inline constexpr std::string_view kIncludeExtension = ".inc";

// A companion's path beside the output: "dir/x.s" gives "dir/x.h" and
// "dir/x.inc"; a name that does not end in ".s" gets the extension added.
std::string companion_path(std::string_view output_path, std::string_view extension);

// NAME.h: an include guard, <stdint.h>, an extern declaration of every
// label with its type (the C names are the labels, as SGDK's gcc adds no
// underscore), and per block, in #define: its tiles, its first tile in the
// file, its width and height in tiles, and for sprite order the size code
// of the one hardware sprite that draws it, or the sprites that do; then
// the totals. Comments say where each block was in the picture and its order.
std::string companion_header_text(const OutputModel& model);

// NAME.inc: the same figures and comments for the assembler, in .equ.
std::string companion_include_text(const OutputModel& model);

// The three companions (the block table's text is block_table_text's).
enum class Companion : uint8_t { kHeader, kInclude, kBlockTable };
inline constexpr Companion kCompanions[] = {Companion::kHeader, Companion::kInclude, Companion::kBlockTable};
std::string_view companion_extension(Companion companion);
// A companion's whole text.
std::string companion_text(Companion companion, const OutputModel& model);
// The same text in its parts, one after the other, so that a change at the
// file's end rewrites only the parts it changes: the top (the whole file's
// figures, its size among them, which every block changes), what stands
// before the blocks (the palette, the empty tile), one part a block, and
// the tail (what follows the blocks: the table's declaration, the totals).
void append_companion_top(std::string& text, Companion companion, const OutputModel& model);
void append_companion_before_blocks(std::string& text, Companion companion, const OutputModel& model);
void append_companion_block(std::string& text, Companion companion, const OutputModel& model, const BlockRecord& block);
void append_companion_tail(std::string& text, Companion companion, const OutputModel& model);

// What a NAME.h records that NAME.s does not.
struct CompanionRecord {
    struct Block {
        uint16_t number = 0;
        uint16_t width_tiles = 0, height_tiles = 0;
        uint64_t first_tile = 0;
        TileOrder order = TileOrder::kMap;
        std::optional<PixelRect> place;
        bool operator==(const Block&) const = default;
    };
    std::string picture;
    OutputSwitches switches;
    AsmSyntax syntax = AsmSyntax::kMotorola;
    uint64_t bytes = 0;  // the length of the NAME.s it described
    std::vector<Block> blocks;
    bool operator==(const CompanionRecord&) const = default;
};

// Whether `text` is a NAME.h or a NAME.inc veltrin wrote (its first line says
// so), whichever picture it describes: one that no longer describes its
// file may be removed; another program's file is never touched.
bool written_by_veltrin(std::string_view text);

// Reads a NAME.h written by companion_header_text for `label`. A block
// whose lines are not as written is left out; a text without the picture,
// the switches, the flavour and the size is refused with the reason alone.
[[nodiscard]] Expected<CompanionRecord> read_companion_header(std::string_view text, std::string_view label);

// Puts back into a model read from NAME.s what its header recorded: the
// picture (where the model has none) and the switches, and the order and
// place of every block that is still the one recorded (same number, size
// and first tile, same flavour). Every other block takes the recorded
// switch's order and stays without a place.
void recall_companion(OutputModel& model, const CompanionRecord& record);

}  // namespace veltrin
