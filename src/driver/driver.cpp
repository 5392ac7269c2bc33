// The driver: switches, information screen, verdict, conversion, closing messages.
#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "driver/display_choice.h"
#include "driver/key_record.h"
#include "driver/session_settings.h"
#include "output/output_claim.h"
#include "output/previous_output.h"
#include "picture/picture_loader.h"
#include "screen/display.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"

namespace veltrin {

namespace {

void print_usage() {
    console_write("\n\aUsage: Veltrin [-f] [-s] <filename.BMP>\n");
    console_write("\t-f  create a first empty tile.\n");
    console_write("\t-s  create tiles for Sprite use.\n\n");
}

// The longer help for -h, -? and --help, on standard error: the switches,
// then the keys as the displays' key table gives them.
constexpr const char* kHelp =
    "Usage: veltrin [-f] [-s] PICTURE.BMP\n"
    "  -f  put one empty tile (_Empty_Tile) before the first exported block\n"
    "  -s  sprite mode: tiles column by column, frames of at most 40x40 pixels;\n"
    "      without it, map mode: tiles row by row, frames up to the whole picture\n"
    "Switches come first. PICTURE must be an uncompressed BMP of 4 bits per pixel;\n"
    "the tiles go to NAME.s beside it, and a differing earlier NAME.s is kept as NAME.s~.\n"
    "\n"
    "Keys on the picture:\n";

void print_help() {
    std::fputs(kHelp, stderr);
    for (const std::string& line : key_table_lines()) std::fprintf(stderr, "  %s\n", line.c_str());
}

bool asks_for_help(std::string_view argument) {
    return argument == "-h" || argument == "-?" || argument == "--help";
}

// Lines for standard error. When standard output shares the terminal and has
// left its line open (the verdict does), they start on a line of their own.
void print_lines(const std::vector<std::string>& lines, bool line_open) {
    if (lines.empty()) return;
    console_flush();
    if (line_open && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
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
        case HeaderStatus::kConvertible: return "\n\tProceeding to Convert";
        case HeaderStatus::kTooBig: return "\n\tBMP too big...";
        case HeaderStatus::kNot16Colours: return "\n\tBMP must be in 16 colors.";
        case HeaderStatus::kCompressed: return "\n\tBMP Compressed.";
        case HeaderStatus::kCannotOpen: break;
    }
    // A file that could not be read, or a status of no name: the catch-all line.
    return "\n\t* OOOPS *\n\t* ABORT *";
}

void reset_run_state() {
    run_options = {};
    file_header = {};
    info_header = {};
    reset_selection_state();
    reset_session();
    reset_keyboard();
}

namespace {

int run(int argc, char** argv, std::string& picture) {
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
            if (asks_for_help(argv[at])) print_help();
            // The version's switch is unknown like any other; the version follows on standard error.
            if (argv[at] == std::string_view("--version")) std::fputs("veltrin " VELTRIN_VERSION "\n", stderr);
            return kExitUnknownSwitch;
        }
    }
    if (at >= argc) {  // only switches: there is no picture to open
        print_usage();
        console_flush();
        return kExitUsage;
    }
    const std::string name = argv[at];
    picture = name;

    // Said after the information screen, which clears the terminal.
    std::vector<std::string> notes;
    for (int later = at + 1; later < argc; ++later) {
        if (argv[later][0] == '-') {
            notes.push_back("veltrin: '" + std::string(argv[later]) +
                            "' after the picture name is ignored; put switches first");
        }
    }

    PictureReport header;
    const HeaderStatus status = read_picture_header(name, header);
    if (header.failed()) notes.insert(notes.begin(), header.outcome.message());
    notes.insert(notes.end(), header.warnings.begin(), header.warnings.end());
    if (status == HeaderStatus::kConvertible) {
        // The replay is read before the recording starts, which may empty the same file.
        Outcome started = read_session_settings();
        if (started.failed()) {
            std::fprintf(stderr, "%s\n", started.message().c_str());
            return kExitFailed;
        }
        // One run per output, and never the picture or the kept copy as the
        // output: refused before anything is shown or changed.
        const std::string output = run_base_name(name).output_file();
        std::string cut_note;
        if (Outcome claimed = claim_output(name, output, previous_output_name(output), cut_note); claimed.failed()) {
            std::fprintf(stderr, "%s\n", claimed.message().c_str());
            return kExitFailed;
        }
        if (!cut_note.empty()) notes.push_back(cut_note);
        started = choose_display();
        if (started.ok()) started = start_key_record();
        if (started.failed()) {
            withdraw_output_claim();
            std::fprintf(stderr, "%s\n", started.message().c_str());
            return kExitFailed;
        }
        active_display().set_picture_name(name);
        set_notice_printer([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
    }
    clear_text_screen();
    console_write(information_screen(name, file_header, info_header, console_is_utf8()));
    console_write(verdict_text(status));
    if (status != HeaderStatus::kConvertible) {
        print_lines(notes, true);
        console_flush();
        return kExitRefused;
    }
    console_write(run_options.sprite_mode ? " in Sprite Mode" : " in Map Mode");
    console_write("\n\tPress any Key...\n");
    const std::string label_line = label_notice(derive_base_name(name));
    if (!label_line.empty()) notes.push_back(label_line);
    print_lines(notes, false);
    console_flush();
    // Nobody can see the prompt: stop before anything is created.
    if (console_write_error() != 0) {
        withdraw_output_claim();
        return kExitFailed;
    }
    read_key();  // an extended key leaves its scan code for the key loop

    const PictureReport load = load_picture(name);
    if (load.failed()) {
        std::fprintf(stderr, "%s\n", load.outcome.message().c_str());
        return kExitFailed;
    }
    std::vector<std::string> after = load.warnings;
    if (key_record_outcome().failed()) after.push_back(key_record_outcome().message());
    print_lines(after, false);
    if (!export_failures().empty()) {
        for (const std::string& failure : export_failures()) std::fprintf(stderr, "%s\n", failure.c_str());
        return kExitFailed;
    }
    console_write("All done...\n");
    console_write("You must have <bmp_name>.S containing Tile and Pal.\n");
    console_write("\tHappy Dev!");
    console_flush();
    return kExitConverted;
}

// The line for a failed write to standard output (a full disk, a closed
// pipe), as coreutils give it: the run's text did not reach its reader.
int report_lost_output() {
    std::fprintf(stderr, "veltrin: cannot write to standard output: %s\n", std::strerror(console_write_error()));
    return kExitFailed;
}

}  // namespace

int run_driver(int argc, char** argv) {
    std::string picture;
    int status = kExitFailed;
    try {
        status = run(argc, argv, picture);
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate. The display hands the terminal back
        // first (normal screen, cooked mode), so the line lands where the user
        // sees it; the text-mode switch may need memory that is not there.
        console_flush();
        try {
            active_display().end_selection();
        } catch (...) {
        }
        try {
            if (screen.mode() != kTextMode) set_video_mode(kTextMode);
        } catch (const std::bad_alloc&) {
        }
        if (picture.empty()) std::fputs("veltrin: out of memory\n", stderr);
        else std::fprintf(stderr, "veltrin: out of memory while converting '%s'\n", picture.c_str());
        return kExitFailed;
    }
    console_flush();
    if (console_write_error() != 0) return report_lost_output();
    return status;
}

}  // namespace veltrin
