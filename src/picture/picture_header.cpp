// The header reader: the first 54 bytes of the picture and the verdict on
// them, and for a convertible picture the rest of its bytes in the same reading.
#include "picture/picture_header.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "picture/picture_loader.h"
#include "picture/png_picture.h"
#include "sys/fd_io.h"
#include "sys/files.h"

namespace veltrin {

namespace {

// Reads from `fd` into `file` until it holds `wanted` bytes or the file
// ends. A regular file's block is a little larger than its size from the
// start; anything else, or a file that grows meanwhile, goes on in doubling
// blocks. So only what the file holds is
// taken, whatever its header claims.
Outcome read_until(int fd, PictureFile& file, std::size_t wanted) {
    while (file.size < wanted) {
        if (file.size == file.block.size()) {
            ZeroedBytes larger(std::max<std::size_t>(file.block.size() * 2, std::size_t{1} << 16));
            std::copy_n(file.block.data(), file.size, larger.data());
            file.block = FileBytes(std::move(larger));
        }
        const std::size_t room = std::min(file.block.size(), wanted) - file.size;
        const ReadCount got = read_fully(fd, reinterpret_cast<char*>(file.block.data() + file.size), room);
        file.size += got.bytes;
        if (got.outcome.failed()) return got.outcome;
        if (got.bytes < room) break;
    }
    return {};
}

}  // namespace

HeaderStatus judge_picture_header(const BITMAPINFOHEADER& info) {
    HeaderStatus status = HeaderStatus::kConvertible;
    if (info.biBitCount != 4) status = HeaderStatus::kNot16Colours;
    if (info.biCompression != 0) status = HeaderStatus::kCompressed;
    if (status == HeaderStatus::kConvertible &&
        (info.biWidth > kMaxPictureSide || picture_height_magnitude(info) > kMaxPictureSide)) {
        status = HeaderStatus::kTooBig;
    }
    return status;
}

Report<PictureRead> read_picture_header(const std::string& name) {
    Report<PictureRead> report;
    PictureRead& read = report.value;
    Expected<UniqueFd> opened = open_for_reading(name);
    if (opened.failed()) {
        read.unreadable = opened.outcome().in_context("cannot open '" + name + "': ");
        return report;
    }
    const UniqueFd file = std::move(opened).value();
    PictureFile& bytes = read.bytes;
    Expected<FileFacts> facts = facts_of(file.get());
    const bool regular = facts.ok() && facts->regular && facts->size > 0;
    // A regular file is mapped where it can be: its header and its pixels
    // are then the one mapping's.
    if (regular) bytes.block = FileBytes::map(file.get());
    const bool mapped = bytes.block.mapped();
    if (mapped) {
        bytes.size = bytes.block.mapped_size();
    } else if (regular) {
        // A little more than the file: the next read then finds the end, and
        // the screen, taking the block as its store, may read 8 bytes past
        // the last row.
        bytes.block = FileBytes(ZeroedBytes(static_cast<std::size_t>(facts->size) + kFileSlack));
    }
    // A directory opens on Linux but cannot be read.
    if (Outcome got = mapped ? Outcome{} : read_until(file.get(), bytes, kHeaderBytes); got.failed()) {
        bytes = {};
        read.unreadable = got.in_context("cannot read '" + name + "': ");
        return report;
    }
    const std::span<const uint8_t> first(bytes.block.data(), std::min(bytes.size, kHeaderBytes));
    // A PNG is read whole and decoded now: its verdict needs its pixels.
    if (is_png(first)) {
        if (!mapped) bytes.outcome = read_until(file.get(), bytes, SIZE_MAX).in_context("cannot read '" + name + "': ");
        std::vector<std::string> lines = read_png_picture(name, read);
        if (read.status == HeaderStatus::kConvertible) {
            read.palette = read_palette(bytes.bytes(), read.info);
            read.console_notes = std::move(lines);
        } else {
            report.warnings = std::move(lines);
        }
        return report;
    }
    decode_picture_header(first, read.file, read.info);
    read.status = judge_picture_header(read.info);
    std::string explanation = explain_picture(name, first, read.info, read.status);
    if (!explanation.empty()) report.warnings.push_back(std::move(explanation));
    if (read.status == HeaderStatus::kConvertible && !mapped) {
        bytes.outcome = read_until(file.get(), bytes, SIZE_MAX).in_context("cannot read '" + name + "': ");
    } else if (read.status != HeaderStatus::kConvertible) {
        bytes = {};
    }
    if (read.status == HeaderStatus::kConvertible) read.palette = read_palette(bytes.bytes(), read.info);
    return report;
}

}  // namespace veltrin
