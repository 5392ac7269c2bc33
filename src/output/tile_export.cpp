// The tile export: the tiles under the frame, read back from the screen, in
// sprite order (columns outer) or map order (rows outer).
#include "output/tile_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "output/asm_source.h"
#include "output/whole_write.h"
#include "screen/video.h"
#include "selection/selection_state.h"

namespace veltrin {

std::vector<std::string> export_failures;

namespace {

// Keeps Ctrl+C, SIGTERM and SIGHUP waiting while a block goes into the file,
// so a signal never leaves half a block behind.
class SignalHold {
public:
    SignalHold() {
        sigset_t hold;
        sigemptyset(&hold);
        sigaddset(&hold, SIGINT);
        sigaddset(&hold, SIGTERM);
        sigaddset(&hold, SIGHUP);
        sigprocmask(SIG_BLOCK, &hold, &previous_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

std::string reason(int error_number) { return std::strerror(error_number); }

// An append that can be taken back: it remembers the length it started from.
class UndoableAppend {
public:
    ~UndoableAppend() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string open(const std::string& path) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return reason(errno);
        struct stat status {};
        if (fstat(fd_, &status) != 0) return reason(errno);
        if (!S_ISREG(status.st_mode)) return "not a regular file";
        start_ = status.st_size;
        started_ = true;
        return {};
    }
    bool is_open() const { return fd_ >= 0; }
    // Whole or not at all, even when the process is killed meanwhile.
    std::string write(std::string_view data) { return write_whole(fd_, data, start_); }
    std::string close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return reason(errno);
        return {};
    }
    // The failure already reported stands, whatever the truncation meets.
    void undo() {
        if (fd_ >= 0) {
            if (ftruncate(fd_, start_) != 0) return;
        } else if (started_) {
            if (truncate(path_.c_str(), start_) != 0) return;
        }
    }

private:
    std::string path_;
    bool started_ = false;
    int fd_ = -1;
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
            uint32_t pixel = column > 0xFFFF ? 0 : read_pixel(0, static_cast<uint16_t>(column), static_cast<uint16_t>(row));
            bits = bits << 4 | (pixel & 15);
        }
        rows[r] = bits;
    }
    return rows;
}

// The text of the tile at (tx, ty) at p; returns its end. A tile inside the
// contiguous area takes the values read_pixel would give a row at a time.
char* put_tile(char* p, uint32_t tx, uint32_t ty) {
    if (tx + 8 <= screen.area_width() && ty + 8 <= screen.area_height()) {
        return put_tile_text(p, screen.area_row(ty) + tx, screen.area_width());
    }
    return put_tile_text(p, tile_rows(tx, ty));
}

// Calls emit(tx, ty) for every tile under the frame in the run's order.
template <typename Emit>
void for_each_tile(Emit&& emit) {
    const SelectionFrame& f = selection_frame;
    const uint32_t columns = (uint32_t{f.width} + 7) / 8;
    const uint32_t rows = (uint32_t{f.height} + 7) / 8;
    if (run_options.sprite_mode) {
        for (uint32_t c = 0; c < columns; ++c)
            for (uint32_t r = 0; r < rows; ++r) emit(f.x + 8 * c, f.y + 8 * r);
    } else {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) emit(f.x + 8 * c, f.y + 8 * r);
    }
}

void append_block_start(std::string& text, const BaseName& base_name) {
    if (run_options.empty_first_tile) append_empty_tile_block(text);
    append_block_header(text, base_name.name, block_number, static_cast<uint16_t>(selection_frame.width / 8),
                        static_cast<uint16_t>(selection_frame.height / 8));
}

std::size_t tile_count() {
    return std::size_t{(selection_frame.width + 7u) / 8} * ((selection_frame.height + 7u) / 8);
}

}  // namespace

std::string tile_block_text(const BaseName& base_name) {
    std::string text;
    append_block_start(text, base_name);
    const std::size_t at = text.size();
    text.resize(at + tile_count() * kTileTextBytes);
    char* p = text.data() + at;
    for_each_tile([&](uint32_t tx, uint32_t ty) { p = put_tile(p, tx, ty); });
    return text;
}

bool export_tile_block(const BaseName& base_name) {
    const std::string path = base_name.output_file();
    SignalHold hold;
    UndoableAppend file;
    std::string error;

    std::string head;
    append_block_start(head, base_name);
    // A block that fits the buffer is written once; a larger one buffer by
    // buffer. The buffer is fresh memory, filled once and never cleared.
    const std::size_t capacity = std::min(head.size() + tile_count() * kTileTextBytes, kExportBufferBytes);
    ZeroedBytes buffer;
    try {
        buffer = ZeroedBytes(capacity);
    } catch (const std::bad_alloc&) {
        error = reason(ENOMEM);
    }
    char* const begin = reinterpret_cast<char*>(buffer.data());
    char* const end = begin + buffer.size();
    char* p = begin;
    if (error.empty()) p = std::copy(head.begin(), head.end(), begin);
    auto flush = [&] {
        if (!error.empty()) return;
        if (!file.is_open()) error = file.open(path);
        if (error.empty()) error = file.write(std::string_view(begin, static_cast<std::size_t>(p - begin)));
        p = begin;
    };
    for_each_tile([&](uint32_t tx, uint32_t ty) {
        if (!error.empty()) return;
        if (static_cast<std::size_t>(end - p) < kTileTextBytes) flush();
        p = put_tile(p, tx, ty);
    });
    flush();
    if (error.empty()) error = file.close();
    if (!error.empty()) {
        file.undo();
        export_failures.push_back("veltrin: cannot write '" + path + "': " + error);
        return false;
    }
    run_options.empty_first_tile = false;
    ++block_number;
    return true;
}

}  // namespace veltrin
