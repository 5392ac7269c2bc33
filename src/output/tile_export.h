// Appending the tiles under the frame to the output file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "picture/base_name.h"

namespace veltrin {

// Appends the empty-tile block (once, with "-f") and one tile block to the
// output file in whole writes. On failure the file is cut back to its length
// before this export, BlockNumber and the "-f" switch stay as they were, the
// reason is kept in export_failures and false comes back.
bool export_tile_block(const BaseName& base_name);

// One line per failed export ("veltrin: cannot write 'FILE': reason"), for
// the driver's report at the end of the run.
extern std::vector<std::string> export_failures;

// The text of the next export as it would be written (tests and benchmarks).
std::string tile_block_text(const BaseName& base_name);

// Text larger than this goes out in several writes, so memory stays bounded.
inline constexpr std::size_t kExportBufferBytes = std::size_t{64} << 20;

}  // namespace veltrin
