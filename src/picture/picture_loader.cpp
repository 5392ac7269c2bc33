// The picture loader: palette, size limits and pixel rows onto the screen model.
#include "picture/picture_loader.h"

#include <algorithm>

#include "sys/files.h"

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

}  // namespace

SizeLimits compute_size_limits(const BITMAPINFOHEADER& info, bool sprite_mode) {
    return {size_limit(info.biWidth, sprite_mode), size_limit(picture_height_magnitude(info), sprite_mode)};
}

SizeLimits whole_picture_limits(const BITMAPINFOHEADER& info) {
    const auto whole = [](uint32_t side) {
        return static_cast<uint16_t>(std::clamp<uint64_t>((uint64_t{side} + 7) / 8 * 8, 8, 65528));
    };
    return {whole(info.biWidth), whole(picture_height_magnitude(info))};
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
void plot_rows(ScreenModel& screen, const std::array<PaletteEntry, 16>& palette, std::span<const uint8_t> file_bytes,
               const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info, FileBytes* done_with) {
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& entry = palette[i];
        set_dac_colour(screen, static_cast<uint16_t>(i), entry.red >> 2, entry.green >> 2, entry.blue >> 2);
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

void plot_picture(ScreenModel& screen, std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file,
                  const BITMAPINFOHEADER& info) {
    plot_rows(screen, read_palette(file_bytes, info), file_bytes, file, info, nullptr);
}

void plot_picture(ScreenModel& screen, FileBytes& block, std::size_t size, const BITMAPFILEHEADER& file,
                  const BITMAPINFOHEADER& info) {
    plot_rows(screen, read_palette({block.data(), size}, info), {block.data(), size}, file, info, &block);
}

uint16_t used_colours(std::span<const uint8_t> file_bytes, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    const uint64_t width = info.biWidth;
    const uint64_t pixel_bytes = pixel_bytes_of(width), row_bytes = row_bytes_of(width);
    const uint64_t rows = rows_in_file(file_bytes, file, info);
    if (width == 0 || rows == 0) return 0;
    // Which bytes occur first, then their nibbles: one pass over the rows.
    std::array<bool, 256> seen{};
    uint16_t used = 0;
    // An odd width's last byte holds one pixel: its low nibble is not the picture's.
    const uint64_t whole_bytes = width / 2;
    for (uint64_t k = 0; k < rows; ++k) {
        const uint64_t start = file.bfOffBits + k * row_bytes;
        const uint64_t end = std::min<uint64_t>(start + whole_bytes, file_bytes.size());
        for (uint64_t at = start; at < end; ++at) seen[file_bytes[at]] = true;
        if (width % 2 != 0 && start + pixel_bytes <= file_bytes.size()) {
            used |= static_cast<uint16_t>(1u << (file_bytes[start + pixel_bytes - 1] >> 4));
        }
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (seen[byte]) used |= static_cast<uint16_t>(1u << (byte >> 4) | 1u << (byte & 15));
    }
    return used;
}

BaseName run_base_name(const std::string& name, const std::string& output_setting) {
    BaseName base_name = derive_base_name(name);
    base_name.output_path = output_setting;
    // A folder takes the file NAME.s would be, as cp does.
    if (output_setting.empty()) return base_name;
    if (Expected<FileFacts> facts = facts_at(output_setting); facts.ok() && facts->directory) {
        const bool slash = output_setting.back() == '/';
        base_name.output_path = output_setting + (slash ? "" : "/") +
                                (base_name.file_name.empty() ? base_name.name : base_name.file_name) + ".s";
    }
    return base_name;
}

Expected<Report<LoadedPicture>> load_picture(ScreenModel& screen, PictureRead& read, const std::string& name,
                                             bool sprite_mode, bool with_used_colours) {
    if (read.bytes.outcome.failed()) {
        Outcome failure = std::move(read.bytes.outcome);
        read.bytes = {};
        return failure;
    }
    Report<LoadedPicture> report;
    const std::span<const uint8_t> bytes = read.bytes.bytes();
    const uint64_t height = picture_height_magnitude(read.info);
    const uint64_t rows = rows_in_file(bytes, read.file, read.info);
    if (rows < height) {
        report.warnings.push_back("'" + name + "' ends after " + std::to_string(rows) + " of its " +
                                  std::to_string(height) + " rows; the missing rows show colour 0");
    }
    report.value.used_colours = with_used_colours ? used_colours(bytes, read.file, read.info) : 0xFFFF;
    set_video_mode(screen, kGraphicsMode);
    report.value.size_limits = compute_size_limits(read.info, sprite_mode);
    plot_rows(screen, read.palette, bytes, read.file, read.info, &read.bytes.block);
    read.bytes = {};  // from here the screen is the only copy of the picture
    return report;
}

}  // namespace veltrin
