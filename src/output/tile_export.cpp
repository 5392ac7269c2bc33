// The tile export: the tiles under the frame, read back from the screen, in
// sprite order (columns outer) or map order (rows outer).
#include "output/tile_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/asm_source.h"
#include "output/block_journal.h"
#include "screen/video.h"
#include "selection/selection_state.h"
#include "sys/signal_hold.h"
#include "sys/unique_fd.h"
#include "sys/whole_write.h"

namespace veltrin {

namespace {

// An append that can be taken back: it remembers the length it started from,
// and keeps a descriptor for the undo, never the path, which may name
// another file by then.
class UndoableAppend {
public:
    Outcome open(const std::string& path) {
        path_ = path;
        // Never waits: a FIFO put in the output's place fails at once.
        if (Outcome opened = fd_.open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666); opened.failed()) {
            return opened.error_number() == ENXIO ? Outcome::failure("not a regular file", ENXIO) : opened;
        }
        struct stat status {};
        if (fstat(fd_.get(), &status) != 0) return Outcome::from_errno();
        if (!S_ISREG(status.st_mode)) return Outcome::failure("not a regular file");
        start_ = status.st_size;
        started_ = true;
        return {};
    }
    // Whole or not at all, even when the process is killed meanwhile; the
    // journal lets the next run cut back what a kill of every process tore.
    Outcome write(BlockSource& source, off_t block_bytes) {
        journal_.begin(path_, fd_.get(), start_, start_ + block_bytes);
        return write_whole(fd_.get(), source, start_, journal_.path());
    }
    // A close that fails may have lost the last writes: a second descriptor
    // of the same open file stays for the undo.
    Outcome close() {
        spare_.reset(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        return fd_.close();
    }
    int descriptor() const { return fd_.get(); }
    off_t start() const { return start_; }
    // The failure already reported stands, whatever the truncation meets.
    void undo() {
        if (!started_) return;
        const int fd = fd_ ? fd_.get() : spare_.get();
        if (fd >= 0 && ftruncate(fd, start_) != 0) return;
    }

private:
    std::string path_;
    bool started_ = false;
    UniqueFd fd_, spare_;
    BlockJournal journal_;
    off_t start_ = 0;
};

// The eight rows of the tile whose top-left pixel is (tx, ty). Positions
// past the 16-bit plane (a frame reaching beyond column or row 65535) read 0.
std::array<uint32_t, 8> tile_rows(uint32_t tx, uint32_t ty) {
    std::array<uint32_t, 8> rows{};
    for (uint32_t r = 0; r < 8; ++r) {
        uint32_t row = ty + r;
        if (row > 0xFFFF) break;
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            uint32_t column = tx + k;
            uint32_t pixel = column > 0xFFFF ? 0 : read_pixel(static_cast<uint16_t>(column), static_cast<uint16_t>(row));
            bits = bits << 4 | (pixel & 15);
        }
        rows[r] = bits;
    }
    return rows;
}

// The text of the tile at (tx, ty) at p; returns its end. A tile inside the
// contiguous area takes each row's eight pixels straight from the packed store.
char* put_tile(char* p, uint32_t tx, uint32_t ty) {
    if (tx + 8 <= screen.area_width() && ty + 8 <= screen.area_height()) {
        return put_tile_text(p, screen.area_row(ty) + tx / 2, screen.area_step(), tx % 2 != 0);
    }
    return put_tile_text(p, tile_rows(tx, ty));
}

// The next export's text, made a piece at a time into the caller's buffer:
// the empty-tile block (with "-f") and the block header, then the tiles in
// the run's order. Everything it needs is taken when it is made; making the
// pieces allocates nothing, as the write helper requires.
class TileBlockSource final : public BlockSource {
public:
    explicit TileBlockSource(const BaseName& base_name) {
        const SelectionFrame& f = selection_frame;
        if (run_options.empty_first_tile) append_empty_tile_block(head_);
        append_block_header(head_, base_name.name, block_number, static_cast<uint16_t>(f.width / 8),
                            static_cast<uint16_t>(f.height / 8));
        x_ = f.x;
        y_ = f.y;
        const uint32_t columns = (uint32_t{f.width} + 7) / 8;
        const uint32_t rows = (uint32_t{f.height} + 7) / 8;
        sprite_ = run_options.sprite_mode;
        outer_count_ = sprite_ ? columns : rows;
        inner_count_ = sprite_ ? rows : columns;
    }

    std::size_t fill(char* out, std::size_t room) override {
        char* p = out;
        char* const end = out + room;
        if (head_sent_ < head_.size()) {
            const std::size_t n = std::min(room, head_.size() - head_sent_);
            p = std::copy_n(head_.data() + head_sent_, n, p);
            head_sent_ += n;
        }
        while (outer_ < outer_count_ && static_cast<std::size_t>(end - p) >= kTileTextBytes) {
            const uint32_t column = sprite_ ? outer_ : inner_;
            const uint32_t row = sprite_ ? inner_ : outer_;
            p = put_tile(p, x_ + 8 * column, y_ + 8 * row);
            if (++inner_ == inner_count_) {
                inner_ = 0;
                ++outer_;
            }
        }
        return static_cast<std::size_t>(p - out);
    }

    // The length of the whole text.
    std::size_t size() const { return head_.size() + std::size_t{outer_count_} * inner_count_ * kTileTextBytes; }

private:
    std::string head_;
    std::size_t head_sent_ = 0;
    uint32_t x_ = 0, y_ = 0;
    bool sprite_ = false;
    uint32_t outer_count_ = 0, inner_count_ = 0;  // tile columns and rows, in the run's order
    uint32_t outer_ = 0, inner_ = 0;              // the next tile
};

}  // namespace

std::string tile_block_text(const BaseName& base_name) {
    TileBlockSource source(base_name);
    std::string text(source.size(), '\0');
    std::size_t at = 0;
    while (std::size_t n = source.fill(text.data() + at, text.size() - at)) at += n;
    text.resize(at);
    return text;
}

Outcome export_tile_block(const BaseName& base_name, ExportMark* mark) {
    const std::string path = base_name.output_file();
    SignalHold hold;
    UndoableAppend file;
    TileBlockSource source(base_name);
    Outcome result = file.open(path);
    if (result.ok()) result = file.write(source, static_cast<off_t>(source.size()));
    if (result.ok() && mark != nullptr) {
        const SelectionFrame& f = selection_frame;
        *mark = {block_number, f.x, f.y, f.width, f.height, file.start(),
                 file.start() + static_cast<off_t>(source.size()), run_options.empty_first_tile,
                 file_identity(file.descriptor())};
    }
    if (result.ok()) result = file.close();
    if (result.failed()) {
        file.undo();
        return result.in_context("veltrin: cannot write '" + path + "': ");
    }
    run_options.empty_first_tile = false;
    ++block_number;
    return {};
}

}  // namespace veltrin
