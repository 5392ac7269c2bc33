// The note beside the output that lets a later run cut back a block torn by a kill.
#pragma once

#include <string>
#include <sys/types.h>

#include "sys/outcome.h"

namespace veltrin {

// When the run and its write helper are killed together, the block being
// written stays torn. So before a block's first byte, a few bytes go to a
// hidden file beside the output (".veltrin-DEV-INODE": short, so a long
// picture name still works): which file, where the block starts and where
// it will end. The write helper removes it once the block is whole or
// undone (write_whole's `journal`); one left behind tells the next run what
// to cut. It costs a create, a write and an unlink per block: about 40 µs
// on ext4, against 2.7 ms for the smallest whole run.
class BlockJournal {
public:
    // Writes the journal for a block that takes the file at `output` (open as
    // `fd`) from `start` bytes to `end`. Where it cannot be written (a folder
    // that is not writable) there is none, and the block goes on without it.
    void begin(const std::string& output, int fd, off_t start, off_t end);
    // Its path, for the writer to remove; null when there is none.
    const char* path() const { return path_.empty() ? nullptr : path_.c_str(); }

private:
    std::string path_;
};

// The journal's path for the file at `output` with this device and inode.
std::string block_journal_path(const std::string& output, dev_t device, ino_t inode);

// Looks for a journal left beside `output` (open as `fd`, for reading and
// writing). When the file ends inside the block it describes, the file is
// cut back to where the block began, and `note` says so; a block that came
// whole is kept. The journal is removed either way.
[[nodiscard]] Outcome cut_back_torn_block(const std::string& output, int fd, std::string& note);

}  // namespace veltrin
