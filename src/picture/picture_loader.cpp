// The picture loader: palette, size limits and pixel rows, then the key loop.
#include "picture/picture_loader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "output/asm_source.h"
#include "output/existing_output.h"
#include "output/output_claim.h"
#include "output/previous_output.h"
#include "picture/picture_header.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"
#include "sys/fd_io.h"
#include "sys/signal_hold.h"
#include "sys/unique_fd.h"

namespace veltrin {

namespace {

uint8_t byte_at(std::span<const uint8_t> bytes, uint64_t offset) { return offset < bytes.size() ? bytes[offset] : 0; }

// The bytes of a row's pixels, two pixels a byte (an odd width's last byte
// holds one), and the row's length in the file, padded to whole 4-byte words.
uint64_t pixel_bytes_of(uint64_t width) { return (width + 1) / 2; }
uint64_t row_bytes_of(uint64_t width) { return (width * 4 + 31) / 32 * 4; }

// Sprite limits count at most four whole tiles, plus one more for a side that
// ends in part of a tile: so 33 to 39 pixels, and any side over 40 that is
// not a multiple of 8, give 40 (five tiles), while 40, 48, 64 ... give 32.
// The rule decides which frames can be exported, so it stays exactly so.
// Map limits are the picture's own size.
uint16_t size_limit(uint32_t side, bool sprite_mode) {
    if (!sprite_mode) return static_cast<uint16_t>(side);
    uint32_t tiles = std::min<uint32_t>(side / 8, 4);
    if (side % 8 != 0) ++tiles;
    return static_cast<uint16_t>(8 * tiles);
}

// Empties the output and writes the palette block: through the claimed
// descriptor when the run holds one, so the file written is the file locked.
// Without a claim it is opened here, never waiting (a FIFO fails at once),
// and refused when it is not a regular file.
Outcome write_new_output(const std::string& path, const std::string& text) {
    UniqueFd opened;
    int fd = claimed_output_fd();
    Outcome result;
    if (fd < 0) {
        result = opened.open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
        if (result.failed() && result.error_number() == ENXIO) result = Outcome::failure("not a regular file", ENXIO);
        fd = opened.get();
    }
    struct stat status {};
    if (result.ok() && fstat(fd, &status) != 0) result = Outcome::from_errno();
    if (result.ok() && !S_ISREG(status.st_mode)) result = Outcome::failure("not a regular file");
    // An empty file (the one the claim just made) is not truncated: on ext4
    // a truncation to 0 makes the next close wait for the data to be
    // written out, which would cost the first export's close ~10 ms.
    if (result.ok() && status.st_size != 0 && ftruncate(fd, 0) != 0) result = Outcome::from_errno();
    if (result.ok() && lseek(fd, 0, SEEK_SET) != 0) result = Outcome::from_errno();
    if (result.ok()) result = write_fully(fd, text.data(), text.size());
    if (Outcome closed = opened.close(); result.ok()) result = std::move(closed);
    return result.in_context("veltrin: cannot create '" + path + "': ");
}

// With VELTRIN_APPEND: an output of this picture that is there is kept and
// gone on with; `first_block` becomes the number after its last block. False
// in `found` when there is none, so the run starts one as always.
Outcome check_append(const std::string& path, const std::string& palette, const BaseName& base_name,
                     uint16_t& first_block, bool& found) {
    auto refusal = [&](const Outcome& reason) {
        return reason.in_context("veltrin: cannot append to '" + path + "': ", " (VELTRIN_APPEND)");
    };
    found = false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
        return refusal(Outcome::from_errno());
    }
    if (!S_ISREG(status.st_mode)) return refusal(Outcome::failure("it is not a regular file"));
    // An empty file is one the run's claim has just made: there is nothing to go on with.
    if (status.st_size == 0) return {};
    std::string text;
    if (Outcome read = read_whole_file(path, text); read.failed()) {
        return refusal(read);
    }
    OutputBlocks blocks;
    if (Outcome parsed = parse_output_blocks(text, palette, base_name.name, blocks); parsed.failed()) {
        return refusal(parsed);
    }
    // A block more would wrap the 16-bit counter and repeat block 0's labels.
    if (blocks.blocks > 0xFFFF) return refusal(Outcome::failure("it holds 65536 blocks, the most whose labels differ"));
    found = true;
    first_block = static_cast<uint16_t>(blocks.blocks);
    if (blocks.empty_tile) run_options.empty_first_tile = false;
    return {};
}

// The line that names the copy a run set aside, for after the run.
std::string kept_copy_line(const std::string& path, const KeptCopy& kept) {
    const std::string copy = previous_output_name(path);
    const uint64_t blocks = count_block_headers(copy);
    return "veltrin: the previous '" + path + "' (" + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
           ") is kept as '" + copy + "'" + (kept.replaced_older ? ", replacing the older copy" : "");
}

Outcome create_output(const std::string& path, const std::string& text) {
    // Ctrl+C, SIGTERM and SIGHUP wait until the palette is in: truncating a
    // large earlier output takes long enough for one to land between the
    // truncation and the palette and leave an empty file.
    const SignalHold hold;
    return write_new_output(path, text);
}

}  // namespace

