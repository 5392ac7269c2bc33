// Appending the tiles under the frame to the output file.
#pragma once

#include <string>

#include "output/block_undo.h"
#include "picture/base_name.h"
#include "sys/outcome.h"

namespace veltrin {

// Appends the empty-tile block (once, with "-f") and one tile block to the
// output file, whole or not at all. A failure's line is the one for the
// run's closing report ("veltrin: cannot write 'FILE': reason"); the file is
// then cut back to its length before this export, and BlockNumber and the
// "-f" switch stay as they were. On success `mark`, when given, gets the
// block's place in the file, for an undo.
[[nodiscard]] Outcome export_tile_block(const BaseName& base_name, ExportMark* mark = nullptr);

// The text of the next export as it would be written (tests and benchmarks).
std::string tile_block_text(const BaseName& base_name);

}  // namespace veltrin
