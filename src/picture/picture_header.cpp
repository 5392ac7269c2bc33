// The header reader: the first 54 bytes of the picture and the verdict on them.
#include "picture/picture_header.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltrin {

HeaderStatus judge_picture_header(const BITMAPINFOHEADER& info) {
    HeaderStatus status = kConvertible;
    if (info.biBitCount != 4) status = kNot16Colours;
    if (info.biCompression != 0) status = kCompressed;
    if (status == kConvertible &&
        (info.biWidth > kMaxPictureSide || picture_height_magnitude(info) > kMaxPictureSide)) {
        status = kTooBig;
    }
    return status;
}

HeaderStatus read_picture_header(const std::string& name, PictureReport& report) {
    file_header = {};
    info_header = {};
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        report.error = "veltrin: cannot open '" + name + "': " + std::strerror(errno);
        return kCannotOpen;
    }
    uint8_t bytes[kHeaderBytes];
    std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    if (std::ferror(file)) {
        // A directory opens on Linux but cannot be read.
        int reason = errno;
        std::fclose(file);
        report.error = "veltrin: cannot read '" + name + "': " + std::strerror(reason);
        return kCannotOpen;
    }
    std::fclose(file);
    const std::span<const uint8_t> first(bytes, got);
    decode_picture_header(first, file_header, info_header);
    const HeaderStatus status = judge_picture_header(info_header);
    std::string explanation = explain_picture(name, first, info_header, status);
    if (!explanation.empty()) report.warnings.push_back(std::move(explanation));
    return status;
}

}  // namespace veltrin
