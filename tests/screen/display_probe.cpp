// Helper for the display scripts: writes their fixture picture and reads one
// character cell's colours out of a `tmux capture-pane -e` text.
//
//   display_probe fixture PATH           a 32 x 16 picture, see below
//   display_probe map PATH WIDTH HEIGHT  a larger picture of the same colours:
//                                        tile (tx, ty) in colour 2 + (tx + 3 * ty) % 8
//   display_probe cell CAPTURE COL ROW   prints "R,G,B R,G,B" (upper, lower pixel)
//
// Fixture: colour 0 is magenta (255,0,255), the frame's colour at the start
// and the screen outside the picture; each 8 x 8 tile (tx, ty) is filled with
// colour 2 + tx + 4 * ty: 2 red, 3 green, 4 blue, 5 yellow, 6 cyan, 7 white,
// 8 grey (130,130,130), 9 orange (255,130,0).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/bmp_builder.h"

namespace {

struct Rgb {
    int r = -1, g = -1, b = -1;
};

int write_fixture(const char* path, int width = 32, int height = 16) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    const std::array<Rgb, 10> colours = {{{255, 0, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                          {255, 255, 0}, {0, 255, 255}, {255, 255, 255}, {130, 130, 130},
                                          {255, 130, 0}}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        spec.palette[i] = {static_cast<uint8_t>(colours[i].b), static_cast<uint8_t>(colours[i].g),
                           static_cast<uint8_t>(colours[i].r)};
    }
    if (width == 32 && height == 16) {
        spec.pixel = [](int x, int y) { return static_cast<uint8_t>(2 + x / 8 + 4 * (y / 8)); };
    } else {
        spec.pixel = [](int x, int y) { return static_cast<uint8_t>(2 + (x / 8 + 3 * (y / 8)) % 8); };
    }
    write_file(path, build_bmp(spec));
    return 0;
}

// Applies one SGR parameter list to the pen.
void apply_sgr(const std::string& params, Rgb& fg, Rgb& bg) {
    std::vector<int> p;
    std::size_t at = 0;
    while (at <= params.size()) {
        std::size_t end = params.find(';', at);
        if (end == std::string::npos) end = params.size();
        p.push_back(end > at ? std::atoi(params.substr(at, end - at).c_str()) : 0);
        at = end + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 0) fg = bg = {};
        else if (p[i] == 39) fg = {};
        else if (p[i] == 49) bg = {};
        else if ((p[i] == 38 || p[i] == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            (p[i] == 38 ? fg : bg) = {p[i + 2], p[i + 3], p[i + 4]};
            i += 4;
        }
    }
}

int read_cell(const char* capture_path, int column, int row) {
    std::ifstream in(capture_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Rgb fg, bg;
    int x = 0, y = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
            if (end < text.size() && text[end] == 'm') apply_sgr(text.substr(i + 2, end - i - 2), fg, bg);
            i = end + 1;
            continue;
        }
        if (byte == '\n') {
            ++y;
            x = 0;
            ++i;
            continue;
        }
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const bool half_block = text.compare(i, length, "\xE2\x96\x80") == 0;
        if (x == column && y == row) {
            const Rgb top = half_block ? fg : bg;
            std::printf("%d,%d,%d %d,%d,%d\n", top.r, top.g, top.b, bg.r, bg.g, bg.b);
            return 0;
        }
        ++x;
        i += length;
    }
    std::printf("none\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fixture" && argc == 3) return write_fixture(argv[2]);
    if (command == "map" && argc == 5) return write_fixture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "cell" && argc == 5) return read_cell(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: display_probe fixture PATH | map PATH WIDTH HEIGHT | cell CAPTURE COLUMN ROW\n");
    return 2;
}
