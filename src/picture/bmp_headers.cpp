// Little-endian decoding of the BMP header records.
#include "picture/bmp_headers.h"

namespace veltrin {

namespace {

// Reads `width` bytes at `offset` as an unsigned little-endian value; bytes
// beyond the input count as zero, which fills a cut field from its low byte up.
uint32_t field(std::span<const uint8_t> bytes, std::size_t offset, std::size_t width) {
    uint32_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        if (offset + k < bytes.size()) value |= uint32_t{bytes[offset + k]} << (8 * k);
    }
    return value;
}

}  // namespace

void decode_picture_header(std::span<const uint8_t> bytes, BITMAPFILEHEADER& file, BITMAPINFOHEADER& info) {
    file.bfType = static_cast<uint16_t>(field(bytes, 0, 2));
    file.bfSize = field(bytes, 2, 4);
    file.bfReserved1 = static_cast<uint16_t>(field(bytes, 6, 2));
    file.bfReserved2 = static_cast<uint16_t>(field(bytes, 8, 2));
    file.bfOffBits = field(bytes, 10, 4);

    info.biSize = field(bytes, 14, 4);
    info.biWidth = field(bytes, 18, 4);
    info.biHeight = field(bytes, 22, 4);
    info.biPlanes = static_cast<uint16_t>(field(bytes, 26, 2));
    info.biBitCount = static_cast<uint16_t>(field(bytes, 28, 2));
    info.biCompression = field(bytes, 30, 4);
    info.biSizeImage = field(bytes, 34, 4);
    info.biXPelsPerMeter = field(bytes, 38, 4);
    info.biYPelsPerMeter = field(bytes, 42, 4);
    info.biClrUsed = field(bytes, 46, 4);
    info.biClrImportant = field(bytes, 50, 4);
}

bool picture_is_top_down(const BITMAPINFOHEADER& info) { return static_cast<int32_t>(info.biHeight) < 0; }

uint32_t picture_height_magnitude(const BITMAPINFOHEADER& info) {
    // Two's complement negation in unsigned arithmetic: -2147483648 gives 2147483648.
    return picture_is_top_down(info) ? 0u - info.biHeight : info.biHeight;
}

}  // namespace veltrin
