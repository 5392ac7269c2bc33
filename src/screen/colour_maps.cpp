// Genesis colours, their merged entries, and distinct 256-colour indices.
#include "screen/colour_maps.h"

#include <algorithm>
#include <vector>

#include "screen/terminal_cells.h"

namespace veltrin {

namespace {

// The cube's levels are uneven: the first step is 95 and the others are 40, so xterm_colour looks
// them up instead of multiplying.
constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

bool same6(Rgb6 a, Rgb6 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The squared distance: only the order of distances matters, so no root is taken. The largest,
// black to white, is 3 * 255 * 255 = 195075 and fits an int.
int distance2(Rgb8 a, Rgb8 b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

Rgb8 genesis_rgb8(Rgb6 colour) {
    return {genesis_shown(component_to_8bit(colour.red)), genesis_shown(component_to_8bit(colour.green)),
            genesis_shown(component_to_8bit(colour.blue))};
}

Palette8 shown_palette(const ScreenModel& model, bool genesis_colours) {
    if (!genesis_colours) return current_palette(model);
    Palette8 palette;
    for (int i = 0; i < 256; ++i) palette[i] = genesis_rgb8(model.colour(static_cast<uint8_t>(i)));
    return palette;
}

// These are the plain DAC values, before any Genesis rounding: genesis_merges needs them to tell
// entries that differ in the picture from entries that were equal all along.
std::array<Rgb6, kPictureColours> picture_palette(const ScreenModel& model) {
    std::array<Rgb6, kPictureColours> palette;
    for (int i = 0; i < kPictureColours; ++i) palette[i] = model.colour(static_cast<uint8_t>(i));
    return palette;
}

std::string genesis_merges(const std::array<Rgb6, kPictureColours>& palette, uint16_t used) {
    std::string note;
    std::array<bool, kPictureColours> listed{};
    // Unused entries count as listed from the start, so they neither open a group nor join one.
    for (int i = 0; i < kPictureColours; ++i) listed[i] = (used >> i & 1) == 0;
    for (int i = 0; i < kPictureColours; ++i) {
        if (listed[i]) continue;
        const Rgb8 shown = genesis_rgb8(palette[i]);
        std::vector<int> group{i};
        for (int j = i + 1; j < kPictureColours; ++j) {
            if (listed[j] || !same(genesis_rgb8(palette[j]), shown)) continue;
            // Marked even when the entry is then left out of the group as a duplicate. With 3 and
            // 5 one colour, 7 and 8 another, and all four shown alike, the note is "3=7";
            // unmarked, 5 and 8 would open a second group, "5=8".
            listed[j] = true;
            // An entry equal to one in the group was one colour already.
            if (std::none_of(group.begin(), group.end(), [&](int k) { return same6(palette[k], palette[j]); })) {
                group.push_back(j);
            }
        }
        if (group.size() < 2) continue;
        if (!note.empty()) note += ' ';
        for (std::size_t k = 0; k < group.size(); ++k) {
            if (k > 0) note += '=';
            note += std::to_string(group[k]);
        }
    }
    return note;
}

Rgb8 xterm_colour(uint8_t index) {
    if (index >= 232) {
        const auto level = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {level, level, level};
    }
    // The index is 16 + 36 * red + 6 * green + blue, so 196 gives 180, levels 5, 0, 0 and the
    // colour 255, 0, 0. Indices below 16 are clamped to the cube's black.
    const int cube = std::max(0, index - 16);
    return {kCubeLevels[cube / 36 % 6], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

Colour256Map::Colour256Map(const std::array<Rgb8, kPictureColours>& palette) {
    for (const Rgb8& colour : palette) {
        // Only the first count_ slots are compared. The rest are still zero, and a search through
        // them would take the palette's first black for a duplicate and never store it.
        if (std::none_of(colours_.begin(), colours_.begin() + count_, [&](Rgb8 c) { return same(c, colour); })) {
            colours_[count_++] = colour;
        }
    }
    // Every pairing of a colour with an index 16-255 (0-15 are the
    // terminal's own choice), nearest first; each colour and each index
    // is taken once, so the closest pairs win and the rest move on.
    struct Pair {
        int distance;
        int colour;
        int index;
    };
    std::vector<Pair> pairs;
    pairs.reserve(std::size_t(count_) * 240);
    for (int c = 0; c < count_; ++c) {
        for (int index = 16; index < 256; ++index) {
            pairs.push_back({distance2(colours_[c], xterm_colour(static_cast<uint8_t>(index))), c, index});
        }
    }
    // Stable, so pairs at equal distance keep the order they were pushed in: the earlier palette
    // colour goes first, then the lower index.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::array<bool, kPictureColours> placed{};
    std::array<bool, 256> taken{};
    int left = count_;
    for (const Pair& pair : pairs) {
        // At most 16 colours compete for 240 indices, so every colour is placed before the pairs
        // run out.
        if (left == 0) break;
        if (placed[pair.colour] || taken[pair.index]) continue;
        placed[pair.colour] = taken[pair.index] = true;
        indices_[pair.colour] = static_cast<uint8_t>(pair.index);
        --left;
    }
}

// The fallback knows nothing of indices_, so a colour outside the palette may share an index with
// one inside it. A default-constructed map holds no colours and sends everything there.
uint8_t Colour256Map::index(Rgb8 colour) const {
    for (int c = 0; c < count_; ++c) {
        if (same(colours_[c], colour)) return indices_[c];
    }
    return approximate_256(colour);
}

}  // namespace veltrin
