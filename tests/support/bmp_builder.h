// Builds 4-bit BMP files in memory for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BmpSpec {
    int32_t width = 16;
    int32_t height = 8;              // negative: rows stored top row first
    uint16_t bit_count = 4;
    uint32_t compression = 0;
    uint32_t clr_used = 16;
    uint32_t gap_after_palette = 0;  // extra bytes between the palette and the pixels
    // Blue, green, red of each entry.
    std::array<std::array<uint8_t, 3>, 16> palette{};
    // Colour index of the pixel at (x, y), y = 0 the top row; only the low nibble is kept.
    std::function<uint8_t(int x, int y)> pixel = [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); };
};

std::vector<uint8_t> build_bmp(const BmpSpec& spec);

// Overwrites the little-endian field at `offset`.
void poke32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value);
void poke16(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::string read_file(const std::string& path);
