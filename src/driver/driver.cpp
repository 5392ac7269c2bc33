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
#include "console/terminal_signals.h"
#include "driver/display_choice.h"
#include "driver/hardware_notes.h"
#include "driver/session_settings.h"
#include "output/asm_source.h"
#include "output/file_claim.h"
#include "output/key_recording.h"
#include "output/output_file.h"
#include "picture/picture_loader.h"
#include "picture/png_picture.h"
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
    "Switches come first. PICTURE must be an uncompressed BMP of 4 bits per pixel or\n"
    "an indexed PNG whose pixels use entries 0 to 15 (1, 2, 4 or 8 bits, not interlaced);\n"
    "the tiles go to NAME.s beside it, and a differing earlier NAME.s is kept as NAME.s~.\n"
    "\n"
    "Keys on the picture:\n";

bool asks_for_help(std::string_view argument) {
    return argument == "-h" || argument == "-?" || argument == "--help";
}

// How the lines go out: each with the program's name in front (what the
// run says), or as they are (the help and the version, which name it themselves).
enum class Named : bool { kNo, kYes };

// The one place a line reaches standard error. When standard output shares
// the terminal and has left its line open (the verdict does), the lines
// start on a line of their own.
void print_lines(const std::vector<std::string>& lines, bool line_open = false, Named named = Named::kYes) {
    if (lines.empty()) return;
    console_flush();
    if (line_open && is_terminal(kStandardOutput) && is_terminal(kStandardError)) std::fputc('\n', stderr);
    for (const std::string& line : lines) {
        if (named == Named::kYes) std::fputs(kLinePrefix, stderr);
        std::fputs(line.c_str(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void print_help() {
    std::vector<std::string> lines;
    for (std::string_view text = kHelp; !text.empty(); text.remove_prefix(text.find('\n') + 1)) {
        lines.emplace_back(text.substr(0, text.find('\n')));
    }
    for (const std::string& line : binding_lines(KeysFor::kHelp)) lines.push_back("  " + line);
    print_lines(lines, false, Named::kNo);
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
    bool verdict_open = false;  // standard output's last line is the verdict's, not ended yet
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
            if (argv[at] == std::string_view("--version")) print_lines({"veltrin " VELTRIN_VERSION}, false, Named::kNo);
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
struct Claimed {
    Settings settings;
    BaseName base_name;  // the picture's, with the output this run writes
    std::optional<OutputFile> output;
    std::optional<KeyRecording> recording;
    std::vector<std::string> notes;  // what the claim found, said at the prompt
};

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

// The claim: the session variables, the output, the display (handed to
// `parts`, which the out-of-memory ending reaches) and the recording.
Expected<Claimed> claim_run(const std::string& picture, const RunOptions& options, RunParts& parts) {
    Claimed run;
    Expected<Settings> settings = read_settings();
    if (settings.failed()) return settings.outcome();
    run.settings = std::move(settings.value());
    run.base_name = run_base_name(picture, run.settings.output);
    // One run per output, and never one file in two roles: refused before
    // anything is shown or changed.
    const OutputNames names{picture, run.base_name.output_file(), run.settings.record};
    std::vector<std::string> setting_notes;
    const OutputSettings output_settings{run.settings.append, false, run.settings.companions, run.settings.syntax,
                                         run_switches(options, run.settings, &setting_notes)};
    Expected<Report<OutputFile>> output = OutputFile::claim(names, output_settings);
    if (output.failed()) return output.outcome();
    run.notes = std::move(output->warnings);
    run.notes.insert(run.notes.end(), setting_notes.begin(), setting_notes.end());
    run.output.emplace(std::move(output->value));
    Expected<std::unique_ptr<Display>> display = choose_display(parts.screen);
    if (display.failed()) {
        run.output->withdraw();
        return display.outcome();
    }
    parts.display = std::move(display.value());
    run.output->write_durably(parts.display->shows_selection());
    if (!run.settings.record.empty()) {
        const std::string folder = folder_of(real_path_of(run.settings.record));
        Expected<KeyRecording> recording = KeyRecording::open(run.settings.record, run.output->scratch_prefix(folder));
        if (recording.failed()) {
            run.output->withdraw();
            return recording.outcome();
        }
        run.recording.emplace(std::move(recording.value()));
    }
    parts.display->set_picture_name(picture);
    set_notice_printer([](std::string_view line) { print_lines({std::string(line)}); });
    return run;
}

// Whether the recording is the file the replay came from.
bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    Expected<FileFacts> first = facts_at(a), second = facts_at(b);
    return first.ok() && second.ok() && first->identity == second->identity;
}

// What is said at the prompt besides the claim's notes: what the console
// will make of the picture, in every run as a compiler's warnings are
// (VELTRIN_NOTES=0 silences them), the labels, a replay made under other
// switches.
std::vector<std::string> prompt_notes(const PictureRead& picture, const Claimed& run, const RunOptions& options,
                                      bool seen) {
    std::vector<std::string> notes;
    if (run.settings.notes) {
        notes = picture_notes(picture.info, picture.palette,
                              [&] { return used_colours(picture.bytes.bytes(), picture.file, picture.info); },
                              picture.console_notes);
    }
    // A run someone watches says, beside the prompt, the keys a first run
    // needs; the status line points to the rest ("? keys").
    if (run.settings.notes && seen) {
        notes.push_back("Enter exports the frame to '" + run.base_name.output_file() +
                        "', Esc leaves, ? lists the keys");
    }
    if (std::string line = label_notice(run.base_name); !line.empty()) notes.push_back(std::move(line));
    if (std::string line = label_clash_note(run.base_name); !line.empty()) notes.push_back(std::move(line));
    if (!run.settings.replay.empty()) {
        const std::optional<OutputSwitches> recorded = read_recorded_switches(run.settings.replay);
        const OutputSwitches now = run_switches(options, run.settings, nullptr);
        if (recorded && *recorded != now) {
            const auto words = [](const OutputSwitches& s) { return s == OutputSwitches{} ? std::string("no switch") : switches_words(s); };
            notes.push_back("the recording '" + run.settings.replay + "' was made with " + words(*recorded) +
                            ", this run has " + words(now) + ": its keys may make other blocks (VELTRIN_REPLAY)");
        }
    }
    return notes;
}

// The information screen and the verdict, on a screen of their own; the
// verdict's line stays open.
void show_picture(RunParts& parts, const PictureRead& picture) {
    clear_text_screen();
    const std::string& name = parts.picture;
    if (picture.png) {
        console_write(png_information_screen(name, *picture.png, console_is_utf8()));
        console_write(png_verdict_text(picture.status, *picture.png));
    } else {
        console_write(information_screen(name, picture.file, picture.info, console_is_utf8()));
        console_write(verdict_text(picture.status));
    }
    parts.verdict_open = true;
}

// The prompt, its notes, and the key that answers it: an extended key leaves
// its scan code for the key loop. Fails when nobody can see the prompt.
Outcome prompt(RunParts& parts, const RunOptions& options, const std::vector<std::string>& notes, const Claimed& run,
               Keyboard& keyboard) {
    console_write(options.sprite_mode ? " in Sprite Mode" : " in Map Mode");
    console_write("\n\tPress any Key...\n");
    parts.verdict_open = false;
    print_lines(notes);
    console_flush();
    if (Outcome written = console_outcome(); written.failed()) return written;
    if (!run.settings.replay.empty()) keyboard.queue_codes(replayed_codes(run.settings.replay_bytes));
    keyboard.read_key();
    return {};
}

// The picture onto the screen and the output begun: from here the screen
// model is the only copy of the picture. Hands back what the selection needs
// and the lines for after the run.
Expected<Report<LoadedPicture>> load(RunParts& parts, PictureRead& picture, Claimed& run, const RunOptions& options) {
    const std::array<PaletteEntry, 16> palette = picture.palette;
    Expected<Report<LoadedPicture>> loaded =
        load_picture(parts.screen, picture, parts.picture, options.sprite_mode, parts.display->shows_selection());
    if (loaded.failed()) return loaded;
    const PictureOnScreen shown{&parts.screen, static_cast<uint32_t>(picture.info.biWidth),
                                picture_height_magnitude(picture.info)};
    Expected<std::vector<std::string>> begun = run.output->begin(palette, run.base_name.name, shown);
    if (begun.failed()) return begun.outcome();
    std::vector<std::string>& warnings = loaded->warnings;
    warnings.insert(warnings.begin(), begun->begin(), begun->end());
    return loaded;
}

// The end: what was put off is done, and the closing lines and the status
// say how the run went. The VRAM line closes a run with a display, and a
// scripted one that passed the budget (a scripted run counts no repeats).
int finish(Claimed& run, const KeyLoopEnd& loop, std::vector<std::string> after, bool seen) {
    OutputFile& output = *run.output;
    std::vector<std::string> failures = loop.failures;
    if (Outcome finished = output.finish(); finished.failed()) failures.push_back(finished.message());
    if (run.recording) {
        if (Outcome closed = run.recording->finish(); closed.failed()) failures.push_back(closed.message());
    }
    // A failed undo leaves a block the user meant to take out: a failure of the run.
    failures.insert(failures.end(), loop.undo_failures.begin(), loop.undo_failures.end());
    print_lines(after);
    const uint32_t budget = run.settings.vram_tiles != 0 ? run.settings.vram_tiles : kSgdkUserTiles;
    const uint32_t written = output.record().tiles_written;
    const bool said = run.settings.notes && (seen || written > budget);
    const std::string total = !said ? std::string() : vram_total_line(written, budget,
                                              run.settings.vram_tiles != 0 ? "VELTRIN_VRAM_TILES" : "SGDK's default layout",
                                              loop.repeats);
    if (!failures.empty()) {
        print_lines(failures);
        if (!total.empty()) print_lines({total});
        return kExitFailed;
    }
    if (!total.empty()) print_lines({total});
    if (stop_request() != 0) return kExitFailed;  // the signal ends the process: no closing words
    console_write("All done...\n");
    console_write("You must have <bmp_name>.S containing Tile and Pal.\n");
    console_write("\tHappy Dev!");
    console_flush();
    return kExitConverted;
}

// The run: the command line, the picture's header, then for a convertible
// picture claim, show, load, loop, finish.
int run(int argc, char** argv, RunParts& parts) {
    const CommandLine command = read_command_line(argc, argv);
    if (command.ends_with >= 0) return command.ends_with;
    const std::string& name = command.picture;
    const RunOptions& options = command.options;
    parts.picture = name;

    Report<PictureRead> header = read_picture_header(name);
    PictureRead& picture = header.value;
    // Said after the information screen, which clears the terminal.
    std::vector<std::string> notes = command.notes;
    if (picture.unreadable.failed()) notes.insert(notes.begin(), picture.unreadable.message());
    notes.insert(notes.end(), header.warnings.begin(), header.warnings.end());
    if (picture.status != HeaderStatus::kConvertible) {
        show_picture(parts, picture);
        print_lines(notes, true);
        console_flush();
        return kExitRefused;
    }

    Expected<Claimed> claimed = claim_run(name, options, parts);
    if (claimed.failed()) return fail(claimed.outcome());
    Claimed& run = claimed.value();
    if (run.recording) {
        if (same_file(run.settings.record, run.settings.replay)) run.recording->will_continue_replay();
        run.output->attach_recording(&*run.recording);
    }
    notes.insert(notes.end(), run.notes.begin(), run.notes.end());

    show_picture(parts, picture);
    const bool seen = parts.display->shows_selection();
    const std::vector<std::string> more = prompt_notes(picture, run, options, seen);
    notes.insert(notes.end(), more.begin(), more.end());
    Keyboard keyboard;
    if (run.recording) keyboard.observe(&*run.recording);
    // Nobody can see the prompt: stop before anything is created.
    if (Outcome asked = prompt(parts, options, notes, run, keyboard); asked.failed()) {
        run.output->withdraw();
        return kExitFailed;
    }
    // Stopped at the prompt (Ctrl+C, SIGTERM, SIGHUP): nothing is made.
    if (stop_request() != 0) {
        run.output->withdraw();
        return kExitFailed;
    }

    Expected<Report<LoadedPicture>> loaded = load(parts, picture, run, options);
    if (loaded.failed()) return fail(loaded.outcome());

    Session session(parts.screen, *parts.display, keyboard);
    session.run_options = options;
    session.syntax = run.settings.syntax;
    session.base_name = run.base_name;
    session.picture = name;
    session.info_header = picture.info;
    session.output = &*run.output;
    session.recording = run.recording ? &*run.recording : nullptr;
    session.vram_budget = run.settings.vram_tiles != 0 ? run.settings.vram_tiles : kSgdkUserTiles;
    session.size_limits = loaded->value.size_limits;
    // Pieces: a sprite frame may grow to the whole picture.
    if (run.output->switches().sprite_pieces) session.size_limits = whole_picture_limits(picture.info);
    session.used_colours = loaded->value.used_colours;
    if (run.recording) {
        run.recording->begin(same_file(run.settings.record, run.settings.replay), run.settings.replay_bytes,
                             run_switches(options, run.settings, nullptr));
    }
    run.output->begun();
    const KeyLoopEnd loop = run_key_loop(session);
    set_video_mode(session.screen, kTextMode);
    return finish(run, loop, std::move(loaded->warnings), seen);
}

}  // namespace

int run_driver(int argc, char** argv) {
    if (Outcome set_up = set_up_process(); set_up.failed()) return fail(set_up);
    // Ctrl+C, SIGTERM and SIGHUP end the run as its last key would (once 0,
    // 1 and 2 are held, so the stop's pipe takes none of them); main then
    // ends the process of the signal.
    install_stop_request();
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
        // Where the verdict's line is open on the terminal the line starts one of its own.
        if (parts.verdict_open && is_terminal(kStandardOutput) && is_terminal(kStandardError)) std::fputc('\n', stderr);
        std::fputs(kLinePrefix, stderr);
        if (parts.picture.empty()) std::fputs("out of memory\n", stderr);
        else std::fprintf(stderr, "out of memory while converting '%s'\n", parts.picture.c_str());
        return kExitFailed;
    }
    console_flush();
    // A failed write to standard output (a full disk, a closed pipe) is said
    // as coreutils say it: the run's text did not reach its reader.
    if (Outcome lost = console_outcome(); lost.failed()) return fail(lost);
    return status;
}

}  // namespace veltrin