SizeLimits compute_size_limits(const BITMAPINFOHEADER& info, bool sprite_mode) {
    return {size_limit(info.biWidth, sprite_mode), size_limit(picture_height_magnitude(info), sprite_mode)};
}

uint64_t palette_offset(const BITMAPINFOHEADER& info) {
    switch (info.biSize) {
        case 52: case 56: case 64: case 108: case 124: return kFileHeaderBytes + info.biSize;
        default: return kHeaderBytes;
    }
}

unsigned palette_entries(const BITMAPINFOHEADER& info) {
    return info.biClrUsed >= 1 && info.biClrUsed <= 15 ? info.biClrUsed : 16;
}

std::array<PaletteEntry, 16> read_palette(std::span<const uint8_t> file_bytes, const BITMAPINFOHEADER& info) {
    std::array<PaletteEntry, 16> palette{};
    const uint64_t start = palette_offset(info);
    for (unsigned i = 0; i < palette_entries(info); ++i) {
        const uint64_t at = start + 4u * i;
        palette[i] = {byte_at(file_bytes, at), byte_at(file_bytes, at + 1), byte_at(file_bytes, at + 2)};
    }
    return palette;
}

std::string palette_block_text(std::span<const uint8_t> file_bytes, const BITMAPINFOHEADER& info,
                               std::string_view label) {
    std::string text;
    append_palette_block(text, label, read_palette(file_bytes, info));
    return text;
}

uint64_t rows_in_file(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    const uint64_t pixel_bytes = pixel_bytes_of(info.biWidth);
    const uint64_t row_bytes = row_bytes_of(info.biWidth);
    const uint64_t height = picture_height_magnitude(info);
    if (row_bytes == 0) return height;  // rows of no pixels: every one is there
    if (file.bfOffBits >= file_bytes.size()) return 0;
    const uint64_t available = file_bytes.size() - file.bfOffBits;
    // The last row's padding may be missing; its pixels may not.
    if (available < pixel_bytes) return 0;
    return std::min<uint64_t>(height, (available - pixel_bytes) / row_bytes + 1);
}

namespace {

// Plots the picture. With `done_with`, the block that holds file_bytes, the
// file and the store are not both held whole: a file that holds all its
// rows, the screen's size or more, becomes the store itself, since the
// screen keeps pixels in a 4-bit BMP row's own layout; otherwise the rows
// already plotted are given back as the loop goes.
void plot_rows(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info,
               FileBytes* done_with) {
    const std::array<PaletteEntry, 16> palette = read_palette(file_bytes, info);
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& entry = palette[i];
        set_dac_colour(static_cast<uint16_t>(i), entry.red >> 2, entry.green >> 2, entry.blue >> 2);
    }

    const uint64_t width = info.biWidth;
    const uint32_t height = picture_height_magnitude(info);
    const bool top_down = picture_is_top_down(info);
    const uint64_t pixel_bytes = pixel_bytes_of(width);
    const uint64_t row_bytes = row_bytes_of(width);
    const uint64_t start = file.bfOffBits;
    if (width == 0 || height == 0 || start >= file_bytes.size()) return;

