// The source picture of the fixtures (picture/fixtures/make_fixtures.sh
// draws the same) and NAME.s read back after exporting a whole picture.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// 24 x 16 pixels in five colours, given as red, green, blue.
inline constexpr int kWidth = 24, kHeight = 16;
inline constexpr std::array<std::array<uint8_t, 3>, 5> kColours = {
    {{0xFF, 0x00, 0x00}, {0x00, 0xC0, 0x00}, {0x20, 0x40, 0xE0}, {0xF0, 0xF0, 0x80}, {0x60, 0x20, 0x10}}};

// Which of kColours the pixel at x, y is.
inline int colour_number(int x, int y) { return (x / 3 + y / 2 + (x * y) % 3) % 5; }
inline const std::array<uint8_t, 3>& expected_colour(int x, int y) { return kColours[colour_number(x, y)]; }

// The colour word as NAME.s writes it: blue, green, red, the top nibble of each.
inline std::string word_of(const std::array<uint8_t, 3>& rgb) {
    char text[4];
    std::snprintf(text, sizeof text, "%x%x%x", rgb[2] >> 4, rgb[1] >> 4, rgb[0] >> 4);
    return text;
}

// NAME.s after exporting a whole 24 x 16 picture in map mode: the 16 colour
// words, then three tiles across and two down, row by row.
struct Exported {
    std::vector<std::string> words;     // "$bgr" without the '$'
    std::vector<std::string> tile_rows; // eight digits each, in file order

    // The palette entry of the pixel at x, y.
    int index_at(int x, int y) const {
        const char digit = tile_rows.at(((y / 8) * 3 + x / 8) * 8 + y % 8).at(x % 8);
        return digit <= '9' ? digit - '0' : digit - 'A' + 10;
    }
};

inline Exported parse_output(const std::string& text) {
    Exported out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("\tdc.w\t$", 0) == 0 && line.size() == 10) out.words.push_back(line.substr(7));
        if (line.rfind("\tdc.l\t$", 0) == 0) out.tile_rows.push_back(line.substr(7));
    }
    return out;
}
