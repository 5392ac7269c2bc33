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

const std::vector<std::string>& key_table_lines() {
    static const std::vector<std::string> lines = {
        "Enter       append the tiles under the frame",
        "Esc         leave",
        "arrows      move the frame by a tile (also H K M P)",
        "r / t       a tile wider / narrower",
        "f / g       a tile higher / lower",
        "+ / -       next / previous frame colour",
        "mouse       press: move there; drag: size",
        "wheel       scroll the view (Shift: sideways)",
        "Ctrl+wheel  zoom the window (also Ctrl = / Ctrl -)",
        "? or F1     this table; any key closes it",
    };
    return lines;
}

}  // namespace veltrin
