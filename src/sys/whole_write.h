// Appends that land whole even when the process is killed in the middle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The piece loop both systems' writers share: the block made into `buffer`
// (kPieceBytes + kMinPieceRoom bytes) and handed on a piece at a time, each
// piece ending at a multiple of kPieceBytes of the file (the block starts
// at `at`). `sink.write(data, size)` writes a piece, `sink.written(end)`
// hears that the file now ends at `end`; either stops the loop by
// answering false. True once the block is whole. A piece is cut from the
// buffer's front; what the source made past the piece's end (at most
// kMinPieceRoom: it is never offered more room than that beyond the piece)
// moves to the front for the next one. It may run in the write helper:
// nothing here allocates, and it is not instrumented (nor may the sink be).
template <typename Sink>
__attribute__((no_sanitize("address"))) bool write_in_pieces(BlockSource& source, uint64_t at, char* buffer, Sink& sink) {
    std::size_t held = 0;
    bool ended = false;
    for (;;) {
        const std::size_t piece = kPieceBytes - at % kPieceBytes;
        while (held < piece && !ended) {
            const std::size_t n = source.fill(buffer + held, piece + kMinPieceRoom - held);
            ended = n == 0;
            held += n;
        }
        const std::size_t out = held < piece ? held : piece;
        if (out == 0) return true;
        if (!sink.write(buffer, out)) return false;
        at += out;
        if (!sink.written(at)) return false;
        held -= out;
        std::memmove(buffer, buffer + out, held);
    }
}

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
// taken before its first write. With `head_start` its pieces also start for
// the disk as they are written, which pays only when a sync follows: a run
// that does not sync leaves the writeback to the kernel, as `cp` does.
// `let_go` are descriptors the helper closes as it starts: the name locks it
// must not keep once its run is gone.
//
// The helper lives from the first block to end_write_helper() or the end of
// its run, whichever comes first: made once (one clone, one session), it
// waits between blocks, and ends at once when its run ends while it waits.
// A block of another open file makes a new one.
[[nodiscard]] Outcome write_whole(int fd, BlockSource& source, off_t undo_to, uint64_t size = 0,
                                  std::span<const int> let_go = {}, bool head_start = false);
// Ends the helper: it holds the output open while it lives, so the file's
// owner ends it when it lets the file go.
void end_write_helper();

}  // namespace veltrin
