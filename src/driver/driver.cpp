// The driver: switches, information screen, verdict, conversion, closing messages.
#include "driver/driver.h"

#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "driver/display_choice.h"
#include "output/tile_export.h"
#include "picture/picture_loader.h"
#include "screen/display.h"
#include "selection/selection_state.h"

namespace veltrin {

namespace {

void print_usage() {
    console_write("\n\aUsage: Veltrin [-f] [-s] <filename.BMP>\n");
    console_write("\t-f  create a first empty tile.\n");
    console_write("\t-s  create tiles for Sprite use.\n\n");
}

const char* type_word(uint16_t bit_count) {
    switch (bit_count) {
        case 1: return "Black & White";
        case 4: return "16 Colors";
        case 8: return "256 Colors";
        default: return "24-Bit RGB";
    }
}

}  // namespace

std::string information_screen(const std::string& name, const BITMAPFILEHEADER& file,
                               const BITMAPINFOHEADER& info, bool utf8) {
    auto number = [](uint32_t value) { return std::to_string(value); };
    std::string text = "\nFILE: " + name;
    text += separator_line(utf8);
    text += "\nType de BMP: ";
    text += type_word(info.biBitCount);
    text += info.biCompression == 0 ? std::string("\nCompression : None") : "\nCompression : " + number(info.biCompression);
    text += "\nStructure size: " + number(file.bfSize - file.bfOffBits);
    text += "\nHorizontal res. : " + number(info.biXPelsPerMeter);
    text += "\nVertical res. : " + number(info.biYPelsPerMeter);
    text += "\nWidth : " + number(info.biWidth);
    text += "\nHeight : " + number(info.biHeight);
    text += "\nBits per pixel: " + number(info.biBitCount);
    text += separator_line(utf8);
    return text;
}

std::string verdict_text(HeaderStatus status) {
    switch (status) {
        case kConvertible: return "\n\tProceeding to Convert";
        case kTooBig: return "\n\tBMP too big...";
        case kNot16Colours: return "\n\tBMP must be in 16 colors.";
        case kCompressed: return "\n\tBMP Compressed.";
        default: return "\n\t* OOOPS *\n\t* ABORT *";
    }
}

void reset_run_state() {
    run_options = {};
    file_header = {};
    info_header = {};
    reset_selection_state();
    export_failures.clear();
    reset_keyboard();
}

int run_driver(int argc, char** argv) {
    run_options = {};
    if (argc < 2) {
        print_usage();
        console_flush();
        return kExitUsage;
    }
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const char letter = argv[at][1];
        if (letter == 'f') {
            run_options.empty_first_tile = true;
        } else if (letter == 's') {
            run_options.sprite_mode = true;
        } else {
            // A lone "-" names the character of code 0, written as that byte.
            console_write("*ERROR*\t :\n\tUnknown option '");
            console_write(std::string_view(&letter, 1));
            console_write("'\n");
            console_flush();
            return kExitUnknownSwitch;
        }
    }
    if (at >= argc) {  // only switches: there is no picture to open
        print_usage();
        console_flush();
        return kExitUsage;
    }
    const std::string name = argv[at];

    const HeaderStatus status = read_picture_header(name);
    if (status == kConvertible) {
        std::string error;
        if (!choose_display(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitFailed;
        }
        active_display().set_picture_name(name);
    }
    clear_text_screen();
    console_write(information_screen(name, file_header, info_header, console_is_utf8()));
    console_write(verdict_text(status));
    if (status != kConvertible) {
        console_flush();
        return kExitRefused;
    }
    console_write(run_options.sprite_mode ? " in Sprite Mode" : " in Map Mode");
    console_write("\n\tPress any Key...\n");
    console_flush();
    read_key();  // an extended key leaves its scan code for the key loop

    std::string error;
    if (!load_picture(name, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailed;
    }
    if (!export_failures.empty()) {
        for (const std::string& failure : export_failures) std::fprintf(stderr, "%s\n", failure.c_str());
        return kExitFailed;
    }
    console_write("All done...\n");
    console_write("You must have <bmp_name>.S containing Tile and Pal.\n");
    console_write("\tHappy Dev!");
    console_flush();
    return kExitConverted;
}

}  // namespace veltrin
