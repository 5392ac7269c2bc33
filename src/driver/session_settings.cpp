// The session's environment variables, read once before anything is shown.
#include "driver/session_settings.h"

#include <charconv>
#include <cstdlib>

#include "genesis/vram.h"
#include "sys/fd_io.h"

namespace veltrin {

namespace {

constexpr char kEsc = 27;

// An unset variable comes back as an empty view, so callers treat it like one set to nothing. The
// view points into the environment itself, which is why text that must last is copied into a
// std::string.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<uint8_t> replayed_codes(std::string_view recording) {
    // At most one Esc is dropped, so a recording that ends in two keeps the first of them.
    if (recording.size() > 1 && recording.back() == kEsc) recording.remove_suffix(1);
    return {recording.begin(), recording.end()};
}

// Each variable is checked against its accepted words before it is turned into a setting, and the
// first one refused ends the reading, so a caller gets either complete settings or a single
// reason.
Expected<Settings> read_settings() {
    Settings settings;
    const std::string_view append = environment("VELTRIN_APPEND");
    if (append != "" && append != "0" && append != "1") {
        return Outcome::failure("VELTRIN_APPEND='" + std::string(append) + "' is neither 1 nor 0");
    }
    settings.append = append == "1";
    settings.output = std::string(environment("VELTRIN_OUTPUT"));
    const std::string_view syntax = environment("VELTRIN_SYNTAX");
    if (syntax != "" && syntax != "gnu" && syntax != "motorola") {
        return Outcome::failure("VELTRIN_SYNTAX='" + std::string(syntax) + "' is neither gnu nor motorola");
    }
    settings.syntax = syntax == "gnu" ? AsmSyntax::kGnu : AsmSyntax::kMotorola;
    const std::string_view companions = environment("VELTRIN_COMPANIONS");
    if (companions != "" && companions != "0" && companions != "1") {
        return Outcome::failure("VELTRIN_COMPANIONS='" + std::string(companions) + "' is neither 1 nor 0");
    }
    // Compared with "0" and not "1", so that an empty value leaves the companions on; `append`
    // tests for "1" because its default is off.
    settings.companions = companions != "0";
    const std::string_view tiles = environment("VELTRIN_TILES");
    if (tiles != "" && tiles != "unique" && tiles != "all") {
        return Outcome::failure("VELTRIN_TILES='" + std::string(tiles) + "' is neither unique nor all");
    }
    settings.unique_tiles = tiles == "unique";
    const std::string_view sprites = environment("VELTRIN_SPRITES");
    if (sprites != "" && sprites != "pieces" && sprites != "columns") {
        return Outcome::failure("VELTRIN_SPRITES='" + std::string(sprites) + "' is neither pieces nor columns");
    }
    settings.sprite_pieces = sprites == "pieces";
    const std::string_view notes = environment("VELTRIN_NOTES");
    if (notes != "" && notes != "0" && notes != "1") {
        return Outcome::failure("VELTRIN_NOTES='" + std::string(notes) + "' is neither 1 nor 0");
    }
    settings.notes = notes != "0";
    settings.record = std::string(environment("VELTRIN_RECORD"));

    // This `tiles` hides the outer one, which holds VELTRIN_TILES. When the variable is empty the
    // block is skipped and vram_tiles keeps its 0.
    if (const std::string_view tiles = environment("VELTRIN_VRAM_TILES"); !tiles.empty()) {
        uint32_t count = 0;
        const auto [end, error] = std::from_chars(tiles.data(), tiles.data() + tiles.size(), count);
        // from_chars stops without an error at the first character that is not a digit, so the end
        // check is what refuses "12x". A number too large for 32 bits sets the error instead. Zero
        // is refused because a stored 0 means the default layout.
        if (error != std::errc{} || end != tiles.data() + tiles.size() || count == 0 || count > kVramTiles) {
            return Outcome::failure("VELTRIN_VRAM_TILES='" + std::string(tiles) + "' is not a number of tiles from 1 to " +
                                    std::to_string(kVramTiles));
        }
        settings.vram_tiles = count;
    }

    settings.replay = std::string(environment("VELTRIN_REPLAY"));
    // Without a replay file, replay_bytes stays empty; a named file that cannot be read fails the
    // whole call.
    if (!settings.replay.empty()) {
        Expected<std::string> read = read_whole_file(settings.replay);
        if (read.failed()) return read.outcome().in_context("cannot read '" + settings.replay + "': ", " (VELTRIN_REPLAY)");
        settings.replay_bytes = std::move(read.value());
    }
    return settings;
}

}  // namespace veltrin
