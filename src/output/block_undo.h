// Taking exports back: where each block lies in the output file, and the
// check that the file is still what this run left before it is cut back.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <time.h>

#include "sys/outcome.h"

namespace veltrin {

// The output file as a write of this run left it. Any other writer changes
// its change time (which no one can set back), so an unchanged record means
// the file's bytes are still the ones this run wrote.
struct FileState {
    bool known = false;  // false when the file could not be examined
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
};

// The file as the descriptor sees it now.
FileState file_state(int fd);

// One export: its block's rectangle in pixels and number, its place in the
// file (from the length before it, the empty tile included when it came with
// it, to the length after) and whether the empty tile came with it.
struct ExportMark {
    uint16_t number = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    off_t start = 0, end = 0;
    bool with_empty_tile = false;
    FileState after;  // the file right after the export's write
};

// Cuts `path` back to mark.start through a descriptor of its own, when the
// file is still `left` (the same file, length and times) and mark.end is its
// length. On success `left` becomes the file as the cut left it. A refusal
// changes nothing and gives the reason alone ("'P.s' was changed since it was
// written", "cannot truncate 'P.s': reason").
[[nodiscard]] Outcome undo_export(const std::string& path, const ExportMark& mark, FileState& left);

}  // namespace veltrin
