// The text the displays show about the selection: the status line (also the
// window's title) and the key table that "?" and F1 bring up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/display.h"

namespace veltrin {

// One line: what the last export did (or why it failed), then the frame's
// position in pixels and tiles, its size in tiles and pixels, the mode, the
// next block and the output file. ASCII "x" and "->" where UTF-8 is off.
std::string status_line(const SelectionView& view, bool utf8);

// The key table, one entry a line.
const std::vector<std::string>& key_table_lines();
// The codes the key table says the key loop acts on (the arrows as their
// scan codes); a test holds them against the loop's own table.
std::vector<uint8_t> key_table_codes();

// Whether the key table shows after the keys codes[from...]: "?" or F1
// (key::kKeyTable, or key::kExtended and scan::kF1) opens it, any key closes it. The keys still go to the
// key loop, which ignores "?" and F1.
bool key_table_after(bool shown, const std::vector<uint8_t>& codes, std::size_t from);

}  // namespace veltrin
