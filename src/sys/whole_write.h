// Appends that land whole even when the process is killed in the middle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace veltrin {

// The bytes of one block, handed out piece by piece.
class BlockSource {
public:
    // The next bytes of the block, put into `buffer` (`room` bytes, never
    // fewer than kPieceBytes) or held elsewhere until the next call; empty
    // once the block is complete. It runs in the write helper (see below),
    // so it must not allocate, print or take locks.
    virtual std::string_view next_piece(char* buffer, std::size_t room) = 0;

protected:
    ~BlockSource() = default;
};

// The size of the one reused buffer the pieces are made in: small enough to
// stay in the core's cache between being filled and being copied into the
// file, large enough that each write() is worth its system call.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

// Appends every piece of `source` to `fd` (opened for appending), or, when a
// write falls short (disk full, file size limit), cuts the file back to
// `undo_to` and returns the reason; an empty string on success.
//
// A write() to a regular file stops between pages when SIGKILL arrives, and
// a block of many pieces is many writes, so a kill could leave half a block
// behind. So the pieces are made and written by a helper process that shares
// this process's memory (it reads the same picture, no copy) and is not in
// its process group: a kill aimed at this process, or at its group, lets the
// helper finish the block (or the undo) before it exits. Without the helper
// (clone refused) the same is done here. Not reentrant: one block at a time.
std::string write_whole(int fd, BlockSource& source, off_t undo_to);

// The same for bytes already in memory, written straight from there.
std::string write_whole(int fd, std::string_view data, off_t undo_to);

}  // namespace veltrin
