// The picture's two BMP header records, as they lie in the first 54 bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace veltrin {

struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

// The four fields that the standard calls signed keep their raw bit patterns.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    uint32_t biWidth;
    uint32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    uint32_t biXPelsPerMeter;
    uint32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// One palette entry as the file holds it: blue, green, red (and a reserved byte).
struct PaletteEntry {
    uint8_t blue, green, red;
};

inline constexpr std::size_t kFileHeaderBytes = 14;
inline constexpr std::size_t kInfoHeaderBytes = 40;
inline constexpr std::size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

// Copies up to 54 bytes over zeroed records, little-endian; fields past the
// end of the bytes stay zero, a field cut short is filled from its low byte up.
void decode_picture_header(std::span<const uint8_t> bytes, BITMAPFILEHEADER& file, BITMAPINFOHEADER& info);

// The picture's row count: biHeight read as signed, negative meaning top-down.
uint32_t picture_height_magnitude(const BITMAPINFOHEADER& info);
bool picture_is_top_down(const BITMAPINFOHEADER& info);

}  // namespace veltrin
