// A strict reader of the output file: palette block, optional empty tile,
// then tile blocks, each checked byte by byte against the format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ParsedBlock {
    int number = 0;
    unsigned width_tiles = 0;
    unsigned height_tiles = 0;
    std::size_t tiles = 0;
};

struct ParsedOutput {
    bool ok = false;
    std::string error;         // where and why the text stops being whole blocks
    bool empty_tile = false;   // the empty-tile block stood before block 0
    std::vector<ParsedBlock> blocks;
};

// Reads `text` as a whole output file of the picture `base_name`. Blocks must
// be numbered 0, 1, 2 ... and hold exactly width x height tiles.
ParsedOutput parse_output(std::string_view text, std::string_view base_name);

// Reads `text` as tile blocks alone (what one export appends), numbered from
// `first_number`; the empty tile may precede the first.
ParsedOutput parse_blocks(std::string_view text, std::string_view base_name, int first_number);

// The whole file, or an empty string when it cannot be read.
std::string read_output(const std::string& path);

// Empty when NAME.h and NAME.inc beside `output` (named `stem` + ".s")
// give the figures of that file: its size, its number of blocks and each
// block's width and height in tiles; otherwise what differs. Both missing
// counts as agreeing only when `may_be_missing`.
std::string companions_disagree(const std::string& output, std::string_view label, bool may_be_missing = false);
