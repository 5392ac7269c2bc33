// The notes on what the console will do with the picture and the run.
#include "driver/hardware_notes.h"

#include "genesis/colours.h"

namespace veltrin {

namespace {

// Compares colours by the level each channel gets on the console, so two palette entries whose
// bytes differ still match when all three channels round to the same Genesis levels.
bool same_on_genesis(const PaletteEntry& a, const PaletteEntry& b) {
    return genesis_level(a.red) == genesis_level(b.red) && genesis_level(a.green) == genesis_level(b.green) &&
           genesis_level(a.blue) == genesis_level(b.blue);
}

std::string n(uint32_t value) { return std::to_string(value); }

}  // namespace

std::vector<std::string> picture_notes(const BITMAPINFOHEADER& info, const std::array<PaletteEntry, 16>& palette,
                                       const std::function<uint16_t()>& used, std::vector<std::string> from_reader) {
    std::vector<std::string> notes = std::move(from_reader);
    const uint32_t width = info.biWidth, height = picture_height_magnitude(info);
    if (width % 8 != 0) {
        notes.push_back("the picture is " + n(width) + " pixels wide, not a multiple of 8: its last tile column is padded with colour 0");
    }
    if (height % 8 != 0) {
        notes.push_back("the picture is " + n(height) + " pixels high, not a multiple of 8: its last tile row is padded with colour 0");
    }
    // A twin the pixels do not use is a palette's filling, not a colour.
    uint16_t twins_mask = 0;
    // Bit i of the mask stands for entry i, the same layout `used` returns. The loop starts at 1
    // because entry 0 would match itself.
    for (uint32_t i = 1; i < 16; ++i) {
        if (same_on_genesis(palette[0], palette[i])) twins_mask |= uint16_t(1u << i);
    }
    if (twins_mask != 0) {
        const uint16_t in_use = used();
        // If bit 0 is clear, no pixel uses entry 0, nothing can be confused with it and the whole
        // mask is dropped. Otherwise only twins that pixels use remain: twins 3 and 5 (0x28) with
        // entries 0 and 3 in use (0x09) leave 0x08, entry 3.
        twins_mask = (in_use & 1u) != 0 ? twins_mask & in_use : 0;
    }
    std::string twins;
    for (uint32_t i = 1; i < 16; ++i) {
        if ((twins_mask >> i & 1u) != 0) twins += (twins.empty() ? "" : ", ") + n(i);
    }
    if (!twins.empty()) {
        // A comma appears in the list only from the second entry on, so its absence selects the
        // singular wording: "3" gives "entry 3 has", "3, 5" gives "entries 3, 5 have".
        const bool one = twins.find(',') == std::string::npos;
        notes.push_back("palette entry 0 is transparent on the Genesis; entr" + std::string(one ? "y " : "ies ") + twins +
                        (one ? " has" : " have") + " its colour there and stay" + (one ? "s" : "") +
                        " opaque (the checkerboard, key 0, shows which pixels are see-through)");
    }
    return notes;
}

std::string vram_total_line(uint32_t tiles_written, uint32_t budget, const std::string& budget_name,
                            const RepeatCount& repeats) {
    if (tiles_written == 0) return "";
    std::string line = "VRAM " + n(tiles_written) + "/" + n(budget) + " tiles (" + budget_name + ")";
    // The subtraction is unsigned, so it relies on this comparison; a run that exactly fills the
    // budget adds nothing.
    if (tiles_written > budget) line += ", " + n(tiles_written - budget) + " over";
    if (repeats.total() > 0) {
        line += "; " + n(repeats.total()) + (repeats.total() == 1 ? " tile repeats" : " tiles repeat") + " another";
        std::string kinds;
        if (repeats.same > 0) kinds += n(repeats.same) + (repeats.same == 1 ? " as it is" : " as they are");
        // Only the first element names std::pair: the list's element type is deduced from it, and
        // the other braced pairs are then built as that type.
        for (const auto& [count, flip] : {std::pair{repeats.flip_h, "h"}, {repeats.flip_v, "v"}, {repeats.flip_hv, "hv"}}) {
            if (count > 0) kinds += (kinds.empty() ? "" : ", ") + n(count) + " flipped " + flip;
        }
        line += " (" + kinds + ")";
    }
    return line;
}

}  // namespace veltrin
