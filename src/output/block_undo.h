// Taking exports back: where each block lies in the output file, and the
// check that the file still holds it before it is cut back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "sys/outcome.h"

namespace veltrin {

// Which file an export wrote to, so that a file put in its place since is
// never cut.
struct FileIdentity {
    bool known = false;  // false when the file could not be examined
    dev_t device = 0;
    ino_t inode = 0;
};

// The regular file the descriptor is open on.
FileIdentity file_identity(int fd);

// One export: its block's rectangle in pixels and number, its place in the
// file (from the length before it, the empty tile included when it came with
// it, to the length after), whether the empty tile came with it, and the file.
struct ExportMark {
    uint16_t number = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    off_t start = 0, end = 0;
    bool with_empty_tile = false;
    FileIdentity file;
};

// Cuts `path` back to mark.start through a descriptor of its own, when it is
// still the file of the export, mark.end long, and its bytes from mark.start
// are `text` (the export's text, made again). A refusal changes nothing and
// gives the reason alone ("'P.s' was changed since it was written",
// "cannot truncate 'P.s': reason").
[[nodiscard]] Outcome undo_export(const std::string& path, const ExportMark& mark, std::string_view text);

}  // namespace veltrin
