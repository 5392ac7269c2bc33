// The whole write in this process (Windows): there is no helper to outlive a
// kill, so a block cut short by one (taskkill /F) is mended by the journal at
// the next run; Ctrl+C and the console's close wait for the block.
#include "sys/whole_write.h"

#include <cstring>

#include "sys/fd_io.h"
#include "sys/files.h"
#include "sys/signal_hold.h"

namespace veltrin {

namespace {

alignas(4096) char piece_buffer[kPieceBytes + kMinPieceRoom];

}  // namespace

Outcome write_whole(int fd, BlockSource& source, off_t undo_to, uint64_t, std::span<const int>) {
    // Ctrl+C, Ctrl+Break and the console's close wait until the block is
    // whole (on POSIX the helper finishes it after the run has gone).
    const SignalHold hold;
    uint64_t at = static_cast<uint64_t>(undo_to);
    std::size_t held = 0;
    bool ended = false;
    Outcome written;
    for (;;) {
        const std::size_t piece = kPieceBytes - at % kPieceBytes;
        while (held < piece && !ended) {
            const std::size_t n = source.fill(piece_buffer + held, piece + kMinPieceRoom - held);
            ended = n == 0;
            held += n;
        }
        const std::size_t out = held < piece ? held : piece;
        if (out == 0) break;
        written = write_fully(fd, piece_buffer, out);
        if (written.failed()) break;
        at += out;
        held -= out;
        std::memmove(piece_buffer, piece_buffer + out, held);
    }
    if (written.failed()) (void)truncate_file(fd, static_cast<uint64_t>(undo_to));  // the write's failure stands
    return written;
}

}  // namespace veltrin
