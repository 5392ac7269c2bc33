// The header reader: the first 54 bytes of the picture and the verdict on them.
#include "picture/picture_header.h"

#include <fcntl.h>

#include "sys/fd_io.h"
#include "sys/unique_fd.h"

namespace veltrin {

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

HeaderStatus read_picture_header(const std::string& name, PictureReport& report) {
    file_header = {};
    info_header = {};
    UniqueFd file;
    if (Outcome opened = file.open(name, O_RDONLY); opened.failed()) {
        report.outcome = opened.in_context("veltrin: cannot open '" + name + "': ");
        return HeaderStatus::kCannotOpen;
    }
    uint8_t bytes[kHeaderBytes];
    const ReadCount got = read_fully(file.get(), reinterpret_cast<char*>(bytes), sizeof bytes);
    if (got.outcome.failed()) {
        // A directory opens on Linux but cannot be read.
        report.outcome = got.outcome.in_context("veltrin: cannot read '" + name + "': ");
        return HeaderStatus::kCannotOpen;
    }
    file.reset();
    const std::span<const uint8_t> first(bytes, got.bytes);
    decode_picture_header(first, file_header, info_header);
    const HeaderStatus status = judge_picture_header(info_header);
    std::string explanation = explain_picture(name, first, info_header, status);
    if (!explanation.empty()) report.warnings.push_back(std::move(explanation));
    return status;
}

}  // namespace veltrin
