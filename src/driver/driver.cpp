// The driver: switches, information screen, verdict, conversion, closing messages.
#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <new>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_table.h"
#include "console/keyboard.h"
#include "driver/display_choice.h"
#include "driver/hardware_notes.h"
#include "driver/session_settings.h"
#include "output/asm_source.h"
#include "output/key_recording.h"
#include "output/output_file.h"
#include "picture/picture_loader.h"
#include "screen/display.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/session.h"
#include "sys/process.h"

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
    "  -s  sprite mode: tiles column by column; a frame side of at most 32 pixels\n"
    "      where the picture's side is a multiple of 8, 40 where it is not;\n"
    "      without it, map mode: tiles row by row, frames up to the whole picture\n"
    "Switches come first. PICTURE must be an uncompressed BMP of 4 bits per pixel;\n"
    "the tiles go to NAME.s beside it, and a differing earlier NAME.s is kept as NAME.s~.\n"
    "\n"
    "Keys on the picture:\n";

void print_help() {
    std::fputs(kHelp, stderr);
    for (const std::string& line : binding_lines(KeysFor::kHelp)) std::fprintf(stderr, "  %s\n", line.c_str());
}

bool asks_for_help(std::string_view argument) {
    return argument == "-h" || argument == "-?" || argument == "--help";
}

// The one place a line reaches standard error: with the program's name in
// front. When standard output shares the terminal and has left its line
// open (the verdict does), the lines start on a line of their own.
void print_lines(const std::vector<std::string>& lines, bool line_open = false) {
    if (lines.empty()) return;
    console_flush();
    if (line_open && is_terminal(kStandardOutput) && is_terminal(kStandardError)) std::fputc('\n', stderr);
    for (const std::string& line : lines) std::fprintf(stderr, "veltrin: %s\n", line.c_str());
    std::fflush(stderr);
}

// A step failed: its line, and the status the run ends with.
int fail(const Outcome& failure, int status = kExitFailed) {
    if (failure.failed()) print_lines({failure.message()});
    return status;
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

namespace {

// What a run holds that the out-of-memory ending must reach: it outlives
// the steps that unwind.
struct RunParts {
    std::string picture;
    ScreenModel screen;  // the run's one screen: the picture from its loading on
    std::unique_ptr<Display> display;
};

// Switches, then the picture's name; usage errors end the run here.
struct CommandLine {
    RunOptions options;
    std::string picture;
    std::vector<std::string> notes;  // switches after the picture, named and ignored
    int ends_with = -1;              // the status when there is nothing to convert
};

CommandLine read_command_line(int argc, char** argv) {
    CommandLine line;
    if (argc < 2) {
        print_usage();
        console_flush();
        line.ends_with = kExitUsage;
        return line;
    }
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const char letter = argv[at][1];
        if (letter == 'f') {
            line.options.empty_first_tile = true;
        } else if (letter == 's') {
            line.options.sprite_mode = true;
        } else {
            // A lone "-" names the character of code 0, written as that byte.
            console_write("*ERROR*\t :\n\tUnknown option '");
            console_write(std::string_view(&letter, 1));
            console_write("'\n");
            console_flush();
            if (asks_for_help(argv[at])) print_help();
            // The version's switch is unknown like any other; the version follows on standard error.
            if (argv[at] == std::string_view("--version")) std::fputs("veltrin " VELTRIN_VERSION "\n", stderr);
            line.ends_with = kExitUnknownSwitch;
            return line;
        }
    }
    if (at >= argc) {  // only switches: there is no picture to open
        print_usage();
        console_flush();
        line.ends_with = kExitUsage;
        return line;
    }
    line.picture = argv[at];
    for (int later = at + 1; later < argc; ++later) {
        if (argv[later][0] == '-') {
            std::string note = "'";  // built in steps: gcc 12 warns falsely about a chain of + here
            note.append(argv[later]).append("' after the picture name is ignored; put switches first");
            line.notes.push_back(std::move(note));
        }
    }
    return line;
}

// Everything a convertible picture's run holds before the prompt: refused
// at once, before anything is shown or changed, when any of it cannot be had.
// The run's switches with the settings that act in its mode: each acts in
// one mode only, and one set for the other mode is said once, among the
// notes before the picture.
OutputSwitches run_switches(const RunOptions& options, const Settings& settings, std::vector<std::string>* notes) {
    OutputSwitches switches{options.sprite_mode, options.empty_first_tile};
    switches.unique_tiles = settings.unique_tiles && !options.sprite_mode;
    switches.sprite_pieces = settings.sprite_pieces && options.sprite_mode;
    if (notes == nullptr) return switches;
    if (settings.unique_tiles && options.sprite_mode) {
        notes->push_back("VELTRIN_TILES=unique keeps every tile in sprite mode (-s): a hardware sprite's tiles must "
                         "follow one another");
    }
    if (settings.sprite_pieces && !options.sprite_mode) {
        notes->push_back("VELTRIN_SPRITES=pieces acts in sprite mode (-s) only; this run is in map mode");
    }
    return switches;
}

struct Claimed {
    Settings settings;
    BaseName base_name;  // the picture's, with the output this run writes
    std::unique_ptr<Display> display;
    std::optional<OutputFile> output;
    std::optional<KeyRecording> recording;
};

Expected<Claimed> claim_run(const std::string& picture, const RunOptions& options, ScreenModel& screen,
                           std::vector<std::string>& notes) {
    Claimed run;
    Expected<Settings> settings = read_settings();
    if (settings.failed()) return settings.outcome();
    run.settings = std::move(settings.value());
    run.base_name = run_base_name(picture, run.settings.output);
    // One run per output, and never one file in two roles: refused before
    // anything is shown or changed.
    const OutputNames names{picture, run.base_name.output_file(), run.settings.record};
    const OutputSettings output_settings{run.settings.append, false, run.settings.companions, run.settings.syntax,
                                         run_switches(options, run.settings, &notes)};
    Expected<OutputFile> output = OutputFile::claim(names, output_settings, notes);
    if (output.failed()) return output.outcome();
    run.output.emplace(std::move(output.value()));
    Expected<std::unique_ptr<Display>> display = choose_display(screen);
    if (display.failed()) {
        run.output->withdraw();
        return display.outcome();
    }
    run.display = std::move(display.value());
    run.output->write_durably(run.display->shows_selection());
    if (!run.settings.record.empty()) {
        Expected<KeyRecording> recording = KeyRecording::open(run.settings.record);
        if (recording.failed()) {
            run.output->withdraw();
            return recording.outcome();
        }
        run.recording.emplace(std::move(recording.value()));
    }
    return run;
}

// Whether the recording is the file the replay came from.
bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    Expected<FileFacts> first = facts_at(a), second = facts_at(b);
    return first.ok() && second.ok() && first->identity == second->identity;
}

