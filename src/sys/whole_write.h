// Appends that land whole even when the process is killed in the middle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

#include "sys/outcome.h"

namespace veltrin {

// The bytes of one block, made a piece at a time.
class BlockSource {
public:
    // Puts the next bytes of the block at `out`, at most `room` of them
    // (`room` is never less than kMinPieceRoom), and returns how many; 0 once
    // the block is complete. It runs in the write helper (see below), so it
    // must not allocate, print or take locks.
    virtual std::size_t fill(char* out, std::size_t room) = 0;

protected:
    ~BlockSource() = default;
};

// The writes go out in pieces of this size that end on multiples of it in
// the file (such writes measured a sixth faster than unaligned ones): small
// enough for the one reused buffer to stay in the core's cache between being
// filled and being copied, large enough that each write() is worth its call.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
inline constexpr std::size_t kMinPieceRoom = 4096;

// Appends everything `source` makes to `fd` (opened for appending), or, when a
// write falls short (disk full, file size limit), cuts the file back to
// `undo_to` and gives the reason (the file is the caller's to name).
//
// A write() to a regular file stops between pages when SIGKILL arrives, and
// a block of many pieces is many writes, so a kill could leave half a block
// behind. So the pieces are made and written by a helper process that shares
// this process's memory (it reads the same picture, no copy) and is not in
// its process group: a kill aimed at this process, or at its group, lets the
// helper finish the block (or the undo) before it exits. The helper shares
// the caller's open files, so it also holds any lock the caller has on them
// until it is done. When the caller dies meanwhile (SIGKILL), the helper
// sees it between two pieces, undoes the block and ends: it never goes on
// writing for a run that is gone. When the helper is killed or cannot be
// waited for, the undo is done here. Without the helper (clone refused) the
// same is done here. Not reentrant: one block at a time.
// `size`, when not 0, is the block's length: a large block's room is then
// taken before its first write, and its pieces start for the disk as they
// are written.
// `let_go` are descriptors the helper closes at once: the name locks it must
// not keep once its run is gone.
[[nodiscard]] Outcome write_whole(int fd, BlockSource& source, off_t undo_to, uint64_t size = 0,
                                  std::span<const int> let_go = {});

}  // namespace veltrin