    const uint64_t whole = start + height * row_bytes;
    const uint64_t even_width = width + width % 2;  // an odd width's last nibble is plotted too
    if (done_with != nullptr && done_with->data() == file_bytes.data() && whole <= file_bytes.size() &&
        whole + 8 <= done_with->size() && even_width >= kScreenWidth && even_width <= 65536 &&
        height >= kScreenHeight && height <= 65536) {
        screen.adopt_area(std::move(*done_with), start, static_cast<uint32_t>(even_width), height, row_bytes, !top_down);
        return;
    }

    // Only the rows the file really holds are plotted; the rest stay 0, so a
    // header that claims more than the file has costs nothing.
    const uint64_t available = file_bytes.size() - start;
    const uint64_t rows_present = std::min<uint64_t>(height, (available + row_bytes - 1) / row_bytes);
    // An odd width plots one column more: the low nibble of the last byte.
    // The contiguous store pays when the file fills most of it; the rows of
    // a very wide but short picture go to the plane's pages instead.
    const uint64_t area_width = std::min<uint64_t>(width + 1, 65536);
    const uint64_t area = std::max<uint64_t>(area_width, kScreenWidth) * std::max<uint64_t>(rows_present, kScreenHeight);
    if (area <= 4 * available + 2 * uint64_t{kScreenWidth} * kScreenHeight) {
        screen.reserve_area(static_cast<uint32_t>(area_width), static_cast<uint32_t>(rows_present));
    }

    constexpr uint64_t kGiveBack = uint64_t{1} << 20;
    uint64_t given_back = 0;
    for (uint64_t k = 0; k < rows_present; ++k) {
        const auto row = static_cast<uint16_t>(top_down ? k : height - 1 - k);
        const uint64_t row_start = start + k * row_bytes;
        const uint64_t row_end = std::min<uint64_t>(row_start + pixel_bytes, file_bytes.size());
        // write_pixel for columns 0, 1, 2 ... of the row, copied a row at a time.
        if (row_end > row_start) screen.put_nibble_row(row, file_bytes.data() + row_start, row_end - row_start);
        if (done_with != nullptr && row_end >= given_back + kGiveBack) {
            done_with->discard(given_back, row_end);
            given_back = row_end / kGiveBack * kGiveBack;
        }
    }
}

}  // namespace

void plot_picture(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    plot_rows(file_bytes, file, info, nullptr);
}

void plot_picture(FileBytes& block, std::size_t size, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    plot_rows({block.data(), size}, file, info, &block);
}

BaseName run_base_name(const std::string& name) {
    BaseName base_name = derive_base_name(name);
    base_name.output_path = run_options.output_path;
    return base_name;
}

PictureReport load_picture(const std::string& name) {
    PictureReport report;
    if (picture_file.outcome.failed()) {
        report.outcome = std::move(picture_file.outcome);
        picture_file = {};
        return report;
    }
    const std::span<const uint8_t> bytes = picture_file.bytes();
    const BaseName base_name = run_base_name(name);
    const std::string output = base_name.output_file();
    const std::string palette = palette_block_text(bytes, info_header, base_name.name);
    uint16_t first_block = 0;
    bool appending = false;
    if (run_options.append) {
        report.outcome = check_append(output, palette, base_name, first_block, appending);
        if (report.failed()) return report;
    }
    if (!appending) {
        KeptCopy kept;
        report.outcome = keep_previous_output(output, palette, &kept);
        if (report.failed()) return report;
        report.outcome = create_output(output, palette);
        if (report.failed()) return report;
        if (kept.made) report.warnings.push_back(kept_copy_line(output, kept));
    }

    const uint64_t height = picture_height_magnitude(info_header);
    const uint64_t rows = rows_in_file(bytes, file_header, info_header);
    if (rows < height) {
        report.warnings.push_back("veltrin: '" + name + "' ends after " + std::to_string(rows) + " of its " +
                                  std::to_string(height) + " rows; the missing rows show colour 0");
    }

    set_video_mode(kGraphicsMode);
    size_limits = compute_size_limits(info_header, run_options.sprite_mode);
    plot_picture(picture_file.block, picture_file.size, file_header, info_header);
    picture_file = {};  // from here the screen is the only copy of the picture

    run_key_loop(base_name, first_block);
    set_video_mode(kTextMode);
    return report;
}

}  // namespace veltrin
