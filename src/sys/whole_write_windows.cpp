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

// The pieces written in this process.
struct DescriptorSink {
    int fd;
    Outcome outcome;
    bool write(const char* data, std::size_t size) {
        outcome = write_fully(fd, data, size);
        return outcome.ok();
    }
    bool written(uint64_t) { return true; }
};

}  // namespace

Outcome write_whole(int fd, BlockSource& source, off_t undo_to, uint64_t, std::span<const int>, bool) {
    // Ctrl+C, Ctrl+Break and the console's close wait until the block is
    // whole (on POSIX the helper finishes it after the run has gone).
    const SignalHold hold;
    DescriptorSink sink{fd, {}};
    write_in_pieces(source, static_cast<uint64_t>(undo_to), piece_buffer, sink);
    const Outcome& written = sink.outcome;
    if (written.failed()) (void)truncate_file(fd, static_cast<uint64_t>(undo_to));  // the write's failure stands
    return written;
}

void end_write_helper() {}  // the block is written by the run itself

}  // namespace veltrin
