// Status line and key table texts.
#include "screen/status_line.h"

#include "console/key_codes.h"

namespace veltrin {

std::string status_line(const SelectionView& v, bool utf8) {
    const std::string times = utf8 ? "\xC3\x97" : "x";
    const std::string arrow = utf8 ? " \xE2\x86\x92 " : " -> ";
    auto n = [](uint32_t value) { return std::to_string(value); };
    std::string line;
    if (!v.failure.empty()) {
        line = v.failure + "  |  ";
    } else if (v.exported) {
        line = "block " + n(v.last_block) + ": " + n(v.last_width_tiles) + times + n(v.last_height_tiles) + " tiles" +
               arrow + v.output_file + "  |  ";
    }
    line += "at " + n(v.x) + "," + n(v.y) + " (tile " + n(v.x / 8u) + "," + n(v.y / 8u) + ")  ";
    line += n((v.width + 7u) / 8u) + times + n((v.height + 7u) / 8u) + " tiles (" + n(v.width) + times + n(v.height) +
            " px)  ";
    line += v.sprite_mode ? "sprite" : "map";
    line += "  next block " + n(v.next_block) + arrow + v.output_file + "  ? keys";
    return line;
}

bool key_table_after(bool shown, const std::vector<uint8_t>& codes, std::size_t from) {
    for (std::size_t i = from; i < codes.size(); ++i) {
        bool asks = codes[i] == key::kKeyTable;
        if (codes[i] == key::kExtended && i + 1 < codes.size()) asks = codes[++i] == scan::kF1;
        shown = asks;
    }
    return shown;
}

namespace {

// One entry of the key table: the keys as written, what they do, and the
// key loop's codes among them (the mouse, the wheel and the zoom come to
// the loop as move and size keys or not at all).
struct KeyHelp {
    const char* keys;
    const char* does;
    std::vector<uint8_t> codes;
};

const std::vector<KeyHelp>& key_help() {
    static const std::vector<KeyHelp> help = {
        {"Enter", "append the tiles under the frame", {key::kEnter}},
        {"Esc", "leave", {key::kEsc}},
        {"arrows", "move the frame by a tile (also H K M P)", {scan::kUp, scan::kLeft, scan::kRight, scan::kDown}},
        {"r / t", "a tile wider / narrower", {key::kWider, key::kNarrower}},
        {"f / g", "a tile higher / lower", {key::kHigher, key::kLower}},
        {"+ / -", "next / previous frame colour", {key::kNextColour, key::kPreviousColour}},
        {"mouse", "press: move there; drag: size", {}},
        {"wheel", "scroll the view (Shift: sideways)", {}},
        {"Ctrl+wheel", "zoom the window (also Ctrl = / Ctrl -)", {}},
        {"? or F1", "this table; any key closes it", {}},
    };
    return help;
}

}  // namespace

const std::vector<std::string>& key_table_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        for (const KeyHelp& entry : key_help()) {
            std::string line = entry.keys;
            line.resize(12, ' ');  // the keys in a column of their own
            made.push_back(line + entry.does);
        }
        return made;
    }();
    return lines;
}

std::vector<uint8_t> key_table_codes() {
    std::vector<uint8_t> codes;
    for (const KeyHelp& entry : key_help()) codes.insert(codes.end(), entry.codes.begin(), entry.codes.end());
    return codes;
}

}  // namespace veltrin
