// In-memory BMP files for the tests.
#include "support/bmp_builder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>


// Lays out a BMP in a byte vector: header fields are poked in low byte first at fixed offsets,
// then come the palette and the rows of packed 4-bit indices. The poke helpers grow a buffer that
// is too short, and can also overwrite a field of a finished image. The file helpers move bytes to
// and from disk in binary mode.
void poke32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

void poke16(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> build_bmp(const BmpSpec& spec) {
    const uint32_t width = static_cast<uint32_t>(spec.width);
    const uint32_t rows = static_cast<uint32_t>(std::abs(spec.height));
    // Four bits a pixel, rounded up to a multiple of 4 bytes: width 16 gives 95 / 32 = 2, so 8
    // bytes; width 17 gives 99 / 32 = 3, so 12.
    const uint32_t row_bytes = (width * 4 + 31) / 32 * 4;
    const uint32_t offset = 54 + 64 + spec.gap_after_palette;
    std::vector<uint8_t> bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    poke32(bytes, 2, offset + row_bytes * rows);
    poke32(bytes, 10, offset);
    poke32(bytes, 14, 40);
    poke32(bytes, 18, width);
    poke32(bytes, 22, static_cast<uint32_t>(spec.height));
    poke16(bytes, 26, 1);
    // Only the header takes this value; the rows stay 4-bit, so a test can make the two disagree.
    poke16(bytes, 28, spec.bit_count);
    poke32(bytes, 30, spec.compression);
    poke32(bytes, 34, row_bytes * rows);
    poke32(bytes, 38, 2835);
    poke32(bytes, 42, 2835);
    poke32(bytes, 46, spec.clr_used);
    poke32(bytes, 50, 0);
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) bytes[54 + 4 * i + c] = spec.palette[i][c];
    }
    for (uint32_t k = 0; k < rows; ++k) {
        // Bottom row first unless the height is negative.
        const int y = spec.height < 0 ? static_cast<int>(k) : static_cast<int>(rows - 1 - k);
        std::vector<uint8_t> row(row_bytes, 0);
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t v = spec.pixel(static_cast<int>(x), y) & 15;
            // The left pixel of a pair takes the high nibble: indices 3 and 10 become 0x3A.
            row[x / 2] |= x % 2 == 0 ? v << 4 : v;
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