int run(int argc, char** argv, RunParts& parts) {
    CommandLine command = read_command_line(argc, argv);
    if (command.ends_with >= 0) return command.ends_with;
    const std::string& name = command.picture;
    parts.picture = name;

    Report<PictureRead> header = read_picture_header(name);
    PictureRead& picture = header.value;
    // Said after the information screen, which clears the terminal.
    std::vector<std::string> notes = command.notes;
    if (picture.unreadable.failed()) notes.insert(notes.begin(), picture.unreadable.message());
    notes.insert(notes.end(), header.warnings.begin(), header.warnings.end());
    Claimed claimed;
    if (picture.status == HeaderStatus::kConvertible) {
        Expected<Claimed> run = claim_run(name, command.options, parts.screen, notes);
        if (run.failed()) return fail(run.outcome());
        claimed = std::move(run.value());
        parts.display = std::move(claimed.display);
        parts.display->set_picture_name(name);
        set_notice_printer([](std::string_view line) { print_lines({std::string(line)}); });
    }
    clear_text_screen();
    console_write(information_screen(name, picture.file, picture.info, console_is_utf8()));
    console_write(verdict_text(picture.status));
    if (picture.status != HeaderStatus::kConvertible) {
        print_lines(notes, true);
        console_flush();
        return kExitRefused;
    }
    OutputFile& output = *claimed.output;
    const RunOptions options = command.options;
    console_write(options.sprite_mode ? " in Sprite Mode" : " in Map Mode");
    console_write("\n\tPress any Key...\n");
    const BaseName& base_name = claimed.base_name;
    // What the console will make of the picture, for whoever picks blocks by
    // eye; a scripted run stays as quiet as it was.
    const bool seen = parts.display->shows_selection();
    if (seen) {
        const std::vector<std::string> hardware =
            picture_notes(picture.info, read_palette(picture.bytes.bytes(), picture.info),
                          [&] { return used_colours(picture.bytes.bytes(), picture.file, picture.info); });
        notes.insert(notes.end(), hardware.begin(), hardware.end());
    }
    const std::string label_line = label_notice(base_name);
    if (!label_line.empty()) notes.push_back(label_line);
    const std::string clash_line = label_clash_note(base_name);
    if (!clash_line.empty()) notes.push_back(clash_line);
    if (!claimed.settings.replay.empty()) {
        const std::optional<OutputSwitches> recorded = read_recorded_switches(claimed.settings.replay);
        const OutputSwitches now = run_switches(options, claimed.settings, nullptr);
        if (recorded && *recorded != now) {
            const auto words = [](const OutputSwitches& s) { return s == OutputSwitches{} ? std::string("no switch") : switches_words(s); };
            notes.push_back("the recording '" + claimed.settings.replay + "' was made with " + words(*recorded) +
                            ", this run has " + words(now) + ": its keys may make other blocks (VELTRIN_REPLAY)");
        }
    }
    print_lines(notes);
    console_flush();
    // Nobody can see the prompt: stop before anything is created.
    if (console_write_error() != 0) {
        output.withdraw();
        return kExitFailed;
    }
    Keyboard keyboard;
    if (!claimed.settings.replay.empty()) keyboard.queue_codes(replayed_codes(claimed.settings.replay_bytes));
    if (claimed.recording) keyboard.observe(&*claimed.recording);
    keyboard.read_key();  // an extended key leaves its scan code for the key loop

    Session session(parts.screen, *parts.display, keyboard);
    session.run_options = options;
    session.syntax = claimed.settings.syntax;
    session.base_name = base_name;
    session.info_header = picture.info;
    session.output = &output;
    session.recording = claimed.recording ? &*claimed.recording : nullptr;
    session.vram_budget = claimed.settings.vram_tiles != 0 ? claimed.settings.vram_tiles : kSgdkUserTiles;
    const std::string palette = [&] {
        std::string text;
        append_palette_block(text, base_name.name, read_palette(picture.bytes.bytes(), picture.info));
        return text;
    }();
    Expected<Report<LoadedPicture>> loaded =
        load_picture(session.screen, picture, name, options.sprite_mode, parts.display->shows_selection());
    if (loaded.failed()) return fail(loaded.outcome());
    std::vector<std::string> after;
    if (Outcome begun = output.begin(palette, base_name.name, after); begun.failed()) return fail(begun);
    after.insert(after.end(), loaded->warnings.begin(), loaded->warnings.end());
    session.size_limits = loaded->value.size_limits;
    // Pieces: a sprite frame may grow to the whole picture.
    if (output.switches().sprite_pieces) session.size_limits = whole_picture_limits(picture.info);
    session.used_colours = loaded->value.used_colours;
    session.block_number = output.first_block();
    if (output.holds_empty_tile()) session.run_options.empty_first_tile = false;

    if (claimed.recording) {
        claimed.recording->begin(same_file(claimed.settings.record, claimed.settings.replay), claimed.settings.replay_bytes,
                                 run_switches(options, claimed.settings, nullptr));
    }
    run_key_loop(session);
    set_video_mode(session.screen, kTextMode);

    std::vector<std::string> failures = session.exports.failures;
    if (Outcome finished = output.finish(); finished.failed()) failures.push_back(finished.message());
    if (claimed.recording) {
        claimed.recording->finish();
        if (claimed.recording->outcome().failed()) after.push_back(claimed.recording->outcome().message());
    }
    after.insert(after.end(), session.exports.undo_failures.begin(), session.exports.undo_failures.end());
    print_lines(after);
    const std::string total = !seen ? std::string() : vram_total_line(session.exports.tiles_written, session.vram_budget,
                                              claimed.settings.vram_tiles != 0 ? "VELTRIN_VRAM_TILES" : "SGDK's default layout",
                                              session.exports.run_repeats);
    if (!failures.empty()) {
        print_lines(failures);
        if (!total.empty()) print_lines({total});
        return kExitFailed;
    }
    if (!total.empty()) print_lines({total});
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
    RunParts parts;
    int status = kExitFailed;
    try {
        status = run(argc, argv, parts);
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate. The display hands the terminal back
        // first (normal screen, cooked mode), so the line lands where the user
        // sees it; the text-mode switch may need memory that is not there.
        console_flush();
        try {
            if (parts.display != nullptr) parts.display->end_selection();
        } catch (...) {
        }
        try {
            if (parts.screen.mode() != kTextMode) set_video_mode(parts.screen, kTextMode);
        } catch (const std::bad_alloc&) {
        }
        if (parts.picture.empty()) std::fputs("veltrin: out of memory\n", stderr);
        else std::fprintf(stderr, "veltrin: out of memory while converting '%s'\n", parts.picture.c_str());
        return kExitFailed;
    }
    console_flush();
    if (console_write_error() != 0) return report_lost_output();
    return status;
}

}  // namespace veltrin
